// Characters: pawns with a capsule as root, a skeletal mesh on it and character movement.
#pragma once

#include "GameFramework/Pawn.h"

class UCapsuleComponent;
class UCharacterMovementComponent;
class USkeletalMeshComponent;

class ACharacter : public APawn
{
    DECLARE_CLASS(ACharacter, APawn)
public:
    ACharacter();

    UCapsuleComponent* GetCapsuleComponent() const { return CapsuleComponent; }
    USkeletalMeshComponent* GetMesh() const { return Mesh; }
    UCharacterMovementComponent* GetCharacterMovement() const { return CharacterMovement; }
    UPawnMovementComponent* GetMovementComponent() const override;

    // Asks for a jump: the movement component takes it in its next step when the character
    // stands on the floor, and forgets it otherwise.
    virtual void Jump();
    virtual void StopJumping();
    bool CanJump() const;
    bool bPressedJump = false;

private:
    UCapsuleComponent* CapsuleComponent = nullptr;
    UCharacterMovementComponent* CharacterMovement = nullptr;
    USkeletalMeshComponent* Mesh = nullptr;
};
