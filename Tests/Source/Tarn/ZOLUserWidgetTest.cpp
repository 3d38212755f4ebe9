// Pages: tween timing and the curve, the HSV blend, and what activating a page applies.
#include "PageTestSupport.h"

#include "GameFramework/Controller.h"
#include "Kismet/GameplayStatics.h"

namespace
{
class UserWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitReflection();
        ASSERT_TRUE(Game.Start(PageTestConfig()));
        Mode = Cast<AZOLGameModeBase>(Game.Loop.GetWorld()->GetAuthGameMode());
        EventLog().Empty();
    }
    UTestLoggingPage* Page(const char* Name) { return NewPage(Game.Loop.GetWorld(), Name); }
    FTempDirectory Saves;
    FTestGame Game{Saves.Path};
    AZOLGameModeBase* Mode = nullptr;
};
} // namespace

TEST(EaseOutBack, EndsOvershootsAndSettles)
{
    EXPECT_FLOAT_EQ(EaseOutBack(0.f), 0.f);
    EXPECT_FLOAT_EQ(EaseOutBack(1.f), 1.f);
    EXPECT_NEAR(EaseOutBack(0.5f), 1.0877f, 1e-4f);
    float Peak = 0.f, PeakAt = 0.f;
    for (int I = 0; I <= 1000; ++I)
    {
        float T = I / 1000.f, V = EaseOutBack(T);
        if (V > Peak) Peak = V, PeakAt = T;
    }
    EXPECT_NEAR(Peak, 1.100f, 1e-3f);
    EXPECT_NEAR(PeakAt, 0.58f, 0.01f);
}

TEST(Tweens, DelayDurationAndCompletion)
{
    float Value = 3.f;
    TArray<FTween> List;
    AddTween(List, 0.2f, {FTweenOption::WithDelay(0.5f), FTweenOption::WithTrack(&Value, 5.f)});
    EXPECT_FALSE(List[0].Advance(0.4f));
    Value = 4.f;                         // the start is read when the delay has passed, not when the tween is added
    EXPECT_FALSE(List[0].Advance(0.2f)); // 0.1 s into 0.2 s, linear without an easing
    EXPECT_NEAR(Value, 4.5f, 1e-5f);
    EXPECT_TRUE(List[0].Advance(0.5f));
    EXPECT_FLOAT_EQ(Value, 5.f);

    // Zero, negative and non-number durations complete at their first advance after the delay.
    for (float Duration : {0.f, -1.f, std::nanf("")})
    {
        float V = 0.f;
        TArray<FTween> L;
        AddTween(L, Duration, {FTweenOption::WithDelay(0.1f), FTweenOption::WithTrack(&V, 7.f)});
        UpdateTweens(L, 0.05f);
        EXPECT_EQ(L.Num(), 1);
        UpdateTweens(L, 0.05f);
        EXPECT_TRUE(L.empty());
        EXPECT_FLOAT_EQ(V, 7.f);
    }

    // While tweens overlap on one target, the one added last decides; it starts from what the
    // first wrote in the same pass.
    float Shared = 0.f;
    TArray<FTween> Two;
    AddTween(Two, 1.f, {FTweenOption::WithTrack(&Shared, 10.f)});
    AddTween(Two, 1.f, {FTweenOption::WithTrack(&Shared, -10.f)});
    UpdateTweens(Two, 0.5f);
    EXPECT_FLOAT_EQ(Shared, -2.5f);
    UpdateTweens(Two, 0.5f);
    EXPECT_FLOAT_EQ(Shared, -10.f);
    EXPECT_TRUE(Two.empty());
}

TEST(LerpUsingHSV, TakesTheShorterArcAndBlendsAlphaLinearly)
{
    FLinearColor Mid = FLinearColor::LerpUsingHSV(FLinearColor(1, 0, 0, 1), FLinearColor(0, 0, 1, 0), 0.5f);
    EXPECT_NEAR(Mid.R, 1.f, 1e-5f); // red to blue passes magenta, not green
    EXPECT_NEAR(Mid.G, 0.f, 1e-5f);
    EXPECT_NEAR(Mid.B, 1.f, 1e-5f);
    EXPECT_NEAR(Mid.A, 0.5f, 1e-5f);
    FLinearColor White = FLinearColor::LerpUsingHSV(FLinearColor(1, 1, 1, 1), FLinearColor(1, 1, 1, 1), 0.3f);
    EXPECT_EQ(White, FLinearColor(1, 1, 1, 1));
}

TEST_F(UserWidgetTest, FrontAnimatesAfterItsDelayOvershootsAndSettles)
{
    UTestLoggingPage* P = Page("P");
    P->FrontResult = -1.f;
    P->Delay = 0.5f;
    P->Duration = 0.2f;
    P->FromeScale = 1.f;
    P->ToScale = 2.f;
    EXPECT_FLOAT_EQ(P->Front(), 0.2f); // the delay is not included
    P->Tweens.Empty();
    Mode->PushWidget(P, false);
    EXPECT_EQ(P->Tweens.Num(), 2);

    float Peak = 0.f, PeakAt = 0.f, Time = 0.f;
    const float Step = 0.002f;
    while (Time < 0.8f)
    {
        Game.Step(1, Step);
        Time += Step;
        if (Time < 0.499f)
        {
            ASSERT_FLOAT_EQ(P->PageScale, 1.f) << Time;
        }
        if (P->PageScale > Peak) Peak = P->PageScale, PeakAt = Time;
    }
    EXPECT_NEAR(Peak, 2.1f, 0.01f);
    EXPECT_NEAR(PeakAt, 0.616f, 0.01f);
    EXPECT_FLOAT_EQ(P->PageScale, 2.f);
    EXPECT_FLOAT_EQ(P->PageColorBlend, 1.f);
    EXPECT_TRUE(P->Tweens.empty());
    EXPECT_EQ(P->GetRenderScale(), FVector2D(2.f, 2.f));
}

TEST_F(UserWidgetTest, TheEventDecidesWhoAnimates)
{
    UTestLoggingPage* P = Page("P");
    P->BackResult = 2.5f;
    EXPECT_FLOAT_EQ(P->Back(), 2.5f);
    EXPECT_TRUE(P->Tweens.empty());
    P->PopResult = 5e-9f;
    EXPECT_EQ(P->Pop(), 0.f);
    P->FrontResult = 0.f;
    EXPECT_EQ(P->Front(), 0.f);
    EXPECT_TRUE(P->Tweens.empty());

    // A page whose content implements nothing: no animation, the From look stays.
    auto* Plain = NewObject<UZOLUserWidget>(Game.Loop.GetWorld());
    Plain->FromColorAndOpacity = FLinearColor(1, 0, 0, 1);
    Plain->FromeScale = 0.5f;
    Mode->PushWidget(Plain, false);
    Game.Step(3);
    EXPECT_EQ(Plain->GetColorAndOpacity(), FLinearColor(1, 0, 0, 1));
    EXPECT_EQ(Plain->GetRenderScale(), FVector2D(0.5f, 0.5f));
    EXPECT_FALSE(Plain->EscKey());

    // Back twice with a negative result: four tweens; activation drops them all.
    P->BackResult = -1.f;
    P->Back();
    P->Back();
    EXPECT_EQ(P->Tweens.Num(), 4);
    EXPECT_FLOAT_EQ(P->PageColorBlend, 1.f);
    P->ActivatePage();
    EXPECT_TRUE(P->Tweens.empty());
    EXPECT_FLOAT_EQ(P->PageScale, P->FromeScale);
    EXPECT_FLOAT_EQ(P->PageColorBlend, 0.f);
}

TEST_F(UserWidgetTest, ACoveredPageStaysDisabledAndKeepsTickingItsExit)
{
    UTestLoggingPage* A = Page("A");
    A->BackResult = -1.f;
    A->Duration = 0.1f;
    A->ToScale = 1.f;
    A->FromeScale = 0.5f;
    A->Enable = true;
    Mode->PushWidget(A, false);
    EXPECT_TRUE(A->GetIsEnabled());
    A->PageScale = 1.f;
    Mode->PushWidget(Page("B"), false);
    EXPECT_FALSE(A->GetIsEnabled());
    Game.Step(20, 0.01f);
    EXPECT_FLOAT_EQ(A->PageScale, 0.5f);
    EXPECT_TRUE(A->Tweens.empty());
}

TEST_F(UserWidgetTest, ActivationAppliesPauseAndWorldDrawing)
{
    UWorld* World = Game.Loop.GetWorld();
    AActor* Tagged = World->SpawnActor<AActor>();
    Tagged->Tags.Add("Pauseable");
    AActor* Untagged = World->SpawnActor<AActor>();

    UTestLoggingPage* Pausing = Page("Pausing");
    Pausing->GamePause = true;
    Pausing->DisableWorldRendering = true;
    Mode->PushWidget(Pausing, false);
    EXPECT_EQ(Tagged->CustomTimeDilation, 0.f);
    EXPECT_EQ(Untagged->CustomTimeDilation, 1.f);
    EXPECT_TRUE(GEngine->GameViewport->bDisableWorldRendering);

    UTestLoggingPage* Running = Page("Running");
    Mode->PushWidget(Running, false);
    EXPECT_EQ(Tagged->CustomTimeDilation, 1.f);
    EXPECT_FALSE(GEngine->GameViewport->bDisableWorldRendering);

    Running->SetGamePause(true);
    EXPECT_EQ(Tagged->CustomTimeDilation, 0.f);
    EXPECT_FALSE(Running->GamePause); // the setting itself is not changed
    Running->SetDisableWorldRendering(true);
    EXPECT_TRUE(GEngine->GameViewport->bDisableWorldRendering);
    Pausing->SetMute(true);
    EXPECT_FALSE(Pausing->Mute);
}

TEST_F(UserWidgetTest, PageLinksReachTheGameModeAndThePlayerController)
{
    UTestLoggingPage* A = Page("A");
    UTestLoggingPage* B = Page("B");
    A->PushWidget(B, true);
    EXPECT_EQ(Mode->GetTopWidget(), B);
    A->PopWidget(); // pops the top page, not the caller
    EXPECT_EQ(Mode->GetDepth(), 0);

    A->SetVirtualJoystickVisible(true); // no player controller: nothing happens
    auto* PC = Game.Loop.GetWorld()->SpawnActor<APlayerController>();
    A->SetVirtualJoystickVisible(true);
    EXPECT_TRUE(PC->IsVirtualJoystickVisible());

    // In a world whose game mode is not the game's, the links do nothing.
    UGameplayStatics::OpenLevel(Mode, "Plain");
    Game.Step();
    UTestLoggingPage* C = Page("C");
    C->PushWidget(Page("D"), false);
    C->PopWidget();
    EXPECT_TRUE(GEngine->GameViewport->GetViewportWidgets().empty());
}
