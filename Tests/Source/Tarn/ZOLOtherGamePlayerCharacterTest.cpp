// The remote avatar's samples and follow step.
#include "AvatarTestSupport.h"

#include <cmath>

// Neither avatar here fits the movement code's two roles: an NPC of the local class must offer no
// samples, and a Me avatar of the remote class must not follow a goal. The type decides in both
// cases, not the class.
TEST_F(MovementTest, OnlyLocalAvatarsOfferAndOnlyRemoteOnesFollow)
{
    ATestAvatar* Npc =
        Game.Spawn<ATestAvatar>(LoggingAvatarClass(), [](ATestAvatar* New) { New->Type = EPlayerType::NPC; });
    auto* MeInRemoteClass = Game.Spawn<ATestRemote>(
        LoggingRemoteClass(), [](ATestRemote* New) { New->Type = EPlayerType::Me; }, FVector(1000.f, 0.f, 88.f));
    AvatarLog().clear();
    // Two steps of one second each; NetworkHZ still at 0 afterwards shows that the NPC's sending
    // timer does not even start to count.
    Game.Step(2, 1.f);
    EXPECT_EQ(Count(AvatarLog(), "Offer"), 0);
    EXPECT_EQ(Npc->NetworkHZ, 0.f);
    // Its goal is the origin, far away: a follower would have jumped there.
    EXPECT_EQ(MeInRemoteClass->GetActorLocation(), FVector(1000.f, 0.f, 88.f));
}

TEST_F(MovementTest, SamplesApplyInCountOrderAndTheFirstOnlyPlaces)
{
    // Spawned hidden, so that the IsHidden check below proves that the first sample reveals the
    // avatar.
    auto* R = Game.Spawn<ATestRemote>(LoggingRemoteClass(), [](ATestRemote* New) { New->SetActorHiddenInGame(true); });
    ASSERT_EQ(R->Type, EPlayerType::Other);
    AvatarLog().clear();
    // The goal and the location differ on purpose: only the location may be used, since a first
    // sample places the avatar and does not make it walk.
    R->SetUserMovement(Sample(1, FVector(900.f, 0.f, 0.f), FVector(50.f, 60.f, 88.f)));
    EXPECT_EQ(R->GetActorLocation(), FVector(50.f, 60.f, 88.f));
    EXPECT_EQ(R->GetActorRotation(), FRotator());
    EXPECT_FALSE(R->IsHidden());
    EXPECT_EQ(R->GetLastCount(), 1);
    EXPECT_EQ(AvatarLog(), ""); // the state machine hears nothing of a placement
    // It waits where it was placed rather than heading for an old goal.
    EXPECT_EQ(R->Goal, FVector(50.f, 60.f, 88.f));
    Game.Step(1, 0.1f);
    EXPECT_EQ(R->GetActorLocation(), FVector(50.f, 60.f, 88.f));

    struct FStep
    {
        int32 Count;
        bool bApplied;
    };
    // The last count is 1 here. A gap is fine (3 applies), an older number (2) and a repeat (3)
    // are dropped, and 4 applies again. The goal's X equals the count, so the goal checked after
    // the loop tells which sample won.
    for (const FStep S : {FStep{3, true}, FStep{2, false}, FStep{3, false}, FStep{4, true}})
    {
        AvatarLog().clear();
        R->SetUserMovement(Sample(S.Count, FVector(float(S.Count), 0.f, 0.f)));
        EXPECT_EQ(AvatarLog() == "Null:Idle:0", S.bApplied) << S.Count;
    }
    EXPECT_EQ(R->GetLastCount(), 4);
    EXPECT_EQ(R->Goal, FVector(4.f, 0.f, 0.f));
}

// A last count of 0 also stands for "no sample yet". After a sample numbered 0, the one numbered 5
// is therefore a placement again: the avatar is at X 20 at once and the state machine hears
// nothing.
TEST_F(MovementTest, AFirstSampleNumberedZeroLeavesTheNextOneFirstToo)
{
    auto* R = Game.Spawn<ATestRemote>(LoggingRemoteClass());
    R->SetUserMovement(Sample(0, FVector(), FVector(10.f, 0.f, 88.f)));
    EXPECT_EQ(R->GetLastCount(), 0);
    AvatarLog().clear();
    R->SetUserMovement(Sample(5, FVector(), FVector(20.f, 0.f, 88.f)));
    EXPECT_EQ(R->GetActorLocation().X, 20.f);
    EXPECT_EQ(AvatarLog(), "");
    EXPECT_EQ(R->GetLastCount(), 5);
}

TEST_F(MovementTest, SamplesWithNonFiniteNumbersOrUnknownItemsAreDropped)
{
    ATestRemote* R = PlacedRemote();
    const float NaN = std::nanf("");
    // The bad samples all carry count 2, the next one due after the placement's 1, so their number
    // cannot be the reason they are dropped.
    FUserMovement Bad[4] = {Sample(2, FVector(NaN, 0.f, 0.f)), Sample(2, FVector(), FVector(0.f, INFINITY, 0.f)),
                            Sample(2, FVector(), FVector(), FRotator(0.f, NaN, 0.f)),
                            Sample(2, FVector(1.f, 0.f, 0.f))};
    Bad[3].Item = static_cast<EItem>(200);
    Bad[3].Riding = true;
    AvatarLog().clear();
    for (const FUserMovement& M : Bad) R->SetUserMovement(M);
    EXPECT_EQ(AvatarLog(), "");
    EXPECT_EQ(R->GetLastCount(), 1);
    EXPECT_EQ(R->GetRidingVehicle(), EItem::ENone);
    // The item is read only for riding: on foot an unknown one does not stop the sample.
    FUserMovement OnFoot = Sample(2, FVector(1.f, 0.f, 0.f));
    OnFoot.Item = static_cast<EItem>(200);
    // Count 2 is accepted now, which shows that the dropped samples did not use up their number.
    R->SetUserMovement(OnFoot);
    EXPECT_EQ(R->GetLastCount(), 2);
    EXPECT_EQ(R->GetRidingVehicle(), EItem::ENone);
}

// Until a sample arrives the goal is the spawn point, not the origin; otherwise the avatar would
// set off for the origin on its first step.
TEST_F(MovementTest, ARemoteAvatarWithoutSamplesStaysWhereItWasPut)
{
    auto* R = Game.Spawn<ATestRemote>(LoggingRemoteClass(), nullptr, FVector(900.f, 400.f, 88.f));
    EXPECT_EQ(R->GetGoal(), R->GetActorLocation());
    Game.Step(30);
    EXPECT_NEAR(R->GetActorLocation().X, 900.f, 1.f);
    EXPECT_NEAR(R->GetActorLocation().Y, 400.f, 1.f);
}

// One avatar runs through all the cases, so their order matters: a vehicle is fed to the state
// machine only when it differs from the one before, while Idle is fed for each sample on foot.
TEST_F(MovementTest, RidingIdleAndJumpFollowTheSample)
{
    ATestRemote* R = PlacedRemote();
    Game.Step();
    struct FCase
    {
        bool bRiding;
        EItem Item;
        bool bJump;
        const char* ExpectedFeed;
    };
    const FCase Cases[] = {
        {true, EItem::EHorse, false, "Null:Riding:0"},   {true, EItem::EHorse, false, ""}, // the same vehicle: nothing
        {true, EItem::EScooter, false, "Null:Riding:0"}, {false, EItem::EScooter, false, "Null:Idle:0"},
        {false, EItem::ENone, false, "Null:Idle:0"}, // every time
        {false, EItem::ENone, true, "Null:Idle:0"},
    };
    // Counting goes on from the placement's 1; a number used twice would make the avatar drop the
    // sample.
    int32 N = 2;
    for (const FCase& C : Cases)
    {
        FUserMovement M = Sample(N++, FVector(0.f, 0.f, 88.f));
        M.Riding = C.bRiding;
        M.Item = C.Item;
        M.Jump = C.bJump;
        AvatarLog().clear();
        R->SetUserMovement(M);
        EXPECT_EQ(AvatarLog(), C.ExpectedFeed) << N;
        if (C.bRiding)
        {
            EXPECT_EQ(R->GetRidingVehicle(), C.Item);
        }
        EXPECT_EQ(R->bPressedJump, C.bJump);
    }
    // The last case left the jump pressed, and one step lets the movement component turn it into a
    // fall.
    Game.Step(1, 0.1f);
    EXPECT_TRUE(R->GetCharacterMovement()->IsFalling());
}

// The cases stand on both sides of two limits: below 16 units the avatar only turns, from 16 to
// 300 it walks, and above 300 it walks and is also set down on the goal.
TEST_F(MovementTest, TheFollowStepWalksJumpsOrTurnsByHorizontalDistance)
{
    const FRotator Facing(0.f, 45.f, 0.f);
    struct FCase
    {
        FVector Goal;
        bool bWalks, bJumps, bTurns;
    };
    const FCase Cases[] = {
        {FVector(0.f, 0.f, 88.f), false, false, true},
        {FVector(15.99f, 0.f, 88.f), false, false, true},
        {FVector(16.f, 0.f, 88.f), true, false, false},
        {FVector(0.f, -200.f, 88.f), true, false, false},
        {FVector(300.f, 0.f, 88.f), true, false, false},
        {FVector(300.01f, 0.f, 88.f), true, true, false},
        {FVector(0.f, 400.f, 88.f), true, true, false},
        {FVector(0.f, 0.f, 5000.f), false, false, true}, // height alone is no distance
    };
    for (const FCase& C : Cases)
    {
        // A fresh avatar at (0, 0, 88) for each case makes the goal's horizontal length the
        // distance itself.
        ATestRemote* R = PlacedRemote();
        R->GetCharacterMovement()->SetComponentTickEnabled(false); // keep the input readable
        R->SetUserMovement(Sample(2, C.Goal, FVector(), Facing));
        Game.Step(1, 0.1f);
        const FVector Input = R->GetPendingMovementInputVector();
        // Height is zeroed before normalising, so the goal (0, -200, 88) gives the input (0, -1,
        // 0).
        const FVector Expected = FVector(C.Goal.X, C.Goal.Y, 0.f).GetSafeNormal();
        EXPECT_EQ(!Input.IsNearlyZero(), C.bWalks) << C.Goal.X << "," << C.Goal.Y;
        if (C.bWalks)
        {
            EXPECT_NEAR((Input - Expected).Size(), 0.f, 1e-5f);
        }
        // With the movement component not ticking, walking input moves nothing, so a change of
        // place can only be the jump to the goal.
        const bool bMoved = R->GetActorLocation() != FVector(0.f, 0.f, 88.f);
        EXPECT_EQ(bMoved, C.bJumps) << C.Goal.X << "," << C.Goal.Y;
        if (C.bJumps)
        {
            EXPECT_EQ(R->GetActorLocation(), C.Goal);
        }
        EXPECT_EQ(R->GetActorRotation() == Facing, C.bTurns) << C.Goal.X << "," << C.Goal.Y;
        R->Destroy();
    }
}

TEST_F(MovementTest, ARemoteAvatarWalksToItsGoalAndThenFacesTheSender)
{
    ATestRemote* R = PlacedRemote();
    R->SetUserMovement(Sample(2, FVector(200.f, 0.f, 88.f), FVector(), FRotator(0.f, -90.f, 0.f)));
    Game.Step(30, 0.05f); // 600 units a second: there in about a third of a second
    // The tolerance is the 16 units within which the follow step stops walking and turns instead.
    EXPECT_NEAR(R->GetActorLocation().X, 200.f, 16.f);
    EXPECT_EQ(R->GetActorRotation(), FRotator(0.f, -90.f, 0.f));
    EXPECT_EQ(R->GetVelocity(), FVector());
}
