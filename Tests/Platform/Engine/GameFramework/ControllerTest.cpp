// Controllers: possession moving between them, and the virtual joystick switch of a player controller.
#include "EngineTestSupport.h"

#include "GameFramework/Character.h"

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

TEST_F(InputTest, VirtualJoystickVisibilityIsRecorded)
{
    EXPECT_FALSE(PC->IsVirtualJoystickVisible());
    PC->SetVirtualJoystickVisibility(true);
    EXPECT_TRUE(PC->IsVirtualJoystickVisible());
}
