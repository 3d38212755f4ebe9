/*
 * Registers the page class for Blueprints, applies a page's settings and runs its entry and exit
 * animations. ActivatePage has to come before Front, because it drops old tweens and sets the
 * starting scale and blend. Front, Back and Pop ask the content's event, and a negative answer
 * makes them queue tweens on PageScale and PageColorBlend. NativeTick advances those tweens and
 * then turns the two floats into the widget's scale and colour. Page stacking and the input switch
 * are passed on to the game mode and the player controller.
 */
#include "ZOLUserWidget.h"

#include <cmath>

#include "Engine/Engine.h"
#include "GameFramework/Controller.h"
#include "Kismet/GameplayStatics.h"
#include "Tarn.h"
#include "ZOLGameModeBase.h"
#include "ZOLPlayerInput.h"

IMPLEMENT_CLASS(UZOLUserWidget, TARN_PACKAGE)
void UZOLUserWidget::StaticRegisterNatives(FClassBuilder& B)
{
    constexpr uint64 Setting = CPF_EdEditable | CPF_BPReadOnly;
    constexpr uint32 Callable = FUNC_BlueprintCallable;
    // Content finds these by the quoted name, so a changed spelling, even of FromeScale, would
    // break its link to the member.
    B.Flags(CLASS_EditInlineNew | CLASS_DefaultToInstanced)
        .Property<&UZOLUserWidget::Enable>("Enable", Setting)
        .Property<&UZOLUserWidget::ShowVirtualJoystick>("ShowVirtualJoystick", Setting)
        .Property<&UZOLUserWidget::GamePause>("GamePause", Setting)
        .Property<&UZOLUserWidget::Mute>("Mute", Setting)
        .Property<&UZOLUserWidget::DisableWorldRendering>("DisableWorldRendering", Setting)
        .Property<&UZOLUserWidget::ScreenFade>("ScreenFade", Setting)
        .Property<&UZOLUserWidget::FromColorAndOpacity>("FromColorAndOpacity", Setting)
        .Property<&UZOLUserWidget::ToColorAndOpacity>("ToColorAndOpacity", Setting)
        .Property<&UZOLUserWidget::Delay>("Delay", Setting)
        .Property<&UZOLUserWidget::FromeScale>("FromeScale", Setting)
        .Property<&UZOLUserWidget::ToScale>("ToScale", Setting)
        .Property<&UZOLUserWidget::Duration>("Duration", Setting);
    B.Function<&UZOLUserWidget::BKey>("BKey", Callable)
        .Function<&UZOLUserWidget::CKey>("CKey", Callable)
        .Function<&UZOLUserWidget::EnterKey>("EnterKey", Callable)
        .Function<&UZOLUserWidget::EscKey>("EscKey", Callable)
        .Function<&UZOLUserWidget::JKey>("JKey", Callable)
        .Function<&UZOLUserWidget::OKey>("OKey", Callable)
        .Function<&UZOLUserWidget::SpaceKey>("SpaceKey", Callable)
        .Function<&UZOLUserWidget::TabKey>("TabKey", Callable)
        .Function<&UZOLUserWidget::VKey>("VKey", Callable)
        .Function<&UZOLUserWidget::ZKey>("ZKey", Callable)
        .Function<&UZOLUserWidget::Num>("Num", Callable, {"Key"})
        .Function<&UZOLUserWidget::Front>("Front", Callable)
        .Function<&UZOLUserWidget::Back>("Back", Callable)
        .Function<&UZOLUserWidget::Pop>("Pop", Callable)
        .Function<&UZOLUserWidget::SetGamePause>("SetGamePause", Callable, {"bPause"})
        .Function<&UZOLUserWidget::SetVirtualJoystickVisible>("SetVirtualJoystickVisible", Callable, {"bVisible"})
        .Function<&UZOLUserWidget::PushWidget>("PushWidget", Callable, {"UserWidget", "TopMost"})
        .Function<&UZOLUserWidget::PopWidget>("PopWidget", Callable)
        .Function<&UZOLUserWidget::SetInputEnable>("SetInputEnable", Callable, {"bEnable"})
        .Function<&UZOLUserWidget::SetDisableWorldRendering>("SetDisableWorldRendering", Callable, {"bDisable"})
        .Function<&UZOLUserWidget::SetMute>("SetMute", Callable, {"bMute"});
    B.Event(EvBack)
        .Event(EvFront)
        .Event(EvPop)
        .Event(EvBKey)
        .Event(EvCKey)
        .Event(EvEnterKey)
        .Event(EvEscKey)
        .Event(EvJKey)
        .Event(EvOKey)
        .Event(EvSpaceKey)
        .Event(EvTabKey)
        .Event(EvVKey)
        .Event(EvZKey)
        .Event(EvNum);
}

// ---------------------------------------------------------------------------------------------

float EaseOutBack(float T)
{
    // Starts at 0 and ends at exactly 1, but overshoots on the way: T = 0.5 gives U = -0.5 and a
    // result of about 1.088.
    const float U = T - 1.f;
    return U * U * (U * 2.70158f + 1.70158f) + 1.f;
}

bool FTween::Advance(float DeltaTime)
{
    // Time beyond the delay counts at once: with Delay 0.1, Duration 0.2 and Elapsed 0.2, T is
    // already 0.5.
    Elapsed += DeltaTime;
    if (Elapsed < Delay) return false;
    // A zero, negative or non-number duration completes at once instead of running away.
    float T = Duration > 0.f ? (Elapsed - Delay) / Duration : 1.f;
    // Written as a negation so that a NaN also becomes 1 and the tween ends.
    if (!(T <= 1.f)) T = 1.f;
    const float E = Easing ? Easing(T) : T;
    if (!Started)
    {
        // Start values are read only when the delay is over, so the motion begins from whatever
        // the target holds then.
        Started = true;
        for (FTweenTrack& Track : Tracks) Track.Start = *Track.Target;
    }
    for (FTweenTrack& Track : Tracks) *Track.Target = Track.Start + (Track.End - Track.Start) * E;
    return T >= 1.f;
}

// Options may come in any order; a repeated delay or easing replaces the earlier one, while tracks
// add up. Targets are kept as raw pointers and must outlive the tween; the pages here pass their
// own members.
void AddTween(TArray<FTween>& List, float Duration, std::initializer_list<FTweenOption> Options)
{
    FTween Tween;
    Tween.Duration = Duration;
    for (const FTweenOption& O : Options)
    {
        switch (O.Kind)
        {
        case FTweenOption::EKind::Delay: Tween.Delay = O.Value; break;
        case FTweenOption::EKind::Easing: Tween.Easing = O.Easing; break;
        case FTweenOption::EKind::Track: Tween.Tracks.Add(FTweenTrack{O.Target, O.Value, 0.f}); break;
        }
    }
    List.Add(std::move(Tween));
}

void UpdateTweens(TArray<FTween>& List, float DeltaTime)
{
    for (int32 I = 0; I < List.Num();)
    {
        // Removal shifts the next tween into slot I, so the index advances only when nothing was
        // removed.
        if (List[I].Advance(DeltaTime)) List.RemoveAt(I);
        else ++I;
    }
}

// ---------------------------------------------------------------------------------------------

UZOLUserWidget::UZOLUserWidget()
{
    bIsFocusable = true;
    bIsEnabled = true;
}

// The event's answer picks the case: about 0 means no animation, a positive value is returned as
// it is and nothing is queued, and a negative one, say -1, runs the built-in tweens.
float UZOLUserWidget::Front()
{
    const float D = EvFront(this);
    if (std::fabs(D) <= 1e-8f) return 0.f;
    if (D > 0.f) return D;
    // Only the blend is reset here; the scale starts from its current value, which ActivatePage
    // set to FromeScale.
    PageColorBlend = 0.f;
    const FTweenEasing Ease = &EaseOutBack;
    AddTween(
        Tweens, Duration,
        {FTweenOption::WithDelay(Delay), FTweenOption::WithEasing(Ease), FTweenOption::WithTrack(&PageScale, ToScale)});
    AddTween(Tweens, Duration,
             {FTweenOption::WithDelay(Delay), FTweenOption::WithEasing(Ease),
              FTweenOption::WithTrack(&PageColorBlend, 1.f)});
    return Duration;
}

// Mirrors Front for Back and Pop, which differ only in the event asked. The tweens run back to
// FromeScale and blend 0, without the page's Delay.
float UZOLUserWidget::RunExit(const FTransitionEvent& Event)
{
    const float D = Event(this);
    if (std::fabs(D) <= 1e-8f) return 0.f;
    if (D > 0.f) return D;
    PageColorBlend = 1.f;
    const FTweenEasing Ease = &EaseOutBack;
    AddTween(Tweens, Duration, {FTweenOption::WithEasing(Ease), FTweenOption::WithTrack(&PageScale, FromeScale)});
    AddTween(Tweens, Duration, {FTweenOption::WithEasing(Ease), FTweenOption::WithTrack(&PageColorBlend, 0.f)});
    return Duration;
}

float UZOLUserWidget::Back() { return RunExit(EvBack); }
float UZOLUserWidget::Pop() { return RunExit(EvPop); }

void UZOLUserWidget::ApplyLook()
{
    // Blend 0 is the From colour and 1 the To colour; the easing's overshoot can carry the blend
    // outside that range.
    SetColorAndOpacity(FLinearColor::LerpUsingHSV(FromColorAndOpacity, ToColorAndOpacity, PageColorBlend));
    SetRenderScale(FVector2D(PageScale, PageScale));
}

void UZOLUserWidget::NativeTick(const FGeometry& MyGeometry, float InDeltaTime)
{
    Super::NativeTick(MyGeometry, InDeltaTime);
    // Tweens move before the look is applied, so the widget shows this frame's values.
    UpdateTweens(Tweens, InDeltaTime);
    ApplyLook();
}

void UZOLUserWidget::ActivatePage()
{
    // Leftover tweens must go first, or they would overwrite the values reset below.
    Tweens.Empty();
    PageScale = FromeScale;
    PageColorBlend = 0.f;
    ApplyLook();
    SetIsEnabled(Enable);
    // The same setting decides both avatar input and the touch joystick, since the switch drives
    // the two together.
    SetPlayerInputEnable(this, ShowVirtualJoystick);
    SetGamePause(GamePause);
    if (GetWorld() && GEngine && GEngine->GameViewport)
        GEngine->GameViewport->bDisableWorldRendering = DisableWorldRendering;
}

// Pause, joystick and world rendering stay as they are.
void UZOLUserWidget::DeactivatePage() { SetIsEnabled(false); }

void UZOLUserWidget::SetGamePause(bool bPause)
{
    TArray<AActor*> Pauseable;
    UGameplayStatics::GetAllActorsOfClassWithTag(this, AActor::StaticClass(), "Pauseable", Pauseable);
    // Freezes only actors that carry the tag at the time of the call; resuming writes 1, whatever
    // dilation they had before.
    for (AActor* A : Pauseable) A->CustomTimeDilation = bPause ? 0.f : 1.f;
}

void UZOLUserWidget::SetVirtualJoystickVisible(bool bVisible)
{
    // Changes the joystick alone and leaves the stored input switch untouched, unlike
    // SetInputEnable.
    if (APlayerController* PC = UGameplayStatics::GetPlayerController(this, 0))
        PC->SetVirtualJoystickVisibility(bVisible);
}

void UZOLUserWidget::SetDisableWorldRendering(bool bDisable)
{
    if (GetWorld() && GEngine && GEngine->GameViewport) GEngine->GameViewport->bDisableWorldRendering = bDisable;
}

void UZOLUserWidget::PushWidget(UZOLUserWidget* UserWidget, bool TopMost)
{
    // Does nothing when the current game mode is not an AZOLGameModeBase.
    if (auto* Mode = Cast<AZOLGameModeBase>(UGameplayStatics::GetGameMode(this))) Mode->PushWidget(UserWidget, TopMost);
}

void UZOLUserWidget::PopWidget()
{
    if (auto* Mode = Cast<AZOLGameModeBase>(UGameplayStatics::GetGameMode(this))) Mode->PopWidget(1);
}

void UZOLUserWidget::SetInputEnable(bool bEnable) { SetPlayerInputEnable(this, bEnable); }
