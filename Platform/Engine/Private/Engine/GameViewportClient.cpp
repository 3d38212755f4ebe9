/*
 * Keeps the list of widgets shown in the viewport and ticks them from back to front. Entries hold
 * their widget weakly, so a widget may die while listed; readers skip such entries, and removal
 * sweeps them out.
 */
#include "Engine/GameViewportClient.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(UGameViewportClient, EnginePackage)
void UGameViewportClient::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient); }

void UGameViewportClient::AddViewportWidget(UUserWidget* Widget, int32 ZOrder)
{
    if (!Widget || IsInViewport(Widget)) return;
    // The running number records the order of adding, which breaks ties between equal ZOrders.
    Widgets.Add(FViewportWidget{Widget, ZOrder, NextSequence++});
}

void UGameViewportClient::RemoveViewportWidget(UUserWidget* Widget)
{
    Widgets.erase(
        std::remove_if(Widgets.begin(), Widgets.end(),
                       [&](const FViewportWidget& W) { return !W.Widget.IsValid() || W.Widget.Get() == Widget; }),
        Widgets.end());
    // Focus must not stay on a widget that has left the viewport.
    if (FocusedWidget.Get() == Widget) FocusedWidget.Reset();
}

bool UGameViewportClient::IsInViewport(const UUserWidget* Widget) const { return GetZOrder(Widget) != INDEX_NONE; }

int32 UGameViewportClient::GetZOrder(const UUserWidget* Widget) const
{
    for (const FViewportWidget& W : Widgets)
        if (W.Widget.IsValid() && W.Widget.Get() == Widget) return W.ZOrder;
    return INDEX_NONE;
}

TArray<UUserWidget*> UGameViewportClient::GetViewportWidgets() const
{
    TArray<FViewportWidget> Sorted = Widgets;
    std::stable_sort(Sorted.begin(), Sorted.end(), [](const FViewportWidget& A, const FViewportWidget& B) {
        // Lowest ZOrder first, then oldest first: widgets added with 5, 0 and 5 come out as
        // second, first, third.
        return A.ZOrder != B.ZOrder ? A.ZOrder < B.ZOrder : A.Sequence < B.Sequence;
    });
    TArray<UUserWidget*> Out;
    for (const FViewportWidget& W : Sorted)
        if (UUserWidget* U = W.Widget.Get()) Out.Add(U);
    return Out;
}

void UGameViewportClient::TickWidgets(float DeltaSeconds)
{
    // A widget's tick may add or remove widgets: tick a snapshot, skipping those gone meanwhile.
    for (UUserWidget* W : GetViewportWidgets())
        if (IsValid(W) && IsInViewport(W)) W->NativeTick(FGeometry(), DeltaSeconds);
}
