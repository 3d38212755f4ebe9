// Worlds and their actors as the engine runs them in a frame.
#include "EngineTestSupport.h"

#include "Engine/Engine.h"
#include "GameFramework/Controller.h"
#include "Kismet/GameplayStatics.h"

// Records the time step each actor is ticked with, to show that a frame's time is scaled per
// actor, then looks actors up by tag and by player index. The ticker opts in to ticking in its
// constructor.
class AWorldTestTicker : public AActor
{
    DECLARE_CLASS(AWorldTestTicker, AActor)
public:
    AWorldTestTicker() { PrimaryActorTick.bCanEverTick = true; }
    void Tick(float DeltaSeconds) override { Received.Add(DeltaSeconds); }
    TArray<float> Received;
};
IMPLEMENT_CLASS(AWorldTestTicker, "/Script/WorldTest")
void AWorldTestTicker::StaticRegisterNatives(FClassBuilder&) {}

TEST_F(WorldWidgetTest, ActorsTickWithTheirTimeDilation)
{
    auto* Normal = World->SpawnActor<AWorldTestTicker>();
    auto* Frozen = World->SpawnActor<AWorldTestTicker>();
    Frozen->CustomTimeDilation = 0.f;
    Frozen->Tags.Add("Pauseable");
    Loop.Tick(0.5f);
    EXPECT_EQ(Normal->Received, (TArray<float>{0.5f}));
    // 0.5 s times a dilation of 0 gives 0: the frozen actor is still ticked once, with no time
    // passing for it.
    EXPECT_EQ(Frozen->Received, (TArray<float>{0.f}));

    TArray<AActor*> Found;
    UGameplayStatics::GetAllActorsOfClassWithTag(World, AActor::StaticClass(), "pauseable", Found);
    EXPECT_EQ(Found, (TArray<AActor*>{Frozen}));
    EXPECT_EQ(UGameplayStatics::GetPlayerController(World, 0), nullptr);
    auto* PC = World->SpawnActor<APlayerController>();
    EXPECT_EQ(UGameplayStatics::GetPlayerController(World, 0), PC);
    EXPECT_EQ(UGameplayStatics::GetPlayerController(World, 1), nullptr);
}
