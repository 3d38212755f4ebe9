// Save games: objects whose reflected properties are written to a named slot on disk and read
// back into a fresh object of the same class.
//
// A slot is the file <save directory>/<slot>.sav. The user index is not part of the file name:
// every user index reads and writes the same slot, as on a single-user desktop.
// The file is one JSON object (UTF-8):
//   {
//     "magic": "TarnSaveGame",
//     "version": 1,
//     "class": "/Script/Tarn.ZOLSaveOption",        <- registered path: package "." class name
//     "properties": { "GraphicQuality": "High", "BGMVolume": 0.5, ... }
//   }
// Properties are keyed by their registered member names and encoded as the JSON object
// converter encodes values (floats read back exactly); transient, deprecated and delegate
// properties are not stored.
#pragma once

#include "UObject/Object.h"

class USaveGame : public UObject
{
    DECLARE_CLASS(USaveGame, UObject)
};

class FSaveGameSystem
{
public:
    // The program passes its setting down; an empty directory goes back to DefaultSaveDirectory.
    static constexpr const char* DefaultSaveDirectory = "Saved/SaveGames";
    static void SetSaveDirectory(const FString& Directory);
    static FString GetSaveDirectory();

    // A slot name is one file-name component: not empty, not "." or "..", without '/', '\\' or
    // control characters. Functions given another name fail (save false, load none, exists false).
    static bool IsValidSlotName(const FString& SlotName);

    // A new object of Class with its defaults; none unless Class is a concrete USaveGame class.
    static USaveGame* CreateSaveGameObject(UClass* Class);
    // Replaces the slot atomically (temporary file in the same directory, flushed, renamed over
    // the slot), creating the directory tree when missing. False when nothing was replaced: the
    // slot that was there stays whole, and the failure handler hears why.
    static bool SaveGameToSlot(USaveGame* SaveGameObject, const FString& SlotName, int32 UserIndex);
    // Told of every save that fails (the slot and what failed), so that a program whose game
    // does not look at a save's result can still report it. None unless set.
    using FSaveFailureHandler = std::function<void(const FString& SlotName, const FString& Why)>;
    static void SetSaveFailureHandler(FSaveFailureHandler Handler);
    // A fresh object of the stored class; none when the slot is missing, unreadable, larger than
    // MaxSaveFileSize, not a save file, or of a class that is unknown or not a USaveGame. A stored
    // property that is missing or of the wrong kind keeps the class default.
    static USaveGame* LoadGameFromSlot(const FString& SlotName, int32 UserIndex);
    static bool DoesSaveGameExist(const FString& SlotName, int32 UserIndex);
    // True when a slot file was removed.
    static bool DeleteGameInSlot(const FString& SlotName, int32 UserIndex);

    // What a slot may hold, for the save and the load alike. A slot keeps a few options or a
    // content save (a list of player documents): a megabyte is thousands of those. Reading one
    // builds a document of some tens of times its size, so the cap also bounds the load's memory.
    static constexpr int64 MaxSaveFileSize = 1024 * 1024;
};
