/*
 * Builds a character from a capsule root, a mesh attached to it and a movement component, and
 * turns jump requests into a flag. Jump and StopJumping just set and clear bPressedJump; the
 * movement component's tick reads the flag, clears it and performs the launch.
 */
#include "GameFramework/Character.h"

#include "Components/SkeletalMeshComponent.h"
#include "EnginePackages.h"
#include "GameFramework/CharacterMovementComponent.h"

IMPLEMENT_CLASS(ACharacter, EnginePackage)
void ACharacter::StaticRegisterNatives(FClassBuilder& B)
{
    B.Function<&ACharacter::Jump>("Jump", FUNC_BlueprintCallable)
        .Function<&ACharacter::StopJumping>("StopJumping", FUNC_BlueprintCallable)
        .Function<&ACharacter::CanJump>("CanJump", FUNC_BlueprintCallable | FUNC_BlueprintPure);
}

ACharacter::ACharacter()
{
    PrimaryActorTick.bCanEverTick = true;
    CapsuleComponent = CreateComponent<UCapsuleComponent>("CollisionCylinder");
    CapsuleComponent->InitCapsuleSize(34.f, 88.f);
    SetRootComponent(CapsuleComponent);
    CharacterMovement = CreateComponent<UCharacterMovementComponent>("CharMoveComp");
    Mesh = CreateComponent<USkeletalMeshComponent>("CharacterMesh0");
    Mesh->SetupAttachment(CapsuleComponent);
}

UPawnMovementComponent* ACharacter::GetMovementComponent() const { return CharacterMovement; }

// There is no ground check here: a press made in mid-air is dropped by the next movement tick.
void ACharacter::Jump() { bPressedJump = true; }

void ACharacter::StopJumping() { bPressedJump = false; }

bool ACharacter::CanJump() const { return CharacterMovement && CharacterMovement->IsMovingOnGround(); }
