// The play-sound notify and the recording sound sink.
#include <gtest/gtest.h>

#include "Animation/AnimNotify_PlaySound.h"
#include "Components/SkeletalMeshComponent.h"
#include "Engine/Engine.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundSink.h"

namespace
{
// Calls the notify directly on a spawned actor's mesh and reads back what FSoundSink recorded.
// SetUp builds the world, the actor and a notify with recognisable volume and pitch; the tests
// then change its settings between calls to Notify. The sink is one shared object, so its record
// is emptied before and after each test.
class ASoundTestActor : public AActor
{
    DECLARE_CLASS(ASoundTestActor, AActor)
public:
    ASoundTestActor()
    {
        Mesh = CreateComponent<USkeletalMeshComponent>("Mesh");
        // As the root, the mesh stands where the actor is spawned, which gives the sound its
        // expected location of (5, 6, 7).
        SetRootComponent(Mesh);
    }
    USkeletalMeshComponent* Mesh = nullptr;
};
} // namespace

IMPLEMENT_CLASS(ASoundTestActor, "/Script/EngineWorldTest")
void ASoundTestActor::StaticRegisterNatives(FClassBuilder&) {}

class SoundNotifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitReflection();
        FSoundSink::Get().Clear();
        World = NewObject<UWorld>(nullptr, nullptr, "SoundWorld");
        World->InitWorld("SoundWorld", nullptr);
        Actor = World->SpawnActor<ASoundTestActor>(nullptr, FTransform(FVector(5.f, 6.f, 7.f)));
        Notify = NewObject<UAnimNotify_PlaySound>();
        Notify->Sound = NewObject<USoundBase>(nullptr, nullptr, "Footstep");
        Notify->VolumeMultiplier = 0.5f;
        Notify->PitchMultiplier = 1.25f;
    }
    void TearDown() override
    {
        FSoundSink::Get().Clear();
        // Destroys the world, actor and notify along with every other object, so the fixture's
        // pointers must not be used after it.
        FUObjectArray::Get().DestroyAll();
    }
    UWorld* World = nullptr;
    ASoundTestActor* Actor = nullptr;
    UAnimNotify_PlaySound* Notify = nullptr;
};

TEST_F(SoundNotifyTest, PlaysAtTheMeshOrFollowingIt)
{
    Notify->Notify(Actor->Mesh, nullptr);
    Notify->bFollow = true;
    Notify->AttachName = "foot_l";
    Notify->Notify(Actor->Mesh, nullptr);
    const TArray<FPlayedSound>& Played = FSoundSink::Get().GetPlayed();
    ASSERT_EQ(Played.Num(), 2);
    EXPECT_EQ(Played[0].SoundName, "Footstep");
    EXPECT_EQ(Played[0].WorldName, "SoundWorld");
    EXPECT_EQ(Played[0].Location, FVector(5.f, 6.f, 7.f));
    EXPECT_EQ(Played[0].VolumeMultiplier, 0.5f);
    EXPECT_EQ(Played[0].PitchMultiplier, 1.25f);
    EXPECT_EQ(Played[0].AttachedTo.Get(), nullptr);
    EXPECT_EQ(Played[1].AttachedTo.Get(), Actor->Mesh);
    EXPECT_EQ(Played[1].AttachPointName, FName("foot_l"));
}

TEST_F(SoundNotifyTest, NothingPlaysWithoutSoundMeshOrWorldOrForALoop)
{
    Notify->Notify(nullptr, nullptr);
    auto* Loose = NewObject<USkeletalMeshComponent>(); // in no world
    Notify->Notify(Loose, nullptr);
    // The mesh used next is one that plays in the other test, so the loop is the only reason left
    // for silence.
    Notify->Sound->bLooping = true;
    Notify->Notify(Actor->Mesh, nullptr);
    Notify->Sound = nullptr;
    Notify->Notify(Actor->Mesh, nullptr);
    EXPECT_TRUE(FSoundSink::Get().GetPlayed().empty());
}
