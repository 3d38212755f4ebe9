// Worlds, actors and widgets as the engine runs them in a frame.
#include <gtest/gtest.h>

#include "Engine/Engine.h"
#include "Engine/LevelStreaming.h"
#include "GameFramework/Controller.h"
#include "Kismet/GameplayStatics.h"
#include "UMG/Widget.h"
#include "UObject/Content.h"
#include "UObject/Interface.h"

class UWorldTestInterface : public UInterface
{
    DECLARE_CLASS(UWorldTestInterface, UInterface)
};
IMPLEMENT_CLASS(UWorldTestInterface, "/Script/WorldTest")
void UWorldTestInterface::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Abstract | CLASS_Interface); }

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

namespace
{
class WorldWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FProjectConfig Config;
        Config.GameDefaultMap = "Test";
        ASSERT_TRUE(Loop.Init(Config));
        World = Loop.GetWorld();
    }
    void TearDown() override { Loop.Exit(); }
    FEngineLoop Loop;
    UWorld* World = nullptr;
};
} // namespace

TEST_F(WorldWidgetTest, ActorsTickWithTheirTimeDilation)
{
    auto* Normal = World->SpawnActor<AWorldTestTicker>();
    auto* Frozen = World->SpawnActor<AWorldTestTicker>();
    Frozen->CustomTimeDilation = 0.f;
    Frozen->Tags.Add("Pauseable");
    Loop.Tick(0.5f);
    EXPECT_EQ(Normal->Received, (TArray<float>{0.5f}));
    EXPECT_EQ(Frozen->Received, (TArray<float>{0.f}));

    TArray<AActor*> Found;
    UGameplayStatics::GetAllActorsOfClassWithTag(World, AActor::StaticClass(), "pauseable", Found);
    EXPECT_EQ(Found, (TArray<AActor*>{Frozen}));
    EXPECT_EQ(UGameplayStatics::GetPlayerController(World, 0), nullptr);
    auto* PC = World->SpawnActor<APlayerController>();
    EXPECT_EQ(UGameplayStatics::GetPlayerController(World, 0), PC);
    EXPECT_EQ(UGameplayStatics::GetPlayerController(World, 1), nullptr);
}

TEST_F(WorldWidgetTest, ViewportKeepsZOrderTicksEveryWidgetAndIgnoresASecondAdd)
{
    auto* Low = CreateWidget<UWorldTestWidget>(World, UWorldTestWidget::StaticClass());
    auto* High = CreateWidget<UWorldTestWidget>(World, UWorldTestWidget::StaticClass());
    auto* Outside = CreateWidget<UWorldTestWidget>(World, UWorldTestWidget::StaticClass());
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

TEST_F(WorldWidgetTest, WidgetQueriesByInterfaceStayInTheirWorld)
{
    FContentClass Def("WBP_WorldTestChat", UUserWidget::StaticClass());
    Def.Implements(UWorldTestInterface::StaticClass());
    UClass* Chat = Def.Register();
    ASSERT_NE(Chat, nullptr) << Def.Error();
    auto* A = CreateWidget<UUserWidget>(World, Chat);
    CreateWidget<UUserWidget>(World, UUserWidget::StaticClass());
    auto* B = CreateWidget<UUserWidget>(World, Chat);
    B->AddToViewport(0);
    TArray<UUserWidget*> Found;
    UWidgetBlueprintLibrary::GetAllWidgetsWithInterface(World, Found, UWorldTestInterface::StaticClass(), false);
    EXPECT_EQ(Found, (TArray<UUserWidget*>{A, B}));
    UWidgetBlueprintLibrary::GetAllWidgetsWithInterface(World, Found, UWorldTestInterface::StaticClass(), true);
    EXPECT_EQ(Found, (TArray<UUserWidget*>{B}));

    UGameplayStatics::OpenLevel(World, "Other");
    Loop.Tick(0.1f); // the old world's widgets go with it
    UWidgetBlueprintLibrary::GetAllWidgetsWithInterface(Loop.GetWorld(), Found, UWorldTestInterface::StaticClass(), false);
    EXPECT_TRUE(Found.empty());
    EXPECT_TRUE(GEngine->GameViewport->GetViewportWidgets().empty());
}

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
