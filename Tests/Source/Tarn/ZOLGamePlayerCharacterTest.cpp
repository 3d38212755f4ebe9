// The avatar base classes and the game avatar: tags, mesh and picture choice, speed and yaw,
// the character state machine with its feeds and frame order, the camera arm and view modes,
// and possession at start.
#include "AvatarTestSupport.h"

#include "Components/SkeletalMeshComponent.h"
#include "Singleton.h"

class AvatarTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Game.bStarted); }
    ATestAvatar* SpawnAvatar(const std::function<void(ATestAvatar*)>& Before = nullptr)
    {
        return Game.Spawn<ATestAvatar>(LoggingAvatarClass(), Before);
    }
    FAvatarGame Game;
};

TEST_F(AvatarTest, AvatarsCarryBothTagsAndTick)
{
    ATestAvatar* A = SpawnAvatar();
    ASSERT_EQ(A->Tags.Num(), 2);
    EXPECT_EQ(A->Tags[0], FName("ZOLCharacter"));
    EXPECT_EQ(A->Tags[1], FName("ZOLPlayerCharacter"));
    EXPECT_TRUE(A->IsActorTickEnabled());
}

TEST_F(AvatarTest, TheDocumentsMeshIdChoosesMeshAndPicture)
{
    USingleton* S = USingleton::GetSingleton(nullptr);
    ASSERT_NE(S, nullptr);
    USkeletalMesh* Default = NewObject<USkeletalMesh>(nullptr, nullptr, "SK_Default");
    TArray<USkeletalMesh*> Meshes = {NewObject<USkeletalMesh>(), nullptr, NewObject<USkeletalMesh>(),
                                     NewObject<USkeletalMesh>()};
    TArray<UTexture2D*> Pics = {NewObject<UTexture2D>(), NewObject<UTexture2D>(), NewObject<UTexture2D>()};
    struct FCase
    {
        int32 MeshID;
        USkeletalMesh* ExpectedMesh;
        UTexture2D* ExpectedPic;
    };
    const FCase Cases[] = {
        {0, Meshes[0], Pics[0]}, {2, Meshes[2], Pics[2]}, {1, Default, Pics[1]}, // empty entry: unchanged
        {3, Meshes[3], nullptr}, {4, Default, nullptr},   {-1, Default, nullptr},
    };
    for (const FCase& C : Cases)
    {
        S->UserSession.Player.MeshID = C.MeshID;
        ATestAvatar* A = SpawnAvatar([&](ATestAvatar* New) {
            New->GetMesh()->SkeletalMesh = Default;
            New->Meshes = Meshes;
            New->ProfilePics = Pics;
        });
        EXPECT_EQ(A->GetMesh()->GetSkeletalMesh(), C.ExpectedMesh) << C.MeshID;
        EXPECT_EQ(A->GetProfilePic(), C.ExpectedPic) << C.MeshID;
        // Load chooses again for a changed document.
        S->UserSession.Player.MeshID = 0;
        A->Load();
        EXPECT_EQ(A->GetMesh()->GetSkeletalMesh(), Meshes[0]);
        A->Destroy();
    }
    // A plain player character reads the shared default document: the first mesh.
    auto* Plain = Game.Spawn<AZOLPlayerCharacter>(AZOLPlayerCharacter::StaticClass(),
                                                  [&](AZOLPlayerCharacter* New) { New->Meshes = Meshes; });
    EXPECT_EQ(Plain->GetMesh()->GetSkeletalMesh(), Meshes[0]);
}

TEST(AvatarDocument, WithoutASingletonTheSharedDefaultDocumentIsUsed)
{
    FAvatarGame Game("");
    ASSERT_TRUE(Game.bStarted);
    ASSERT_EQ(USingleton::GetSingleton(nullptr), nullptr);
    auto* A = Game.Spawn<ATestAvatar>(LoggingAvatarClass());
    auto* B = Game.Spawn<ATestAvatar>(LoggingAvatarClass());
    auto* Plain = Game.Spawn<AZOLPlayerCharacter>(AZOLPlayerCharacter::StaticClass());
    EXPECT_EQ(&A->GetDocument(), &B->GetDocument());
    EXPECT_EQ(&A->GetDocument(), &Plain->GetDocument());
    EXPECT_EQ(A->GetDocument().Gold, 10000);
}

TEST_F(AvatarTest, SpeedCountsFallingAndYawIsTheControlYawOnly)
{
    ATestAvatar* A = Game.Spawn<ATestAvatar>(LoggingAvatarClass(), nullptr, FVector(0.f, 0.f, 2000.f));
    A->GetCharacterMovement()->Velocity = FVector(0.f, 0.f, -500.f);
    EXPECT_FLOAT_EQ(A->GetSpeed(), 500.f);

    FRotator Yaw;
    auto* Loose = Game.Spawn<ATestAvatar>(LoggingAvatarClass(), [](ATestAvatar* New) { New->Type = EPlayerType::NPC; });
    ASSERT_EQ(Loose->GetController(), nullptr);
    ASSERT_EQ(Blueprint::CallR(Loose, "GetYaw", Yaw), EBlueprintAccess::Ok);
    EXPECT_EQ(Yaw, FRotator());
    ASSERT_EQ(Game.PC()->GetPawn(), A); // the local avatar was possessed at start
    Game.PC()->SetControlRotation(FRotator(30.f, 90.f, 0.f));
    ASSERT_EQ(Blueprint::CallR(A, "GetYaw", Yaw), EBlueprintAccess::Ok);
    EXPECT_EQ(Yaw, FRotator(0.f, 90.f, 0.f));
}

TEST_F(AvatarTest, OnlyALocalAvatarIsPossessedAtStartAndOnlyWithAController)
{
    ATestAvatar* Npc = SpawnAvatar([](ATestAvatar* New) { New->Type = EPlayerType::NPC; });
    auto* Remote = Game.Spawn<ATestRemote>(LoggingRemoteClass());
    EXPECT_EQ(Npc->GetController(), nullptr);
    EXPECT_EQ(Remote->GetController(), nullptr);
    ATestAvatar* Me = SpawnAvatar();
    EXPECT_EQ(Game.PC()->GetPawn(), Me);

    Game.Travel("Empty"); // no controller in this level
    ASSERT_EQ(Game.World()->GetFirstPlayerController(), nullptr);
    EXPECT_EQ(SpawnAvatar()->GetController(), nullptr);
}

TEST_F(AvatarTest, EachFrameTicksTheActorThenOffersThenTakesOneStateThenTicksIt)
{
    ATestAvatar* A = SpawnAvatar();
    AvatarLog().clear();
    Game.Step(1, 1.f); // before any state: Null ticks; at rest one offer a second
    EXPECT_EQ(AvatarLog(), "ReceiveTick Offer Null:Tick:1");

    AvatarLog().clear();
    A->ChangeFSMState(EPlayerState::ESpawn);
    A->ChangeFSMState(EPlayerState::EIdleMove);
    EXPECT_EQ(AvatarLog(), ""); // requests only queue
    A->InputAttack(true);       // a feed goes to the current state, not a queued one
    Game.Step(1, 0.25f);
    EXPECT_EQ(AvatarLog(), "Null:Attack:1 ReceiveTick Null:Leave:0 Spawn:Enter:0 Spawn:Tick:0.25");
    AvatarLog().clear();
    Game.Step(1, 0.25f);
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
    EXPECT_EQ(Blueprint::Call(A, "ChangeFSMState", static_cast<EPlayerState>(12)), EBlueprintAccess::Ok);
    A->ChangeFSMState(static_cast<EPlayerState>(255));
    EXPECT_TRUE(A->NextStates.empty());
    // A bad value that got into the queue some other way is dropped unseen.
    A->NextStates.Add(static_cast<EPlayerState>(40));
    A->NextStates.Add(EPlayerState::EGuard);
    AvatarLog().clear();
    Game.Step(1, 0.5f);
    EXPECT_EQ(AvatarLog(), "ReceiveTick Null:Leave:0 Guard:Enter:0 Guard:Tick:0.5");
}

TEST_F(AvatarTest, FeedsStoreThenRaiseTheCurrentStateWithTheirModeAndValue)
{
    ATestAvatar* A = SpawnAvatar();
    A->ChangeFSMState(EPlayerState::EIdleMove);
    Game.Step();
    FHit Hit;
    Hit.DamagePoint = 12;
    Hit.CauserPhotonNr = 4;
    FHitReturn Ret;
    Ret.OverlapedPhotonNr = 9;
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
        if (C.Stored)
        {
            EXPECT_TRUE(C.Stored()) << C.Name;
        }
    }
    // The Blueprint side calls the same functions by name.
    AvatarLog().clear();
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
    const FCase Cases[] = {{{false, true, true}, 1}, {{false, false}, 1}, {{true}, 0}, {{}, -1}};
    for (const FCase& C : Cases)
    {
        TArray<USpringArmComponent*> Arms;
        ATestAvatar* A = SpawnAvatar([&](ATestAvatar* New) {
            for (bool bTag : C.Tagged)
            {
                auto* Arm = New->CreateComponent<USpringArmComponent>();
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
    const FCase Cases[] = {
        {{100.f, 500.f}, -25.f, 100.f},                                         // 50 is below the lower bound
        {{100.f, 500.f}, 30.f, 500.f},                                          // 600 is above the upper bound
        {{100.f, 500.f}, 5.f, 350.f},   {{100.f, 500.f}, std::nanf(""), 300.f}, // not a number: dropped
        {{100.f, 500.f}, INFINITY, 500.f}, {{100.f, 500.f}, -INFINITY, 100.f},   // infinite steps clamp
        {{500.f, 100.f}, 25.f, 100.f},                                          // crossed bounds: from X up, Y
        {{500.f, 100.f}, -5.f, 500.f},
    };
    for (const FCase& C : Cases)
    {
        ATestAvatar* A = SpawnAvatar([&](ATestAvatar* New) {
            New->CreateComponent<USpringArmComponent>()->TargetArmLength = 300.f;
            New->TargetArmLengthMinMax = C.Bounds;
        });
        ASSERT_EQ(A->WheelScale, 10.f);
        A->SetArmLength(C.Axis);
        EXPECT_FLOAT_EQ(A->GetSpringArm()->TargetArmLength, C.Expected) << C.Axis;
        A->SetViewMode(EPlayerView::EFirstPerson);
        A->SetArmLength(C.Axis);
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
    EXPECT_EQ(A->GetSpringArm()->TargetArmLength, 300.f);
    EXPECT_EQ(AvatarLog(), "View:EFirstPerson View:EThirdPersion View:");

    ATestAvatar* NoArm = SpawnAvatar();
    AvatarLog().clear();
    NoArm->SetViewMode(EPlayerView::EFirstPerson);
    EXPECT_TRUE(NoArm->IsHidden());
    EXPECT_EQ(AvatarLog(), "View:EFirstPerson");
}
