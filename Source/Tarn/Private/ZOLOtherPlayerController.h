#pragma once

#include "GameFramework/Controller.h"

// A controller class of the game with nothing of its own.
class AZOLOtherPlayerController : public AController
{
    DECLARE_CLASS(AZOLOtherPlayerController, AController)
};
