// Pawns and characters: control rotation and look input, and move input that is ignored,
// stepped frame by frame.
#include "EngineTestSupport.h"

#include "Components/SceneComponent.h"
#include "GameFramework/Character.h"
#include "GameFramework/CharacterMovementComponent.h"

TEST_F(PawnTest, LookInputTurnsTheControlRotationAndThePawnFacesItsYaw)
{
    APlayerController* PC = Engine.PC();
    ACharacter* A = Spawn();
    PC->Possess(A);
    A->AddControllerYawInput(4.f);     // 2.5 degrees per unit
    A->AddControllerPitchInput(-40.f); // 100 degrees up
    Engine.Step();
    EXPECT_FLOAT_EQ(PC->GetControlRotation().Yaw, 10.f);
    EXPECT_FLOAT_EQ(PC->GetControlRotation().Pitch, 89.9f); // never over the top
    EXPECT_FLOAT_EQ(A->GetActorRotation().Yaw, 10.f);
    EXPECT_EQ(A->GetActorRotation().Pitch, 0.f);
    A->AddControllerYawInput(std::nanf(""));
    Engine.Step();
    EXPECT_FLOAT_EQ(PC->GetControlRotation().Yaw, 10.f);
}

TEST_F(PawnTest, IgnoredMoveInputIsDroppedUnlessForced)
{
    APlayerController* PC = Engine.PC();
    ACharacter* A = Spawn();
    PC->Possess(A);
    PC->SetIgnoreMoveInput(true);
    A->AddMovementInput(FVector(1.f, 0.f, 0.f));
    EXPECT_EQ(A->GetPendingMovementInputVector(), FVector());
    A->AddMovementInput(FVector(1.f, 0.f, 0.f), 1.f, true);
    EXPECT_EQ(A->GetPendingMovementInputVector(), FVector(1.f, 0.f, 0.f));
}
