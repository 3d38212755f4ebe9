/*
 * Gives a pawn its link to a controller and a store for movement input. Callers add world-space
 * input over a frame, and the movement component takes the sum once per tick. Look input goes the
 * other way, up to the player controller, and comes back as a control rotation through
 * FaceRotation.
 */
#include "GameFramework/Pawn.h"

#include "EnginePackages.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/Controller.h"

IMPLEMENT_CLASS(APawn, EnginePackage)
void APawn::StaticRegisterNatives(FClassBuilder& B)
{
    B.Function<&APawn::GetControlRotation>("GetControlRotation", FUNC_BlueprintCallable | FUNC_BlueprintPure)
        .Function<&APawn::AddMovementInput>("AddMovementInput", FUNC_BlueprintCallable,
                                            {"WorldDirection", "ScaleValue", "bForce"})
        .Function<&APawn::AddControllerYawInput>("AddControllerYawInput", FUNC_BlueprintCallable, {"Val"})
        .Function<&APawn::AddControllerPitchInput>("AddControllerPitchInput", FUNC_BlueprintCallable, {"Val"});
}

AController* APawn::GetController() const { return Controller.Get(); }

FRotator APawn::GetControlRotation() const
{
    const AController* C = GetController();
    return C ? C->GetControlRotation() : FRotator::ZeroRotator;
}

void APawn::PossessedBy(AController* NewController) { Controller = NewController; }

void APawn::UnPossessed() { Controller.Reset(); }

void APawn::AddMovementInput(const FVector& WorldDirection, float ScaleValue, bool bForce)
{
    if (WorldDirection.ContainsNaN() || !std::isfinite(ScaleValue)) return;
    const AController* C = GetController();
    // A pawn without a controller still accepts input; bForce overrides a controller that ignores
    // it.
    if (!bForce && C && C->IsMoveInputIgnored()) return;
    ControlInputVector += WorldDirection * ScaleValue;
}

// Reading empties the store, so a second call before new input arrives returns zero.
FVector APawn::ConsumeMovementInputVector()
{
    const FVector Input = ControlInputVector;
    ControlInputVector = FVector();
    return Input;
}

void APawn::AddControllerYawInput(float Value)
{
    // The cast yields null without a controller or with one that is not a player's, and the input
    // is then dropped.
    if (auto* PC = Cast<APlayerController>(GetController()); PC && Value != 0.f) PC->AddYawInput(Value);
}

void APawn::AddControllerPitchInput(float Value)
{
    if (auto* PC = Cast<APlayerController>(GetController()); PC && Value != 0.f) PC->AddPitchInput(Value);
}

void APawn::AddControllerRollInput(float Value)
{
    if (auto* PC = Cast<APlayerController>(GetController()); PC && Value != 0.f) PC->AddRollInput(Value);
}

void APawn::FaceRotation(const FRotator& NewControlRotation, float)
{
    // With no axis selected the actor's rotation is left untouched, so movement can steer it
    // instead.
    if (!bUseControllerRotationPitch && !bUseControllerRotationYaw && !bUseControllerRotationRoll) return;
    FRotator R = GetActorRotation();
    // Unselected axes keep the actor's own angle: with yaw alone selected, a control rotation of
    // pitch 30 and yaw 90 turns the actor to yaw 90 and does not tilt it.
    if (bUseControllerRotationPitch) R.Pitch = NewControlRotation.Pitch;
    if (bUseControllerRotationYaw) R.Yaw = NewControlRotation.Yaw;
    if (bUseControllerRotationRoll) R.Roll = NewControlRotation.Roll;
    SetActorRotation(R);
}

FVector APawn::GetVelocity() const
{
    const UPawnMovementComponent* Movement = GetMovementComponent();
    return Movement ? Movement->Velocity : FVector();
}

void APawn::EndPlay()
{
    // Going through the controller clears both ends of the link. The comparison keeps a controller
    // that has since moved to another pawn from losing that one.
    if (AController* C = GetController(); C && C->GetPawn() == this) C->UnPossess();
    Super::EndPlay();
}
