// A place in a level where an avatar may enter the world; its transform is the spawn
// transform, and the content's SPawn brings the avatar of a player number in.
#pragma once

#include "GameFramework/Actor.h"
#include "UObject/BlueprintEvent.h"

class AZOLSpawnPoint : public AActor
{
    DECLARE_CLASS(AZOLSpawnPoint, AActor)
public:
    AZOLSpawnPoint();

    static constexpr TBlueprintEvent<void(int32)> EvSPawn{"SPawn", FUNC_Public, "PhotonPlayerNr"};

    // Raises the content's SPawn; nothing happens when the point's Blueprint lacks it.
    void SPawn(int32 PhotonPlayerNr) { EvSPawn(this, PhotonPlayerNr); }
};
