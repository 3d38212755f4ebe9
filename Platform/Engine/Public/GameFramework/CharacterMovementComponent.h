// Character movement: a small, honest integration. Walking moves at the input direction
// times the walking speed on a flat floor; a jump leaves the floor upward and falls back under
// the world's gravity; the velocity is kept for whoever asks how fast the pawn moves.
#pragma once

#include "Components/SceneComponent.h"

class APawn;

enum class EMovementMode : uint8
{
    MOVE_None,
    MOVE_Walking,
    MOVE_Falling,
};

class UPawnMovementComponent : public UActorComponent
{
    DECLARE_CLASS(UPawnMovementComponent, UActorComponent)
public:
    FVector Velocity;

    APawn* GetPawnOwner() const;
    // The component moved: the owner's root.
    USceneComponent* GetUpdatedComponent() const;
};

class UCharacterMovementComponent : public UPawnMovementComponent
{
    DECLARE_CLASS(UCharacterMovementComponent, UPawnMovementComponent)
public:
    UCharacterMovementComponent();

    float MaxWalkSpeed = 600.f;
    float JumpZVelocity = 420.f;
    float GravityScale = 1.f;
    // The height of the flat floor everything stands on.
    float FloorZ = 0.f;
    // Turns the pawn toward where it walks, at RotationRate.Yaw degrees a second.
    bool bOrientRotationToMovement = false;
    FRotator RotationRate = FRotator(0.f, 360.f, 0.f);

    EMovementMode GetMovementMode() const { return MovementMode; }
    void SetMovementMode(EMovementMode NewMode) { MovementMode = NewMode; }
    bool IsFalling() const { return MovementMode == EMovementMode::MOVE_Falling; }
    bool IsMovingOnGround() const { return MovementMode == EMovementMode::MOVE_Walking; }
    float GetGravityZ() const;
    // The height of the pawn's root while it stands on the floor.
    float GetStandingZ() const;

    // A pawn that starts above the floor falls; one below it is lifted onto it.
    void BeginPlay() override;
    void TickComponent(float DeltaTime) override;

private:
    EMovementMode MovementMode = EMovementMode::MOVE_Walking;
};
