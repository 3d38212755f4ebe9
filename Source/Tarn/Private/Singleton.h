// The game-wide state object: options, the local participant's session with inventory and
// gold, and the level stack through which the game modes travel between maps.
#pragma once

#include "Sound/SoundClass.h"
#include "ZOLDefinedEnum.h"
#include "ZOLDefinedStruct.h"

// The properties here are the live state, which methods and content read and write directly. Only
// the options pass through a save slot; session and level stack last as long as the object.
class USingleton : public UObject
{
    DECLARE_CLASS(USingleton, UObject)
public:
    // Any of the three sound classes may stay null. They also hold the current volumes, so no
    // separate volume field exists here.
    USoundClass* MusicClass = nullptr;
    USoundClass* UIClass = nullptr;
    USoundClass* EffectClass = nullptr;
    EGraphicQuality GraphicQuality = EGraphicQuality::High;
    // The last element is the current level's record.
    TArray<FGameModeRecord> StackGameMode;
    EMainState EntryState = EMainState::ENull;
    FUserSession UserSession;

    static USingleton* GetSingleton(UObject* WorldContextObject);

    EGraphicQuality GetGraphicQuality() { return GraphicQuality; }
    void SetGraphicQuality(UObject* WorldContextObject, EGraphicQuality Quality);
    float GetSoundVolume(ESoundClass SoundClass);
    void SetSoundVolume(ESoundClass SoundClass, float Volume);
    void LoadGameOption(UObject* WorldContextObject);
    void Load(UObject* WorldContextObject) { LoadGameOption(WorldContextObject); }
    void SaveGameOption();
    void Save() { SaveGameOption(); }

    void Login(const FString& Json);
    // Returns a copy, so changes to it do not reach UserSession.
    FPlayerDocument GetPlayerDocument() { return UserSession.Player; }
    void AddItemToInventory(EItemType Type, FName Name);
    bool FindItemFromInventory(FName Name);
    TArray<FName> GetAllInventoryItem(EItemType Type, int32& Num);
    void UpdateGold(int32 Gold);
    void LoadGame(const FString& Json) { (void)Json; }
    FString SaveGame() { return FString(); }

    void PushPhotonLevel(FName StreamingLevel, EPhotonGameState StartState);
    int32 PopLevel();
    // Drops every record at once, after which PopLevel returns 0.
    void PopAllLevel() { StackGameMode.Empty(); }
    FGameModeRecord FrontGameModeRecord();

    // The option slot every load and save uses.
    static constexpr const char* OptionSlotName = "GameOption";

private:
    // The one mapping from enumerator to sound class, shared by the volume getter and setter.
    USoundClass* GetSoundClass(ESoundClass SoundClass) const;
};
