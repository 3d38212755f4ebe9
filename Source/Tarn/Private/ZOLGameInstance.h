#pragma once

#include "Engine/GameInstance.h"

// Ties the player's options to the life of the process: loaded and applied at start, saved
// at shutdown.
class UZOLGameInstance : public UGameInstance
{
    DECLARE_CLASS(UZOLGameInstance, UGameInstance)
public:
    void Init() override;
    void Shutdown() override;
};
