#pragma once

#include "UMG/Widget.h"

// Nothing is drawn here: the client records what it would draw so tests can read it back.
class UGameViewportClient : public UObject
{
    DECLARE_CLASS(UGameViewportClient, UObject)
public:
    virtual void PostRender() { ++RenderedFrames; }
    // The world-drawing switch.
    bool bDisableWorldRendering = false;
    int32 RenderedFrames = 0;

    struct FViewportWidget
    {
        TWeakObjectPtr<UUserWidget> Widget;
        int32 ZOrder = 0;
        uint64 Sequence = 0;
    };
    // Adding a widget twice changes nothing.
    void AddViewportWidget(UUserWidget* Widget, int32 ZOrder);
    void RemoveViewportWidget(UUserWidget* Widget);
    bool IsInViewport(const UUserWidget* Widget) const;
    int32 GetZOrder(const UUserWidget* Widget) const; // INDEX_NONE when not in the viewport
    // Live viewport widgets, lowest z-order first, then in the order they were added.
    TArray<UUserWidget*> GetViewportWidgets() const;
    // Ticks every widget in the viewport, disabled ones included.
    void TickWidgets(float DeltaSeconds);

    UUserWidget* GetKeyboardFocus() const { return FocusedWidget.Get(); }
    void SetKeyboardFocus(UUserWidget* Widget) { FocusedWidget = Widget; }

private:
    TArray<FViewportWidget> Widgets;
    TWeakObjectPtr<UUserWidget> FocusedWidget;
    uint64 NextSequence = 0;
};
