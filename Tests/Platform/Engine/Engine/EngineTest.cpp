// The engine loop: a travel asked for in a frame happens at its end, the last one winning.
#include "EngineTestSupport.h"

#include "Engine/LevelStreaming.h"
#include "Kismet/GameplayStatics.h"

TEST_F(WorldWidgetTest, TheLastTravelOfAFrameWins)
{
    UGameplayStatics::OpenLevel(World, "First");
    UGameplayStatics::OpenLevel(World, "Second");
    TWeakObjectPtr<UWorld> Old(World);
    Loop.Tick(0.1f);
    EXPECT_EQ(Loop.GetWorld()->GetMapName(), "Second");
    EXPECT_FALSE(Old.IsValid());
    ULevelStreaming* L = Loop.GetWorld()->AddStreamingLevel("Sub");
    L->bVisible = true;
    EXPECT_FALSE(L->IsLevelVisible()); // visible only once loaded
}
