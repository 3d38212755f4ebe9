// Widgets: nothing is drawn; colour, scale, enabled state, focus and the viewport's z-order are
// stored so tests can read them back. Widgets in the viewport tick every frame.
#pragma once

#include "Core/MathTypes.h"
#include "Slate/SWidget.h"
#include "UObject/BlueprintEvent.h"
#include "UObject/Object.h"

class APlayerController;

struct FGeometry
{
    GENERATED_STRUCT_BODY()
    FVector2D Size;
};

class UWidget : public UObject
{
    DECLARE_CLASS(UWidget, UObject)
public:
    bool bIsEnabled = true;
    // Exposed as a variable of the widget Blueprint that contains it.
    bool bIsVariable = false;

    void SetIsEnabled(bool bInIsEnabled) { bIsEnabled = bInIsEnabled; }
    bool GetIsEnabled() const { return bIsEnabled; }
    void SetRenderScale(FVector2D Scale) { RenderScale = Scale; }
    FVector2D GetRenderScale() const { return RenderScale; }

    // The Slate widget, built when there is none (RebuildWidget, then SynchronizeProperties),
    // as the engine does when the widget is shown. Whoever shows it holds it; the widget itself
    // only remembers it.
    TSharedPtr<SWidget> TakeWidget();
    // Applies the widget's properties to its Slate widget.
    virtual void SynchronizeProperties() {}
    // Lets go of the Slate widget.
    virtual void ReleaseSlateResources(bool bReleaseChildren);

protected:
    virtual TSharedPtr<SWidget> RebuildWidget();

private:
    FVector2D RenderScale = FVector2D(1.f, 1.f);
    TWeakPtr<SWidget> MyWidget;
};

class UUserWidget : public UWidget
{
    DECLARE_CLASS(UUserWidget, UWidget)
public:
    static constexpr TBlueprintEvent<void(const FGeometry&, float)> EvTick{"Tick", FUNC_None, "MyGeometry",
                                                                           "InDeltaTime"};
    bool bIsFocusable = false;
    FLinearColor ColorAndOpacity = FLinearColor::White;

    void SetColorAndOpacity(FLinearColor Color) { ColorAndOpacity = Color; }
    FLinearColor GetColorAndOpacity() const { return ColorAndOpacity; }

    // Adding a widget already in the viewport changes nothing.
    void AddToViewport(int32 ZOrder = 0);
    void RemoveFromViewport();
    bool IsInViewport() const;
    void SetKeyboardFocus();
    bool HasKeyboardFocus() const;

    // The engine's tick of a widget in the viewport: raises the Blueprint "Tick" event.
    virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime);
};

// Creates a widget of Class in the world of its owner (a world or any object in one).
template <typename T = UUserWidget>
T* CreateWidget(UObject* Owner, UClass* Class = nullptr)
{
    if (!Owner || !Owner->GetWorld()) return nullptr;
    return NewObject<T>(Owner->GetWorld(), Class);
}

class UWidgetBlueprintLibrary : public UObject
{
    DECLARE_CLASS(UWidgetBlueprintLibrary, UObject)
public:
    // Live user widgets of the context's world whose class implements Interface, in creation order.
    static void GetAllWidgetsWithInterface(const UObject* WorldContextObject, TArray<UUserWidget*>& FoundWidgets,
                                           UClass* Interface, bool bTopLevelOnly);
};
