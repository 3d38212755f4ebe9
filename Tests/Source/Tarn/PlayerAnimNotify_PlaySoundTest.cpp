// The avatars' play-sound notify: silenced only by the mesh's own hidden flag.
#include "AvatarTestSupport.h"

#include "Components/SkeletalMeshComponent.h"
#include "PlayerAnimNotify_PlaySound.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundSink.h"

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
