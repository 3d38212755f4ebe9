/*
 * Turns named input axes and actions into feeds for the possessed avatar. SetupInputComponent
 * binds each name to a small handler, and each handler asks InputAvatar for a target and drops the
 * input when there is none. The controller keeps no input state of its own; what a value means is
 * left to the avatar's state machine.
 */
#include "ZOLMyPlayerController.h"

#include "Components/InputComponent.h"
#include "Tarn.h"
#include "ZOLMyGamePlayerCharacter.h"

IMPLEMENT_CLASS(AZOLMyPlayerController, TARN_PACKAGE)
void AZOLMyPlayerController::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_NotPlaceable); }

void AZOLMyPlayerController::SetupInputComponent()
{
    // The base call comes first: in the engine it creates the InputComponent that the bindings
    // below dereference.
    Super::SetupInputComponent();
    // Bindings go by name, so these strings must match the names in the project's input settings.
    InputComponent->BindAxis("MoveForward", this, &ThisClass::MoveForward);
    InputComponent->BindAxis("MoveRight", this, &ThisClass::MoveRight);
    InputComponent->BindAxis("Turn", this, &ThisClass::Turn);
    InputComponent->BindAxis("Wheel", this, &ThisClass::Wheel);
    InputComponent->BindAxis("LookUp", this, &ThisClass::LookUp);
    InputComponent->BindAxis("TurnRate", this, &ThisClass::TurnRate);
    // Press and release are bound separately because the avatar is fed both edges, 1 for down and
    // 0 for up.
    InputComponent->BindAction("Jump", IE_Pressed, this, &ThisClass::JumpPressed);
    InputComponent->BindAction("Jump", IE_Released, this, &ThisClass::JumpReleased);
    InputComponent->BindAction("Attack", IE_Pressed, this, &ThisClass::AttackPressed);
    InputComponent->BindAction("Attack", IE_Released, this, &ThisClass::AttackReleased);
    InputComponent->BindAction("Guard", IE_Pressed, this, &ThisClass::GuardPressed);
    InputComponent->BindAction("Guard", IE_Released, this, &ThisClass::GuardReleased);
}

AZOLMyGamePlayerCharacter* AZOLMyPlayerController::InputAvatar() const
{
    // Looked up anew for each input, so a change of pawn or of InputEnable takes effect with the
    // next one, without rebinding.
    return InputEnable ? GetPawn<AZOLMyGamePlayerCharacter>() : nullptr;
}

// The engine calls axis handlers every frame, also at rest, so the avatar's current state is fed a
// 0 when the axis is idle.
void AZOLMyPlayerController::MoveForward(float Value)
{
    if (auto* A = InputAvatar()) A->InputMoveForward(Value);
}
void AZOLMyPlayerController::MoveRight(float Value)
{
    if (auto* A = InputAvatar()) A->InputMoveRight(Value);
}
void AZOLMyPlayerController::Turn(float Value)
{
    if (auto* A = InputAvatar()) A->InputTurn(Value);
}
void AZOLMyPlayerController::Wheel(float Value)
{
    if (auto* A = InputAvatar()) A->InputWheel(Value);
}
void AZOLMyPlayerController::LookUp(float Value)
{
    if (auto* A = InputAvatar()) A->InputLookUp(Value);
}
void AZOLMyPlayerController::TurnRate(float Value)
{
    if (auto* A = InputAvatar()) A->InputTurnRate(Value);
}
void AZOLMyPlayerController::JumpPressed()
{
    if (auto* A = InputAvatar()) A->InputJump(true);
}
void AZOLMyPlayerController::JumpReleased()
{
    if (auto* A = InputAvatar()) A->InputJump(false);
}
void AZOLMyPlayerController::AttackPressed()
{
    if (auto* A = InputAvatar()) A->InputAttack(true);
}
void AZOLMyPlayerController::AttackReleased()
{
    if (auto* A = InputAvatar()) A->InputAttack(false);
}
void AZOLMyPlayerController::GuardPressed()
{
    if (auto* A = InputAvatar()) A->InputGuard(true);
}
void AZOLMyPlayerController::GuardReleased()
{
    if (auto* A = InputAvatar()) A->InputGuard(false);
}
