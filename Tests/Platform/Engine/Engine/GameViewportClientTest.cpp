// The game viewport: its widgets in z-order, their ticks and keyboard focus.
#include "EngineTestSupport.h"

#include "Engine/Engine.h"
#include "Engine/GameViewportClient.h"
#include "UMG/Widget.h"

// Puts counting widgets into the game viewport and runs engine frames to see which ones tick, in
// what order they are listed and when focus is lost. Ticks grows by one for each NativeTick, so
// after the first Loop.Tick a widget in the viewport stands at 1 and one never added at 0.
class UWorldTestWidget : public UUserWidget
{
    DECLARE_CLASS(UWorldTestWidget, UUserWidget)
public:
    void NativeTick(const FGeometry& G, float Dt) override
    {
        Super::NativeTick(G, Dt);
        ++Ticks;
    }
    int32 Ticks = 0;
};
IMPLEMENT_CLASS(UWorldTestWidget, "/Script/WorldTest")
void UWorldTestWidget::StaticRegisterNatives(FClassBuilder&) {}

TEST_F(WorldWidgetTest, ViewportKeepsZOrderTicksEveryWidgetAndIgnoresASecondAdd)
{
    auto* Low = CreateWidget<UWorldTestWidget>(World, UWorldTestWidget::StaticClass());
    auto* High = CreateWidget<UWorldTestWidget>(World, UWorldTestWidget::StaticClass());
    auto* Outside = CreateWidget<UWorldTestWidget>(World, UWorldTestWidget::StaticClass());
    // High goes in first and must still be listed second: the z-order decides, not the order of
    // adding.
    High->AddToViewport(10);
    Low->AddToViewport(0);
    Low->AddToViewport(50); // no-op: keeps its z-order
    EXPECT_EQ(GEngine->GameViewport->GetViewportWidgets(), (TArray<UUserWidget*>{Low, High}));
    EXPECT_EQ(GEngine->GameViewport->GetZOrder(Low), 0);
    Low->SetIsEnabled(false); // disabled widgets still tick
    Loop.Tick(0.1f);
    EXPECT_EQ(Low->Ticks, 1);
    EXPECT_EQ(High->Ticks, 1);
    EXPECT_EQ(Outside->Ticks, 0);

    High->SetKeyboardFocus();
    EXPECT_TRUE(High->HasKeyboardFocus());
    High->RemoveFromViewport();
    EXPECT_FALSE(High->IsInViewport());
    EXPECT_FALSE(High->HasKeyboardFocus());
    Loop.Tick(0.1f);
    EXPECT_EQ(High->Ticks, 1);
}
