#pragma once

#include "GameFramework/SaveGame.h"
#include "ZOLDefinedStruct.h"

// Declared for the content; the module never creates, loads or saves it.
class UZOLSaveGame : public USaveGame
{
    DECLARE_CLASS(UZOLSaveGame, USaveGame)
public:
    int32 Slot = 0;
    TArray<FPlayerDocument> PlayerSlot;
};
