// The game's character base on top of the engine's character.
#pragma once

#include "GameFramework/Character.h"

class AZOLCharacter : public ACharacter
{
    DECLARE_CLASS(AZOLCharacter, ACharacter)
public:
    AZOLCharacter();

protected:
    // Pitch and roll 0, the yaw of the control rotation (0 without a controller).
    FRotator GetYaw() const;
};
