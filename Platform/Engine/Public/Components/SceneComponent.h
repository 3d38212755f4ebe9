// Components with a place: a location and rotation relative to the component they are
// attached to (or in the world, for an actor's root), visibility and velocity.
#pragma once

#include "GameFramework/Actor.h"

class USceneComponent : public UActorComponent
{
    DECLARE_CLASS(USceneComponent, UActorComponent)
public:
    // Relative to the attach parent; the world placement when there is none.
    FVector RelativeLocation;
    FRotator RelativeRotation;
    FVector RelativeScale3D = FVector(1.f, 1.f, 1.f);
    // How fast the component moves; movement components keep it up to date.
    FVector ComponentVelocity;
    // The component's own flag; the actor's hidden flag is separate.
    bool bHiddenInGame = false;

    // Attaches to Parent, keeping the relative placement. Refused (false) for a parent of
    // another actor or one that would make a cycle; none detaches.
    bool SetupAttachment(USceneComponent* Parent);
    USceneComponent* GetAttachParent() const { return AttachParent.Get(); }

    FVector GetComponentLocation() const;
    FRotator GetComponentRotation() const;
    FTransform GetComponentTransform() const;
    FVector GetForwardVector() const { return RotateVector(GetComponentRotation(), FVector::ForwardVector); }
    FVector GetComponentVelocity() const { return ComponentVelocity; }

    // World placement; non-finite values are refused (false).
    bool SetWorldLocation(const FVector& NewLocation);
    bool SetWorldRotation(const FRotator& NewRotation);
    bool SetRelativeLocation(const FVector& NewLocation);
    bool SetRelativeRotation(const FRotator& NewRotation);
    bool SetWorldTransform(const FTransform& NewTransform);

    void SetHiddenInGame(bool bNewHidden) { bHiddenInGame = bNewHidden; }

    // Rotation helpers in the engine's axes (X forward, Y right, Z up; yaw about Z).
    static FVector RotateVector(const FRotator& Rotation, const FVector& V);
    static FVector UnrotateVector(const FRotator& Rotation, const FVector& V);
    // Rotation B applied in the frame of A: what a child rotated by B under a parent A faces.
    static FRotator ComposeRotators(const FRotator& A, const FRotator& B);

private:
    TWeakObjectPtr<USceneComponent> AttachParent;
};

// The collision shape of a character: nothing collides here, but its half height keeps a
// character standing on the floor.
class UCapsuleComponent : public USceneComponent
{
    DECLARE_CLASS(UCapsuleComponent, USceneComponent)
public:
    float CapsuleRadius = 22.f;
    float CapsuleHalfHeight = 44.f;

    void InitCapsuleSize(float Radius, float HalfHeight);
    float GetScaledCapsuleHalfHeight() const { return CapsuleHalfHeight * RelativeScale3D.Z; }
};
