#pragma once

#include "ZOLGamePlayerCharacter.h"

// The local player's avatar: the local controller recognises it by its class.
class AZOLMyGamePlayerCharacter : public AZOLGamePlayerCharacter
{
    DECLARE_CLASS(AZOLMyGamePlayerCharacter, AZOLGamePlayerCharacter)
};
