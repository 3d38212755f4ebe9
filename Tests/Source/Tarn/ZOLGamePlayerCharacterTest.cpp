// The game avatar: the character state machine with its feeds and frame order, the camera arm
// and view modes, possession at start, and the local avatar's movement offer.
#include "AvatarTestSupport.h"

#include "Components/SkeletalMeshComponent.h"

TEST_F(AvatarTest, OnlyALocalAvatarIsPossessedAtStartAndOnlyWithAController)
{
    // The callback changes the type of the new avatar, and the NPC stays without a controller
    // although this level has one to offer.
    ATestAvatar* Npc = SpawnAvatar([](ATestAvatar* New) { New->Type = EPlayerType::NPC; });
    auto* Remote = Game.Spawn<ATestRemote>(LoggingRemoteClass());
    EXPECT_EQ(Npc->GetController(), nullptr);
    EXPECT_EQ(Remote->GetController(), nullptr);
    ATestAvatar* Me = SpawnAvatar();
    EXPECT_EQ(Game.PC()->GetPawn(), Me);

    Game.Travel("Empty"); // no controller in this level
    // The case is only worth testing if the level really lacks a controller, so that is checked
    // before the avatar is spawned.
    ASSERT_EQ(Game.World()->GetFirstPlayerController(), nullptr);
    EXPECT_EQ(SpawnAvatar()->GetController(), nullptr);
}

TEST_F(AvatarTest, EachFrameTicksTheActorThenOffersThenTakesOneStateThenTicksIt)
{
    ATestAvatar* A = SpawnAvatar();
    AvatarLog().clear();
    Game.Step(1, 1.f); // before any state: Null ticks; at rest one offer a second
    // At rest the offer interval is one second, so a single frame of 1 s brings exactly one offer.
    // It falls between the actor's tick and the state's tick.
    EXPECT_EQ(AvatarLog(), "ReceiveTick Offer Null:Tick:1");

    AvatarLog().clear();
    A->ChangeFSMState(EPlayerState::ESpawn);
    A->ChangeFSMState(EPlayerState::EIdleMove);
    EXPECT_EQ(AvatarLog(), ""); // requests only queue
    A->InputAttack(true);       // a feed goes to the current state, not a queued one
    Game.Step(1, 0.25f);
    // The attack is raised at once, outside any frame, and so comes first in the log. No Offer
    // appears because the three quarter-second frames of this test add up to 0.75 s, short of the
    // second needed at rest.
    EXPECT_EQ(AvatarLog(), "Null:Attack:1 ReceiveTick Null:Leave:0 Spawn:Enter:0 Spawn:Tick:0.25");
    AvatarLog().clear();
    Game.Step(1, 0.25f);
    // Two states were queued together, but each frame takes only one, so IdleMove had to wait for
    // this second frame.
    EXPECT_EQ(AvatarLog(), "ReceiveTick Spawn:Leave:0 IdleMove:Enter:0 IdleMove:Tick:0.25");

    // The current state queued again is left and entered again.
    AvatarLog().clear();
    A->ChangeFSMState(EPlayerState::EIdleMove);
    Game.Step(1, 0.25f);
    EXPECT_EQ(AvatarLog(), "ReceiveTick IdleMove:Leave:0 IdleMove:Enter:0 IdleMove:Tick:0.25");
    EXPECT_EQ(A->GetCurrentState(), EPlayerState::EIdleMove);
    EXPECT_TRUE(A->NextStates.empty());
}

TEST_F(AvatarTest, ValuesOutsideTheStatesNeverSelectAHandler)
{
    ATestAvatar* A = SpawnAvatar();
    // The call itself succeeds and reports Ok. The bad value is dropped inside the function, not
    // by the call layer.
    EXPECT_EQ(Blueprint::Call(A, "ChangeFSMState", static_cast<EPlayerState>(12)), EBlueprintAccess::Ok);
    A->ChangeFSMState(static_cast<EPlayerState>(255));
    EXPECT_TRUE(A->NextStates.empty());
    // A bad value that got into the queue some other way is dropped unseen.
    A->NextStates.Add(static_cast<EPlayerState>(40));
    A->NextStates.Add(EPlayerState::EGuard);
    AvatarLog().clear();
    // Both entries go in this one frame: dropping 40 does not use up the frame's single state
    // change, so Guard is entered straight away.
    Game.Step(1, 0.5f);
    EXPECT_EQ(AvatarLog(), "ReceiveTick Null:Leave:0 Guard:Enter:0 Guard:Tick:0.5");
}

TEST_F(AvatarTest, FeedsStoreThenRaiseTheCurrentStateWithTheirModeAndValue)
{
    ATestAvatar* A = SpawnAvatar();
    A->ChangeFSMState(EPlayerState::EIdleMove);
    // A request only takes effect in a frame. After this one IdleMove is the current state, and it
    // stays so for the whole table because no case steps the game.
    Game.Step();
    FHit Hit;
    Hit.DamagePoint = 12;
    Hit.CauserPhotonNr = 4;
    FHitReturn Ret;
    Ret.OverlapedPhotonNr = 9;
    // Expected is the whole log of one feed. Stored is filled in only for feeds that also leave
    // something on the avatar to check, and is null for the others. In the log a flag reads 1 or
    // 0, and a feed without a value reads 0.
    struct FCase
    {
        const char* Name;
        std::function<void()> Feed;
        const char* Expected;
        std::function<bool()> Stored;
    };
    const FCase Cases[] = {
        {"MoveForward", [&] { A->InputMoveForward(0.5f); }, "IdleMove:MoveForward:0.5", nullptr},
        {"MoveRight", [&] { A->InputMoveRight(-1.f); }, "IdleMove:MoveRight:-1", nullptr},
        {"Turn", [&] { A->InputTurn(2.f); }, "IdleMove:Turn:2", nullptr},
        {"TurnRate", [&] { A->InputTurnRate(0.25f); }, "IdleMove:TurnRate:0.25", nullptr},
        {"LookUp", [&] { A->InputLookUp(-0.5f); }, "IdleMove:LookUp:-0.5", nullptr},
        {"Wheel", [&] { A->InputWheel(3.f); }, "IdleMove:Wheel:3", nullptr},
        {"SetEmote", [&] { A->SetEmote(6); }, "IdleMove:Emote:6", [&] { return A->Arg0 == 6; }},
        {"InputJump", [&] { A->InputJump(true); }, "IdleMove:Jump:1", nullptr},
        {"InputJump up", [&] { A->InputJump(false); }, "IdleMove:Jump:0", nullptr},
        {"InputAttack", [&] { A->InputAttack(true); }, "IdleMove:Attack:1", nullptr},
        {"InputAttack up", [&] { A->InputAttack(false); }, "IdleMove:Attack:0", nullptr},
        {"SetAttack", [&] { A->SetAttack(3); }, "IdleMove:Attack:3", [&] { return A->Arg0 == 3; }},
        {"InputGuard", [&] { A->InputGuard(true); }, "IdleMove:Guard:1", nullptr},
        {"SetGuard", [&] { A->SetGuard(); }, "IdleMove:Guard:0", nullptr},
        {"SwitchView", [&] { A->SwitchView(); }, "IdleMove:SwitchView:0",
         [&] { return A->GetViewMode() == EPlayerView::EThirdPersion; }},
        {"SetApplyDamage", [&] { A->SetApplyDamage(Hit); }, "IdleMove:ApplyDamage:0",
         [&] { return A->Hit.DamagePoint == 12 && A->Hit.CauserPhotonNr == 4; }},
        {"SetUnderAttack", [&] { A->SetUnderAttack(); }, "IdleMove:UnderAttack:0", nullptr},
        {"SetDeath", [&] { A->SetDeath(); }, "IdleMove:Death:0", nullptr},
        {"SetIdle", [&] { A->SetIdle(); }, "IdleMove:Idle:0", nullptr},
        {"SetRiding", [&] { A->SetRiding(EItem::EHorse); }, "IdleMove:Riding:0",
         [&] { return A->GetRidingVehicle() == EItem::EHorse; }},
        // The hit return reaches its own event before the state hears of it.
        {"SetHitReturn", [&] { A->SetHitReturn(Ret); }, "HitReturn:9 IdleMove:HitReturn:0",
         [&] { return A->HitReturn.OverlapedPhotonNr == 9; }},
    };
    for (const FCase& C : Cases)
    {
        AvatarLog().clear();
        C.Feed();
        EXPECT_EQ(AvatarLog(), C.Expected) << C.Name;
        // An empty std::function tests false, and calling it would throw, so cases without a
        // stored value skip the check.
        if (C.Stored)
        {
            EXPECT_TRUE(C.Stored()) << C.Name;
        }
    }
    // The Blueprint side calls the same functions by name.
    AvatarLog().clear();
    // The argument is given as int32 to match the parameter, since a call by name has no compiler
    // to convert it.
    EXPECT_EQ(Blueprint::Call(A, "SetAttack", int32(5)), EBlueprintAccess::Ok);
    EXPECT_EQ(AvatarLog(), "IdleMove:Attack:5");
}

TEST_F(AvatarTest, TheArmIsTheTaggedOneElseTheLastOne)
{
    struct FCase
    {
        std::vector<bool> Tagged;
        int ExpectedIndex; // -1: none
    };
    // In the first case the arms at index 1 and 2 are both tagged and the earlier one wins.
    // Without a tag the last arm is taken, so two plain arms give index 1. With no arms the result
    // is null.
    const FCase Cases[] = {{{false, true, true}, 1}, {{false, false}, 1}, {{true}, 0}, {{}, -1}};
    for (const FCase& C : Cases)
    {
        TArray<USpringArmComponent*> Arms;
        ATestAvatar* A = SpawnAvatar([&](ATestAvatar* New) {
            for (bool bTag : C.Tagged)
            {
                auto* Arm = New->CreateComponent<USpringArmComponent>();
                // The lookup goes by this exact spelling. In the first case a tag it did not know
                // would make the last arm, index 2, the answer instead of 1.
                if (bTag) Arm->ComponentTags.Add("SprintArm");
                Arms.Add(Arm);
            }
        });
        EXPECT_EQ(A->GetSpringArm(), C.ExpectedIndex < 0 ? nullptr : Arms[C.ExpectedIndex]);
        A->Destroy();
    }
}

TEST_F(AvatarTest, ZoomStaysWithinItsBoundsAndOnlyInThirdPerson)
{
    struct FCase
    {
        FVector2D Bounds;
        float Axis;
        float Expected;
    };
    // The new length is 300 plus the axis times 10, then clamped: 5 gives 350. The lower bound is
    // tested first. With crossed bounds of 500 and 100, an axis of -5 gives 250, which is below
    // 500 and becomes 500. An axis of 25 gives 550, which passes that test but is not below 100
    // and so becomes 100.
    const FCase Cases[] = {
        {{100.f, 500.f}, -25.f, 100.f},                                            // 50 is below the lower bound
        {{100.f, 500.f}, 30.f, 500.f},                                             // 600 is above the upper bound
        {{100.f, 500.f}, 5.f, 350.f},      {{100.f, 500.f}, std::nanf(""), 300.f}, // not a number: dropped
        {{100.f, 500.f}, INFINITY, 500.f}, {{100.f, 500.f}, -INFINITY, 100.f},     // infinite steps clamp
        {{500.f, 100.f}, 25.f, 100.f},                                             // crossed bounds: from X up, Y
        {{500.f, 100.f}, -5.f, 500.f},
    };
    for (const FCase& C : Cases)
    {
        ATestAvatar* A = SpawnAvatar([&](ATestAvatar* New) {
            // All expected lengths count from this start of 300, which also lies inside the bounds
            // of 100 to 500.
            New->CreateComponent<USpringArmComponent>()->TargetArmLength = 300.f;
            New->TargetArmLengthMinMax = C.Bounds;
        });
        // The expected lengths are worked out with a scale of 10, so another default should stop
        // the test here and not show up as wrong lengths.
        ASSERT_EQ(A->WheelScale, 10.f);
        A->SetArmLength(C.Axis);
        EXPECT_FLOAT_EQ(A->GetSpringArm()->TargetArmLength, C.Expected) << C.Axis;
        A->SetViewMode(EPlayerView::EFirstPerson);
        A->SetArmLength(C.Axis);
        // First person pulls the arm in to 0, and zooming must leave it there. A clamp applied in
        // this mode would lift it to at least 100.
        EXPECT_EQ(A->GetSpringArm()->TargetArmLength, 0.f);
        A->Destroy();
    }
    ATestAvatar* NoArm = SpawnAvatar();
    ASSERT_EQ(NoArm->GetSpringArm(), nullptr);
    NoArm->SetArmLength(10.f); // nothing to zoom, and the view stays
    EXPECT_FALSE(NoArm->IsHidden());
}

TEST_F(AvatarTest, ViewModesSetTheArmAndVisibilityAndAlwaysTellTheContent)
{
    // The arm starts at 120, so the 300 found after the switch to third person is a length set by
    // the mode and not the old one restored.
    ATestAvatar* A =
        SpawnAvatar([](ATestAvatar* New) { New->CreateComponent<USpringArmComponent>()->TargetArmLength = 120.f; });
    AvatarLog().clear();
    A->SetViewMode(EPlayerView::EFirstPerson);
    EXPECT_EQ(A->GetSpringArm()->TargetArmLength, 0.f);
    EXPECT_TRUE(A->IsHidden());
    EXPECT_FALSE(A->GetMesh()->bHiddenInGame); // the actor's flag, not the mesh's
    A->SetViewMode(EPlayerView::EThirdPersion);
    EXPECT_EQ(A->GetSpringArm()->TargetArmLength, 300.f);
    EXPECT_FALSE(A->IsHidden());
    A->SetViewMode(static_cast<EPlayerView>(7));
    // A value outside the views leaves the arm as it was. The content is still told, with an empty
    // name, which is the bare "View:" at the end of the log.
    EXPECT_EQ(A->GetSpringArm()->TargetArmLength, 300.f);
    EXPECT_EQ(AvatarLog(), "View:EFirstPerson View:EThirdPersion View:");

    ATestAvatar* NoArm = SpawnAvatar();
    AvatarLog().clear();
    NoArm->SetViewMode(EPlayerView::EFirstPerson);
    // A missing arm only skips the length: the avatar is still hidden and the event still raised.
    EXPECT_TRUE(NoArm->IsHidden());
    EXPECT_EQ(AvatarLog(), "View:EFirstPerson");
}

TEST_F(MovementTest, OffersComeAtOneToFiveASecondWithTheRemainderDropped)
{
    struct FCase
    {
        float Speed;
        float FrameTime;
        float ExpectedRate;
        std::vector<int> OfferFrames; // in 12 frames, counted from 1
    };
    // The interval is one over the rate. At speed 300 the rate is 3, so an offer is due after
    // 0.333 s, which frames of 0.1 s first pass on frame 4. The surplus is dropped, so the next
    // comes on frame 8; carried over, it would come on frame 7. Speeds of 600 and more stop at
    // rate 5, an offer each 0.2 s. A speed that is not a number counts as rate 1.
    const FCase Cases[] = {
        {0.f, 0.25f, 1.f, {4, 8, 12}},
        {0.f, 0.3f, 1.f, {4, 8, 12}}, // 1.2 s reached, 0.2 s over is dropped
        {300.f, 0.1f, 3.f, {4, 8, 12}},
        {600.f, 0.1f, 5.f, {2, 4, 6, 8, 10, 12}},
        {900.f, 0.05f, 5.f, {4, 8, 12}},
        {std::nanf(""), 0.25f, 1.f, {4, 8, 12}},
        {INFINITY, 0.1f, 5.f, {2, 4, 6, 8, 10, 12}},
    };
    for (const FCase& C : Cases)
    {
        ATestAvatar* A = Game.Spawn<ATestAvatar>(LoggingAvatarClass());
        // The speed is held by hand: the movement step would set it from input.
        A->GetCharacterMovement()->SetComponentTickEnabled(false);
        std::vector<int> Offers;
        for (int Frame = 1; Frame <= 12; ++Frame)
        {
            A->GetCharacterMovement()->Velocity = FVector(C.Speed, 0.f, 0.f);
            AvatarLog().clear();
            Game.Step(1, C.FrameTime);
            // The frame's log also holds the actor and state ticks, so it is searched for the
            // offer and not compared as a whole.
            if (AvatarLog().find("Offer") != std::string::npos) Offers.push_back(Frame);
        }
        EXPECT_EQ(Offers, C.OfferFrames) << C.Speed << " at " << C.FrameTime;
        EXPECT_FLOAT_EQ(A->NetworkHZ, C.ExpectedRate) << C.Speed;
        // Every avatar logs to the same place, so this one has to go before the next case starts
        // counting.
        A->Destroy();
    }
}

TEST_F(MovementTest, FrameTimesThatAddUpToASecondOfferOnTheirLastFrameAndBadOnesAreSkipped)
{
    ATestAvatar* A = Game.Spawn<ATestAvatar>(LoggingAvatarClass());
    // Sixty float frames of 1/60 s fall a hair short of 1 s: the offer still comes on the 60th.
    std::vector<int> Offers;
    for (int Frame = 1; Frame <= 120; ++Frame)
    {
        AvatarLog().clear();
        Game.Step(1, 1.f / 60.f);
        if (AvatarLog().find("Offer") != std::string::npos) Offers.push_back(Frame);
    }
    // The second offer comes exactly 60 frames after the first, so the tiny shortfall of the first
    // second is not carried into the next.
    EXPECT_EQ(Offers, std::vector<int>({60, 120}));
    // A frame time that is no time at all neither counts nor stops later offers.
    A->ReplicateMovementTick(std::nanf(""));
    A->ReplicateMovementTick(-5.f);
    // The offer on frame 120 left the time at 0, and both bad values must leave it there. An added
    // NaN would stay for good and make every later comparison false, while -5 would hold the next
    // offer back by five seconds.
    EXPECT_EQ(A->ReplicateTime, 0.f);
    AvatarLog().clear();
    Game.Step(1, 1.f);
    EXPECT_NE(AvatarLog().find("Offer"), std::string::npos);
}

TEST_F(MovementTest, TheGoalIsOneUnitAheadAndCurrentWhenTheOfferIsRaised)
{
    ATestAvatar* A = Game.Spawn<ATestAvatar>(LoggingAvatarClass(), nullptr, FVector(10.f, 20.f, 88.f));
    Game.PC()->SetControlRotation(FRotator(0.f, 90.f, 0.f));
    FVector SeenGoal;
    float SeenRate = 0.f;
    FContentClass Def("BP_GoalReader", ATestAvatar::StaticClass());
    // The goal is copied inside the event, so the test sees what a handler sees and not a value
    // filled in afterwards. The handler writes to locals of this test by reference, so the avatar
    // must not raise the event once the test has ended.
    Def.On("BP_ReplicateMovement", [&](FContentCall& C) {
        auto* Self = C.GetSelfAs<ATestAvatar>();
        SeenGoal = Self->Goal;
        SeenRate = Self->NetworkHZ;
    });
    UClass* Reader = Def.Register();
    ASSERT_NE(Reader, nullptr) << Def.Error();
    A->Destroy();
    A = Game.Spawn<ATestAvatar>(Reader, nullptr, FVector(10.f, 20.f, 88.f));
    A->SetActorRotation(FRotator(0.f, 90.f, 0.f));
    // The yaw set by hand on the line above has to last through the frame, so the controller is
    // kept from turning the avatar.
    A->bUseControllerRotationYaw = false;
    // The avatar is at rest, so one frame of a full second is just enough for one offer.
    Game.Step(1, 1.f);
    EXPECT_NEAR(SeenGoal.X, 10.f, 1e-4f);
    // A yaw of 90 degrees faces along Y, so one unit ahead of (10, 20, 88) is (10, 21, 88). The
    // comparison has a tolerance because the cosine of 90 degrees is not exactly 0 in floating
    // point.
    EXPECT_NEAR(SeenGoal.Y, 21.f, 1e-4f);
    EXPECT_NEAR(SeenGoal.Z, 88.f, 1e-4f);
    // SeenRate started at 0, so reading 1 here also shows that the rate is set before the event is
    // raised.
    EXPECT_EQ(SeenRate, 1.f);
}
