/*
 * Registers the widget classes for reflection, builds each widget's Slate counterpart on demand,
 * and forwards viewport and focus requests to the engine's game viewport. UWidget keeps only a
 * weak link to what it built, so whoever takes the widget decides how long it lives. Without an
 * engine or viewport, the requests do nothing and the queries return false.
 */
#include "UMG/Widget.h"

#include "Engine/Engine.h"
#include "EnginePackages.h"
#include "UObject/ScriptCall.h"

IMPLEMENT_STRUCT(FGeometry, SlateCorePackage) { B.Member("Size", &FGeometry::Size, CPF_BPReadOnly); }

IMPLEMENT_CLASS(UWidget, UMGPackage)
void UWidget::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&UWidget::bIsEnabled>("bIsEnabled", CPF_EdEditable | CPF_BPReadOnly)
        .Function<&UWidget::SetIsEnabled>("SetIsEnabled", FUNC_BlueprintCallable, {"bInIsEnabled"})
        .Function<&UWidget::GetIsEnabled>("GetIsEnabled", FUNC_BlueprintCallable | FUNC_BlueprintPure)
        .Function<&UWidget::SetRenderScale>("SetRenderScale", FUNC_BlueprintCallable, {"Scale"});
}

TSharedPtr<SWidget> UWidget::TakeWidget()
{
    // Repeated calls return the same widget while someone still holds it. Once the last owner lets
    // go, lock() yields null and a new one is built, so the caller must keep the returned pointer.
    if (TSharedPtr<SWidget> Built = MyWidget.lock()) return Built;
    TSharedPtr<SWidget> Built = RebuildWidget();
    // Stored before SynchronizeProperties so that code run from there can reach the new widget,
    // and a nested TakeWidget returns it instead of building a second. Built keeps it alive
    // meanwhile, as MyWidget does not own it.
    MyWidget = Built;
    SynchronizeProperties();
    return Built;
}

// Drops only the weak link: a widget held elsewhere survives, but the next TakeWidget builds a new
// one. The flag is ignored.
void UWidget::ReleaseSlateResources(bool) { MyWidget.reset(); }

TSharedPtr<SWidget> UWidget::RebuildWidget() { return MakeShared<SWidget>(); }

IMPLEMENT_CLASS(UUserWidget, UMGPackage)
void UUserWidget::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&UUserWidget::bIsFocusable>("bIsFocusable", CPF_EdEditable | CPF_BPReadOnly)
        .Property<&UUserWidget::ColorAndOpacity>("ColorAndOpacity", CPF_EdEditable | CPF_BPReadOnly)
        .Function<&UUserWidget::AddToViewport>("AddToViewport", FUNC_BlueprintCallable, {"ZOrder"})
        .Function<&UUserWidget::RemoveFromViewport>("RemoveFromViewport", FUNC_BlueprintCallable)
        .Function<&UUserWidget::SetColorAndOpacity>("SetColorAndOpacity", FUNC_BlueprintCallable, {"InColorAndOpacity"})
        .Event(EvTick);
}

IMPLEMENT_CLASS(UWidgetBlueprintLibrary, UMGPackage)
void UWidgetBlueprintLibrary::StaticRegisterNatives(FClassBuilder&) {}

void UUserWidget::AddToViewport(int32 ZOrder)
{
    if (GEngine && GEngine->GameViewport) GEngine->GameViewport->AddViewportWidget(this, ZOrder);
}

void UUserWidget::RemoveFromViewport()
{
    if (GEngine && GEngine->GameViewport) GEngine->GameViewport->RemoveViewportWidget(this);
}

bool UUserWidget::IsInViewport() const
{
    return GEngine && GEngine->GameViewport && GEngine->GameViewport->IsInViewport(this);
}

void UUserWidget::SetKeyboardFocus()
{
    if (GEngine && GEngine->GameViewport) GEngine->GameViewport->SetKeyboardFocus(this);
}

bool UUserWidget::HasKeyboardFocus() const
{
    // With no focused widget the viewport's answer cannot equal this, so the result is false.
    return GEngine && GEngine->GameViewport && GEngine->GameViewport->GetKeyboardFocus() == this;
}

// Passes the native tick on to the EvTick event registered above.
void UUserWidget::NativeTick(const FGeometry& MyGeometry, float InDeltaTime) { EvTick(this, MyGeometry, InDeltaTime); }

void UWidgetBlueprintLibrary::GetAllWidgetsWithInterface(const UObject* WorldContextObject, TArray<UUserWidget*>& Found,
                                                         UClass* Interface, bool bTopLevelOnly)
{
    // Cleared before the checks, so a null context, world or interface leaves an empty list, not
    // the caller's old entries.
    Found.Empty();
    UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
    if (!World || !Interface) return;
    for (UUserWidget* W : GetObjectsOfClass<UUserWidget>())
    {
        // The object search is not limited to one world, so widgets belonging to another are
        // dropped here.
        if (W->GetWorld() != World || !W->GetClass()->ImplementsInterface(Interface)) continue;
        // Top level means that the viewport reports this very widget as added; one that is merely
        // nested inside such a widget does not count by that alone.
        if (bTopLevelOnly && !W->IsInViewport()) continue;
        Found.Add(W);
    }
}
