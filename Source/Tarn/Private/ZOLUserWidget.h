// The base of every page of the game's user interface: per-page settings applied when the
// page becomes the top page, key functions that ask the content, and entry and exit
// animations run by the page's own small tweens.
#pragma once

#include "UMG/Widget.h"
#include "UObject/BlueprintEvent.h"
#include "ZOLDefinedStruct.h"
#include "ZOLDelegates.h"

// One animated float of a page.
struct FTweenTrack
{
    float* Target = nullptr;
    float End = 0.f;
    float Start = 0.f;
};

using FTweenEasing = float (*)(float);

// One running animation: waits Delay seconds, then moves its tracks over Duration seconds.
struct FTween
{
    float Duration = 0.f;
    float Delay = 0.f;
    FTweenEasing Easing = nullptr;
    float Elapsed = 0.f;
    bool Started = false;
    TArray<FTweenTrack> Tracks;

    // True once the tween has written its end values.
    bool Advance(float DeltaTime);
};

// The options of AddTween; the list's end closes it.
struct FTweenOption
{
    enum class EKind : uint8
    {
        Delay,
        Easing,
        Track
    } Kind;
    float Value = 0.f;
    FTweenEasing Easing = nullptr;
    float* Target = nullptr;

    static FTweenOption WithDelay(float Seconds) { return {EKind::Delay, Seconds, nullptr, nullptr}; }
    static FTweenOption WithEasing(FTweenEasing E) { return {EKind::Easing, 0.f, E, nullptr}; }
    static FTweenOption WithTrack(float* Target, float End) { return {EKind::Track, End, nullptr, Target}; }
};

void AddTween(TArray<FTween>& List, float Duration, std::initializer_list<FTweenOption> Options);
void UpdateTweens(TArray<FTween>& List, float DeltaTime);
float EaseOutBack(float T);

class UZOLUserWidget : public UUserWidget
{
    DECLARE_CLASS(UZOLUserWidget, UUserWidget)
public:
    UZOLUserWidget();

    bool Enable = false;
    bool ShowVirtualJoystick = false;
    bool GamePause = false;
    bool Mute = false;
    bool DisableWorldRendering = false;
    FScreenFadeEffect ScreenFade;
    FLinearColor FromColorAndOpacity = FLinearColor(1.f, 1.f, 1.f, 1.f);
    FLinearColor ToColorAndOpacity = FLinearColor(1.f, 1.f, 1.f, 1.f);
    float Delay = 0.f;
    float FromeScale = 1.f;
    float ToScale = 1.f;
    float Duration = 0.01f;

    TArray<FTween> Tweens;
    float PageColorBlend = 0.f;
    float PageScale = 1.f;
    FNotifyGameViewportChanged OnNotifyGameViewportChanged;

    // The page's events, each declared once.
    using FTransitionEvent = TBlueprintEvent<float()>;
    using FKeyEvent = TBlueprintEvent<bool()>;
    static constexpr FTransitionEvent EvBack{"BP_Back", FUNC_None};
    static constexpr FTransitionEvent EvFront{"BP_Front", FUNC_None};
    static constexpr FTransitionEvent EvPop{"BP_Pop", FUNC_None};
    static constexpr FKeyEvent EvBKey{"BP_BKey", FUNC_None};
    static constexpr FKeyEvent EvCKey{"BP_CKey", FUNC_None};
    static constexpr FKeyEvent EvEnterKey{"BP_EnterKey", FUNC_None};
    static constexpr FKeyEvent EvEscKey{"BP_EscKey", FUNC_None};
    static constexpr FKeyEvent EvJKey{"BP_JKey", FUNC_None};
    static constexpr FKeyEvent EvOKey{"BP_OKey", FUNC_None};
    static constexpr FKeyEvent EvSpaceKey{"BP_SpaceKey", FUNC_None};
    static constexpr FKeyEvent EvTabKey{"BP_TabKey", FUNC_None};
    static constexpr FKeyEvent EvVKey{"BP_VKey", FUNC_None};
    static constexpr FKeyEvent EvZKey{"BP_ZKey", FUNC_None};
    static constexpr TBlueprintEvent<bool(int32)> EvNum{"BP_Num", FUNC_None, "Key"};

    bool BKey() { return EvBKey(this); }
    bool CKey() { return EvCKey(this); }
    bool EnterKey() { return EvEnterKey(this); }
    bool EscKey() { return EvEscKey(this); }
    bool JKey() { return EvJKey(this); }
    bool OKey() { return EvOKey(this); }
    bool SpaceKey() { return EvSpaceKey(this); }
    bool TabKey() { return EvTabKey(this); }
    bool VKey() { return EvVKey(this); }
    bool ZKey() { return EvZKey(this); }
    bool Num(int32 Key) { return EvNum(this, Key); }

    float Front();
    float Back();
    float Pop();

    void SetGamePause(bool bPause);
    void SetVirtualJoystickVisible(bool bVisible);
    void SetDisableWorldRendering(bool bDisable);
    void SetMute(bool bMute) { (void)bMute; }

    // Links to the game mode's page stack and the player's input switch.
    void PushWidget(UZOLUserWidget* UserWidget, bool TopMost);
    void PopWidget();
    void SetInputEnable(bool bEnable);

    void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override;

    // Called by the game mode when the page becomes the top page, before Front.
    virtual void ActivatePage();
    // Called by the game mode on the top page when another is pushed over it, before Back.
    virtual void DeactivatePage();

private:
    float RunExit(const FTransitionEvent& Event);
    void ApplyLook();
};
