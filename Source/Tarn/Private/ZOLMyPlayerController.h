// The local player's controller: the project's named axes and actions, fed to the local
// avatar while input is enabled.
#pragma once

#include "ZOLPlayerController.h"

class AZOLMyGamePlayerCharacter;

class AZOLMyPlayerController : public AZOLPlayerController
{
    DECLARE_CLASS(AZOLMyPlayerController, AZOLPlayerController)
public:
    void SetupInputComponent() override;

private:
    // The avatar that takes input now: none while input is off or the pawn is not the local
    // avatar.
    AZOLMyGamePlayerCharacter* InputAvatar() const;

    void MoveForward(float Value);
    void MoveRight(float Value);
    void Turn(float Value);
    void Wheel(float Value);
    void LookUp(float Value);
    void TurnRate(float Value);
    void JumpPressed();
    void JumpReleased();
    void AttackPressed();
    void AttackReleased();
    void GuardPressed();
    void GuardReleased();
};
