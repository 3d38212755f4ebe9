// Pawns, characters and controllers: possession, control rotation and look input, and move
// input that is ignored, stepped frame by frame.
#include "EngineTestSupport.h"

#include "Components/SceneComponent.h"
#include "GameFramework/Character.h"
#include "GameFramework/CharacterMovementComponent.h"

TEST_F(PawnTest, PossessionMovesBetweenControllersAndTakesThePawnsRotation)
{
    APlayerController* PC = Engine.PC();
    ASSERT_NE(PC, nullptr);
    ACharacter* A = Spawn();
    ACharacter* B = Spawn();
    EXPECT_EQ(A->GetControlRotation(), FRotator()); // no controller
    B->SetActorRotation(FRotator(0.f, 30.f, 0.f));

    PC->Possess(A);
    EXPECT_EQ(PC->GetPawn(), A);
    EXPECT_EQ(A->GetController(), PC);
    PC->Possess(B); // the previous pawn is let go
    EXPECT_EQ(A->GetController(), nullptr);
    EXPECT_EQ(PC->GetControlRotation(), FRotator(0.f, 30.f, 0.f));

    auto* Other = Engine.World()->SpawnActor<AController>();
    Other->Possess(B); // taken from the player controller
    EXPECT_EQ(PC->GetPawn(), nullptr);
    EXPECT_EQ(B->GetController(), Other);

    PC->Possess(A);
    A->Destroy();
    EXPECT_EQ(PC->GetPawn(), nullptr);
    PC->Possess(A); // a dying pawn is not taken
    EXPECT_EQ(PC->GetPawn(), nullptr);
}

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
