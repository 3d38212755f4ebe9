// The character movement: walking, jumping and falling, and turning toward the movement,
// stepped frame by frame.
#include "EngineTestSupport.h"

#include "Components/SceneComponent.h"
#include "GameFramework/Character.h"
#include "GameFramework/CharacterMovementComponent.h"

// Steps a character through frames of known length and compares where it ends with values worked
// out by hand. Input is added before a step and used up by it, so walking has to ask again each
// frame. The cases cover walking on the floor, the arc of a jump, falling and frozen characters,
// and the turn toward the movement.
TEST_F(PawnTest, WalkingMovesAtInputTimesWalkSpeedOnTheFloor)
{
    struct FCase
    {
        FVector Input;
        float Scale;
        FVector ExpectedMove; // over 10 frames of 0.05 s
    };
    // Ten frames of 0.05 s are 0.5 s, so 300 units mean a speed of 600 per second. Scale 0.5
    // halves that to 150; the diagonal is cut to length 1, which leaves 300 / sqrt(2) = 212.132 on
    // each axis.
    const FCase Cases[] = {
        {FVector(1.f, 0.f, 0.f), 1.f, FVector(300.f, 0.f, 0.f)},
        {FVector(0.f, 1.f, 0.f), 0.5f, FVector(0.f, 150.f, 0.f)},
        {FVector(1.f, 1.f, 0.f), 1.f, FVector(212.132f, 212.132f, 0.f)}, // longer than 1: normalised
        {FVector(0.f, 0.f, 1.f), 1.f, FVector()},                        // no climbing a flat floor
        {FVector(std::nanf(""), 0.f, 0.f), 1.f, FVector()},              // dropped
    };
    for (const FCase& C : Cases)
    {
        // A new character per case, destroyed at its end, so no speed or place carries over.
        ACharacter* A = Spawn();
        const FVector Start = A->GetActorLocation();
        for (int I = 0; I < 10; ++I)
        {
            // Asked for again in each frame, because the step uses the input up.
            A->AddMovementInput(C.Input, C.Scale);
            Engine.Step(1, 0.05f);
        }
        const FVector Moved = A->GetActorLocation() - Start;
        EXPECT_NEAR(Moved.X, C.ExpectedMove.X, 1e-2f) << C.Input.X << "," << C.Input.Y;
        EXPECT_NEAR(Moved.Y, C.ExpectedMove.Y, 1e-2f);
        EXPECT_NEAR(Moved.Z, 0.f, 1e-4f);
        // Distance over the 0.5 s gives the speed: 300 / 0.5 = 600, and 0 for the cases that do
        // not move.
        EXPECT_NEAR(A->GetVelocity().Size(), C.ExpectedMove.Size() / 0.5f, 1e-1f);
        Engine.Step(1, 0.05f); // no input: the character stops
        EXPECT_EQ(A->GetVelocity(), FVector());
        A->Destroy();
    }
}

// Measures the height and time of a jump against the free-fall formulas, then checks that a jump
// asked for in the air does not wait for the landing.
TEST_F(PawnTest, AJumpRisesUnderGravityAndLandsOnTheFloor)
{
    ACharacter* A = Spawn();
    UCharacterMovementComponent* Move = A->GetCharacterMovement();
    Engine.Step(); // settle on the floor
    ASSERT_TRUE(Move->IsMovingOnGround());
    const float StandZ = A->GetActorLocation().Z;
    EXPECT_FLOAT_EQ(StandZ, 88.f);

    A->Jump();
    float Apex = StandZ, Time = 0.f;
    const float Dt = 0.01f;
    // This first step leaves the floor and is not counted in Time; its 0.01 s is well within the
    // tolerance below.
    Engine.Step(1, Dt);
    EXPECT_TRUE(Move->IsFalling());
    EXPECT_FALSE(A->CanJump());
    // The limit of 5 s ends the loop should the character never land.
    while (Move->IsFalling() && Time < 5.f)
    {
        Apex = FMath::Max(Apex, A->GetActorLocation().Z);
        Engine.Step(1, Dt);
        Time += Dt;
    }
    // v^2 / 2g = 420^2 / 1960 = 90 above the floor, back after 2v/g = 0.857 s.
    EXPECT_NEAR(Apex - StandZ, 90.f, 3.f);
    EXPECT_NEAR(Time, 0.857f, 0.03f);
    // Landing puts the character back at its standing height, not wherever the last step would
    // have taken it.
    EXPECT_FLOAT_EQ(A->GetActorLocation().Z, StandZ);
    EXPECT_EQ(A->GetVelocity().Z, 0.f);

    A->Jump(); // a jump asked for in the air is forgotten
    A->GetCharacterMovement()->SetMovementMode(EMovementMode::MOVE_Falling);
    // Half a unit above standing height: at 980 per second squared that falls in about 0.032 s, so
    // the ten steps of 0.01 s include the landing.
    A->SetActorLocation(FVector(0.f, 0.f, 88.5f));
    Engine.Step(10, Dt);
    EXPECT_TRUE(Move->IsMovingOnGround());
    EXPECT_FALSE(A->bPressedJump);
}

TEST_F(PawnTest, FallingVelocityCountsForSpeedAndAFrozenCharacterStays)
{
    ACharacter* A = Spawn(FVector(0.f, 0.f, 1000.f));
    // A frame of no length: the character is falling afterwards but has not moved from Z 1000.
    Engine.Step(1, 0.f);
    UCharacterMovementComponent* Move = A->GetCharacterMovement();
    EXPECT_TRUE(Move->IsFalling());
    Move->Velocity = FVector(0.f, 0.f, -500.f);
    EXPECT_FLOAT_EQ(A->GetVelocity().Size(), 500.f);

    A->CustomTimeDilation = 0.f; // frozen: no motion, and input does not pile up
    A->AddMovementInput(FVector(1.f, 0.f, 0.f));
    Engine.Step(3, 0.1f);
    // Three frames of 0.1 s would have moved a falling character; with time dilation 0 the place
    // stays exact.
    EXPECT_EQ(A->GetActorLocation(), FVector(0.f, 0.f, 1000.f));
    EXPECT_EQ(A->GetPendingMovementInputVector(), FVector());

    ACharacter* Below = Spawn(FVector(0.f, 0.f, -50.f)); // spawned under the floor
    // Spawning below the floor lifts the character to its standing height, without a frame in
    // between.
    EXPECT_FLOAT_EQ(Below->GetActorLocation().Z, 88.f);
}

TEST_F(PawnTest, OrientRotationToMovementTurnsAtTheRotationRate)
{
    ACharacter* A = Spawn();
    // Otherwise the controller's yaw could decide the facing instead of the movement.
    A->bUseControllerRotationYaw = false;
    A->GetCharacterMovement()->bOrientRotationToMovement = true;
    A->AddMovementInput(FVector(0.f, 1.f, 0.f));
    Engine.Step(1, 0.1f); // 36 degrees of the 90 toward +Y
    EXPECT_NEAR(A->GetActorRotation().Yaw, 36.f, 1e-3f);
    for (int I = 0; I < 5; ++I)
    {
        A->AddMovementInput(FVector(0.f, 1.f, 0.f));
        Engine.Step(1, 0.1f);
    }
    // The first frame left 54 of 90 degrees, which 36 per frame covers in two; the other three
    // show that the turn stops at 90 and does not swing past.
    EXPECT_NEAR(A->GetActorRotation().Yaw, 90.f, 1e-3f);
}
