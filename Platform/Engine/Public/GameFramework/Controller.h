#pragma once

#include "GameFramework/Actor.h"

class AController : public AActor
{
    DECLARE_CLASS(AController, AActor)
};

class APlayerController : public AController
{
    DECLARE_CLASS(APlayerController, AController)
public:
    // The touch joystick is not drawn: its visibility is recorded.
    virtual void SetVirtualJoystickVisibility(bool bVisible) { bVirtualJoystickVisible = bVisible; }
    bool IsVirtualJoystickVisible() const { return bVirtualJoystickVisible; }

private:
    bool bVirtualJoystickVisible = false;
};
