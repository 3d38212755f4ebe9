#pragma once

#include "Core/CoreTypes.h"
#include "GameFramework/SaveGame.h"

// One player's game process: the engine with the game module and a realtime level whose game
// mode is scripted content over APhotonGameMode.
struct FPlayOptions
{
    FString Name;
    FString Room;
    bool bCreate = false;
    bool bJoin = false;
    // The run ends by this much simulated play time at the latest.
    float Seconds = 20.f;
    bool bJson = false;
    FString SaveDirectory = FSaveGameSystem::DefaultSaveDirectory;
};

// 0 when the run ended normally (its script done, or its time up); 1 when the game could not
// start, connect or enter the room.
int RunPlay(const FPlayOptions& Options);
