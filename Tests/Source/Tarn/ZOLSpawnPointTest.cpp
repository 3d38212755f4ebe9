// The spawn point's event and the avatars' play-sound notify.
#include "AvatarTestSupport.h"

#include "Components/SkeletalMeshComponent.h"
#include "PlayerAnimNotify_PlaySound.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundSink.h"
#include "ZOLSpawnPoint.h"

TEST(SpawnPoint, RaisesSPawnWithThePlayerNumberAndNothingWithoutAHandler)
{
    FAvatarGame Game;
    ASSERT_TRUE(Game.bStarted);
    FContentClass Def("BP_TestSpawnPoint", AZOLSpawnPoint::StaticClass());
    Def.On("SPawn", [](FContentCall& C) { Note("spawn:" + std::to_string(C.Get<int32>("PhotonPlayerNr"))); });
    UClass* Class = Def.Register();
    ASSERT_NE(Class, nullptr) << Def.Error();

    const FTransform Where(FRotator(0.f, 180.f, 0.f), FVector(100.f, 200.f, 0.f));
    auto* Point = Game.World()->SpawnActor<AZOLSpawnPoint>(Class, Where);
    auto* Bare = Game.World()->SpawnActor<AZOLSpawnPoint>();
    AvatarLog().clear();
    Point->SPawn(7);
    Bare->SPawn(8);
    EXPECT_EQ(AvatarLog(), "spawn:7");
    EXPECT_EQ(Point->GetActorTransform().Translation, Where.Translation);
    EXPECT_EQ(Point->GetActorRotation().Yaw, 180.f);
    EXPECT_TRUE(Point->IsActorTickEnabled());
}

class SoundNotifyGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Game.bStarted);
        FSoundSink::Get().Clear();
        Avatar = Game.Spawn<ATestAvatar>(LoggingAvatarClass());
        Notify = NewObject<UPlayerAnimNotify_PlaySound>();
        Notify->Sound = NewObject<USoundBase>(nullptr, nullptr, "Step");
    }
    void TearDown() override { FSoundSink::Get().Clear(); }
    int32 Played() const { return FSoundSink::Get().GetPlayed().Num(); }
    FAvatarGame Game;
    ATestAvatar* Avatar = nullptr;
    UPlayerAnimNotify_PlaySound* Notify = nullptr;
};

TEST_F(SoundNotifyGameTest, OnlyTheMeshComponentsOwnHiddenFlagSilencesIt)
{
    USkeletalMeshComponent* Mesh = Avatar->GetMesh();
    Mesh->SetHiddenInGame(true);
    Notify->Notify(Mesh, nullptr);
    EXPECT_EQ(Played(), 0);
    Mesh->SetHiddenInGame(false);
    Notify->Notify(Mesh, nullptr);
    EXPECT_EQ(Played(), 1);
    // First person hides the actor, not the mesh: the steps are still heard.
    Avatar->SetViewMode(EPlayerView::EFirstPerson);
    ASSERT_TRUE(Avatar->IsHidden());
    Notify->Notify(Mesh, nullptr);
    EXPECT_EQ(Played(), 2);
    EXPECT_EQ(FSoundSink::Get().GetPlayed()[1].Location, Mesh->GetComponentLocation());
    Notify->Notify(nullptr, nullptr);
    EXPECT_EQ(Played(), 2);
}

TEST(PlayerAnimNotify, KeepsItsBasesClassFlags)
{
    InitReflection();
    UClass* C = UPlayerAnimNotify_PlaySound::StaticClass();
    EXPECT_EQ(C->GetSuperClass(), UAnimNotify_PlaySound::StaticClass());
    EXPECT_TRUE(C->HasAnyClassFlags(CLASS_Const));
    EXPECT_TRUE(C->HasAnyClassFlags(CLASS_CollapseCategories));
}
