// The game's player controller: fixed keys forwarded to the current game mode's key
// functions, a touch table Blueprints can read, and the switch that enables avatar input.
#pragma once

#include "GameFramework/Controller.h"
#include "ZOLDefinedStruct.h"

class AZOLPlayerController : public APlayerController
{
    DECLARE_CLASS(AZOLPlayerController, APlayerController)
public:
    AZOLPlayerController();

    // One entry per touch index of the engine.
    TArray<FTouch> Touch;
    bool InputEnable = false;
    bool AnyTouch = false;
    bool AnyDoubleTouch = false;
    FVector Acceleration;
    FVector RotationRate;
    FVector Tilt;
    FVector Gravity;

    // Stores the switch and shows the touch joystick while input is enabled.
    void SetInputEnable(bool Enable);

    void SetupInputComponent() override;

    // Key handlers: each asks the current game mode, when it is the game's, to handle its key.
    void EscKeyPressed();
    void BackPressed() { EscKeyPressed(); }
    void TabKeyPressed();
    void EnterKeyPressed();
    void SpaceKeyPressed();
    void BKeyPressed();
    void CKeyPressed();
    void JKeyPressed();
    void OKeyPressed();
    void VKeyPressed();
    void ZKeyPressed();
    void ZeroKeyPressed();
    void OneKeyPressed();
    void TwoKeyPressed();
    void ThreeKeyPressed();
    void FourKeyPressed();
    void FiveKeyPressed();

    // Touch handlers; an index outside the table is ignored.
    void TouchPressed(ETouchIndex::Type FingerIndex, FVector Location);
    void TouchMoved(ETouchIndex::Type FingerIndex, FVector Location);
    void TouchReleased(ETouchIndex::Type FingerIndex, FVector Location);
    void TouchDoubleTap(ETouchIndex::Type FingerIndex, FVector Location);

private:
    bool SetTouch(ETouchIndex::Type FingerIndex, ETouchPharse Phase, const FVector& Location);
};
