// Pawns: actors a controller can possess. A pawn collects movement input for its movement
// component and faces its controller's rotation.
#pragma once

#include "GameFramework/Actor.h"

class AController;
class UPawnMovementComponent;

class APawn : public AActor
{
    DECLARE_CLASS(APawn, AActor)
public:
    // Which parts of the controller's rotation the pawn takes as its own.
    bool bUseControllerRotationPitch = false;
    bool bUseControllerRotationYaw = true;
    bool bUseControllerRotationRoll = false;

    AController* GetController() const;
    // The controller's control rotation; zero without a controller.
    FRotator GetControlRotation() const;
    // Called by the controller that takes or lets go of the pawn.
    virtual void PossessedBy(AController* NewController);
    virtual void UnPossessed();

    // Adds to the input the movement component consumes this frame. Ignored while the
    // controller ignores move input (unless forced) and for non-finite values.
    void AddMovementInput(const FVector& WorldDirection, float ScaleValue = 1.f, bool bForce = false);
    FVector GetPendingMovementInputVector() const { return ControlInputVector; }
    FVector ConsumeMovementInputVector();
    // Look input, through the player controller (scaled by its input scales).
    void AddControllerYawInput(float Value);
    void AddControllerPitchInput(float Value);
    void AddControllerRollInput(float Value);
    // Takes the parts of the controller's rotation the flags above name.
    virtual void FaceRotation(const FRotator& NewControlRotation, float DeltaTime);

    virtual UPawnMovementComponent* GetMovementComponent() const { return nullptr; }
    // The movement component's velocity; zero without one.
    FVector GetVelocity() const override;

    void EndPlay() override;

private:
    TWeakObjectPtr<AController> Controller;
    FVector ControlInputVector;
};
