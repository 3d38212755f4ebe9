#include "ZOLGameModeBase.h"

#include "Core/Log.h"
#include "Engine/World.h"
#include "FunapiTasks.h"
#include "HAL/PlatformProcess.h"
#include "Kismet/GameplayStatics.h"
#include "Singleton.h"
#include "Tarn.h"
#include "ZOLUserWidget.h"

namespace
{
// Process-wide: set once, never cleared.
bool GDevelopMode = false;
// Pages pushed without TopMost go in at 0 and so draw beneath. This affects drawing only: keys
// still go to the page pushed last.
constexpr int32 ZOrderTopMost = 999;
} // namespace

IMPLEMENT_CLASS(AZOLGameModeBase, TARN_PACKAGE)
void AZOLGameModeBase::StaticRegisterNatives(FClassBuilder& B)
{
    constexpr uint32 Callable = FUNC_BlueprintCallable;
    // Pure nodes have no execution pin and may run once per use of their output, so keep this flag
    // off anything that pushes, pops or changes level.
    constexpr uint32 Pure = FUNC_BlueprintCallable | FUNC_BlueprintPure;
    // The names in braces label the parameters by position, so they must follow the order of the
    // C++ signature.
    B.Flags(CLASS_Transient | CLASS_NotPlaceable)
        .Function<&AZOLGameModeBase::PushWidget>("PushWidget", Callable, {"UserWidget", "TopMost"})
        .Function<&AZOLGameModeBase::PushWidgetEx>("PushWidgetEx", Callable,
                                                   {"UserWidget", "TopMost", "OnNotifyGameViewportChanged"})
        .Function<&AZOLGameModeBase::PopWidget>("PopWidget", Callable, {"PopCount"})
        .Function<&AZOLGameModeBase::PopAllWidget>("PopAllWidget", Callable)
        .Function<&AZOLGameModeBase::ReturnToTopWidget>("ReturnToTopWidget", Callable)
        .Function<&AZOLGameModeBase::GetDepth>("GetDepth", Callable)
        .Function<&AZOLGameModeBase::BKey>("BKey", Callable)
        .Function<&AZOLGameModeBase::CKey>("CKey", Callable)
        .Function<&AZOLGameModeBase::EnterKey>("EnterKey", Callable)
        .Function<&AZOLGameModeBase::EscKey>("EscKey", Callable)
        .Function<&AZOLGameModeBase::JKey>("JKey", Callable)
        .Function<&AZOLGameModeBase::OKey>("OKey", Callable)
        .Function<&AZOLGameModeBase::SpaceKey>("SpaceKey", Callable)
        .Function<&AZOLGameModeBase::TabKey>("TabKey", Callable)
        .Function<&AZOLGameModeBase::VKey>("VKey", Callable)
        .Function<&AZOLGameModeBase::ZKey>("ZKey", Callable)
        .Function<&AZOLGameModeBase::Num>("Num", Callable, {"Key"})
        .Function<&AZOLGameModeBase::PushPhotonLevel>("PushPhotonLevel", Callable, {"StreamingLevel", "EntryState"})
        .Function<&AZOLGameModeBase::PopLevel>("PopLevel", Callable, {"PopCount"})
        .Function<&AZOLGameModeBase::ReturnToMainLevel>("ReturnToMainLevel", Callable, {"EntryState"})
        .Function<&AZOLGameModeBase::FrontGameModeRecord>("FrontGameModeRecord", Pure)
        .Function<&AZOLGameModeBase::GetStreamingLevels>("GetStreamingLevels", Callable)
        .Function<&AZOLGameModeBase::IsLevelLoaded>("IsLevelLoaded", Callable)
        .Function<&AZOLGameModeBase::IsLevelVisible>("IsLevelVisible", Callable)
        .Function<&AZOLGameModeBase::DevelopMode>("DevelopMode", Callable)
        .Function<&AZOLGameModeBase::GetDevelopMode>("GetDevelopMode", Pure)
        .Function<&AZOLGameModeBase::InstallNewLauncher>("InstallNewLauncher", Callable, {"URL"})
        .Function<&AZOLGameModeBase::HttpLoad>("HttpLoad", Callable, {"Key", "InOnError", "InOnRespone"})
        .Function<&AZOLGameModeBase::HttpSave>("HttpSave", Callable, {"Key", "InOnError", "InOnRespone"});
}

void AZOLGameModeBase::BeginPlay() { Super::BeginPlay(); }

void AZOLGameModeBase::Tick(float DeltaTime)
{
    Super::Tick(DeltaTime);
    // The library is pumped from here, on the game thread, so its queued work waits whenever this
    // actor does not tick.
    fun::FunapiTasks::UpdateSessions();
    fun::FunapiTasks::UpdateMainQueue();
    fun::FunapiTasks::UpdateAsyncQueue();
}

void AZOLGameModeBase::EndPlay()
{
    // Pages go first, so that their Pop callbacks still run before the base class ends play.
    PopAllWidget();
    Super::EndPlay();
}

// ---------------------------------------------------------------------------------------------
// The page stack. Page callbacks may push or pop re-entrantly, so no index or iterator is held
// across one: entries are found again by their id afterwards.

UZOLUserWidget* AZOLGameModeBase::LivePage(const FPageEntry& Entry) const
{
    // Folds an expired weak reference and an object that fails IsValid into one null, so callers
    // need a single test.
    UZOLUserWidget* Page = Entry.Page.Get();
    return IsValid(Page) ? Page : nullptr;
}

UZOLUserWidget* AZOLGameModeBase::GetTopWidget() const
{
    return WidgetStack.Num() ? LivePage(WidgetStack.Last()) : nullptr;
}

TArray<UZOLUserWidget*> AZOLGameModeBase::GetWidgetStack() const
{
    TArray<UZOLUserWidget*> Pages;
    // Dead pages are kept as null, so an index here equals the depth in the stack, bottom first.
    for (const FPageEntry& E : WidgetStack) Pages.Add(LivePage(E));
    return Pages;
}

// Shared by both push variants; a null Notify leaves the widget's existing delegate untouched.
void AZOLGameModeBase::Push(UZOLUserWidget* UserWidget, bool TopMost, const FNotifyGameViewportChanged* Notify)
{
    if (UZOLUserWidget* Covered = GetTopWidget())
    {
        Covered->DeactivatePage();
        Covered->Back();
    }
    // The id identifies the entry, not the widget: the same widget pushed twice gets two ids, so a
    // later pop removes the right one.
    WidgetStack.Add(FPageEntry{UserWidget, NextEntryId++});
    // An invalid widget still takes a slot, which keeps the caller's pushes and pops paired.
    if (!IsValid(UserWidget)) return;
    // Set before ActivatePage and Front, so the page can already use the delegate in those
    // callbacks.
    if (Notify) UserWidget->OnNotifyGameViewportChanged = *Notify;
    UserWidget->ActivatePage();
    UserWidget->AddToViewport(TopMost ? ZOrderTopMost : 0);
    UserWidget->Front();
    // A Front that popped the page (or pushed another) has handed focus on already.
    if (GetTopWidget() == UserWidget && UserWidget->bIsFocusable) UserWidget->SetKeyboardFocus();
}

void AZOLGameModeBase::PushWidget(UZOLUserWidget* UserWidget, bool TopMost) { Push(UserWidget, TopMost, nullptr); }

void AZOLGameModeBase::PushWidgetEx(UZOLUserWidget* UserWidget, bool TopMost, const FNotifyGameViewportChanged& Notify)
{
    Push(UserWidget, TopMost, &Notify);
}

void AZOLGameModeBase::PopOne()
{
    if (WidgetStack.Num() == 0) return;
    // Copy the id and the weak reference now: Pop may change the stack, which would leave a
    // reference into it dangling.
    const uint64 Id = WidgetStack.Last().Id;
    TWeakObjectPtr<UZOLUserWidget> Page = WidgetStack.Last().Page;
    if (UZOLUserWidget* P = LivePage(WidgetStack.Last())) P->Pop();

    // The callback may have changed the stack: remove this entry wherever it now is.
    int32 Index = INDEX_NONE;
    for (int32 I = 0; I < WidgetStack.Num(); ++I)
        if (WidgetStack[I].Id == Id) Index = I;
    if (Index == INDEX_NONE) return; // already popped from inside the callback
    // Worked out before removal, while the count still includes this entry. With three entries,
    // index 2 is the top; if Pop pushed a fourth, 2 is no longer 3, and the new page keeps the
    // front.
    const bool bWasTop = Index == WidgetStack.Num() - 1;
    WidgetStack.RemoveAt(Index);
    if (UZOLUserWidget* P = Page.Get()) P->RemoveFromViewport();

    // Uncover the page below, unless a callback already put a newer page on top.
    if (!bWasTop || WidgetStack.Num() == 0) return;
    // If the page below has died, nothing is activated and its entry stays until it is popped in
    // turn.
    if (UZOLUserWidget* Uncovered = GetTopWidget())
    {
        Uncovered->ActivatePage();
        Uncovered->Front();
        if (GetTopWidget() == Uncovered && Uncovered->bIsFocusable) Uncovered->SetKeyboardFocus();
    }
}

void AZOLGameModeBase::PopWidget(int32 PopCount)
{
    if (WidgetStack.Num() == 0) return;
    // Zero or a negative count pops one page. A count of 5 on a stack of two pops both and stops.
    int32 Remaining = PopCount > 0 ? PopCount : 1;
    while (Remaining-- > 0 && WidgetStack.Num() > 0) PopOne();
}

// Pages leave one at a time through PopOne, so with A, B and C stacked, B and then A are each
// activated and brought to the front before being popped themselves.
void AZOLGameModeBase::PopAllWidget()
{
    // A page callback may push again while we pop: the bound keeps this from running forever.
    for (int32 Guard = 0; WidgetStack.Num() > 0 && Guard < 100000; ++Guard) PopOne();
    // Has an effect only if the bound was reached; it ensures no entry is left after this call.
    WidgetStack.Empty();
}

void AZOLGameModeBase::ReturnToTopWidget()
{
    // Stops at one entry, so the bottom page stays and is reactivated by the last PopOne.
    for (int32 Guard = 0; WidgetStack.Num() > 1 && Guard < 100000; ++Guard) PopOne();
}

// False means that nobody handled the key: there is no live top page, or that page declined it.
// Pages further down are not tried.
template <typename Fn>
bool AZOLGameModeBase::ForwardKey(Fn&& Key)
{
    UZOLUserWidget* Top = GetTopWidget();
    return Top ? Key(Top) : false;
}

bool AZOLGameModeBase::BKey()
{
    return ForwardKey([](UZOLUserWidget* P) { return P->BKey(); });
}
bool AZOLGameModeBase::CKey()
{
    return ForwardKey([](UZOLUserWidget* P) { return P->CKey(); });
}
bool AZOLGameModeBase::EnterKey()
{
    return ForwardKey([](UZOLUserWidget* P) { return P->EnterKey(); });
}
bool AZOLGameModeBase::EscKey()
{
    return ForwardKey([](UZOLUserWidget* P) { return P->EscKey(); });
}
bool AZOLGameModeBase::JKey()
{
    return ForwardKey([](UZOLUserWidget* P) { return P->JKey(); });
}
bool AZOLGameModeBase::OKey()
{
    return ForwardKey([](UZOLUserWidget* P) { return P->OKey(); });
}
bool AZOLGameModeBase::SpaceKey()
{
    return ForwardKey([](UZOLUserWidget* P) { return P->SpaceKey(); });
}
bool AZOLGameModeBase::TabKey()
{
    return ForwardKey([](UZOLUserWidget* P) { return P->TabKey(); });
}
bool AZOLGameModeBase::VKey()
{
    return ForwardKey([](UZOLUserWidget* P) { return P->VKey(); });
}
bool AZOLGameModeBase::ZKey()
{
    return ForwardKey([](UZOLUserWidget* P) { return P->ZKey(); });
}
bool AZOLGameModeBase::Num(int32 Key)
{
    return ForwardKey([Key](UZOLUserWidget* P) { return P->Num(Key); });
}

// ---------------------------------------------------------------------------------------------

void AZOLGameModeBase::PushPhotonLevel(FName StreamingLevel, EPhotonGameState EntryState)
{
    if (!StaticEnum<EPhotonGameState>()->IsValidEnumValue(static_cast<int64>(EntryState)))
    {
        FLog::Warning("ZOLGameModeBase",
                      FString::Printf("PushPhotonLevel: state %d is no EPhotonGameState; using ENull",
                                      static_cast<int>(EntryState)));
        EntryState = EPhotonGameState::ENull;
    }
    if (USingleton* S = USingleton::GetSingleton(this)) S->PushPhotonLevel(StreamingLevel, EntryState);
    UGameplayStatics::OpenLevel(this, "Photon");
}

void AZOLGameModeBase::PopLevel(int32 PopCount)
{
    USingleton* S = USingleton::GetSingleton(this);
    // Unlike PopWidget, a count of zero or less does nothing here.
    if (!S || PopCount <= 0) return;
    for (int32 I = 0; I < PopCount; ++I)
    {
        // The singleton answers 1 while realtime records remain, else 0.
        if (S->PopLevel() != 0)
        {
            UGameplayStatics::OpenLevel(this, "Photon");
            continue;
        }
        S->PopAllLevel();
        // Assigned after PopAllLevel, so this value is the one that stands when "Main" opens.
        S->EntryState = EMainState::EOpening;
        UGameplayStatics::OpenLevel(this, "Main");
    }
}

void AZOLGameModeBase::ReturnToMainLevel(EMainState EntryState)
{
    if (!StaticEnum<EMainState>()->IsValidEnumValue(static_cast<int64>(EntryState)))
    {
        FLog::Warning("ZOLGameModeBase", FString::Printf("ReturnToMainLevel: state %d is no EMainState; using ENull",
                                                         static_cast<int>(EntryState)));
        EntryState = EMainState::ENull;
    }
    if (USingleton* S = USingleton::GetSingleton(this))
    {
        // Clear first, then assign: the caller's state is then the final one, whatever PopAllLevel
        // does to EntryState.
        S->PopAllLevel();
        S->EntryState = EntryState;
    }
    UGameplayStatics::OpenLevel(this, "Main");
}

FGameModeRecord AZOLGameModeBase::FrontGameModeRecord()
{
    USingleton* S = USingleton::GetSingleton(this);
    // Without a singleton the caller gets a default record: EMain, no level name, ENull.
    return S ? S->FrontGameModeRecord() : FGameModeRecord();
}

TArray<ULevelStreaming*> AZOLGameModeBase::GetStreamingLevels()
{
    UWorld* W = GetWorld();
    // Returns a copy of the list, so callers can loop over it even if the world's own list
    // changes. No world gives an empty one.
    return W ? TArray<ULevelStreaming*>(W->GetStreamingLevels()) : TArray<ULevelStreaming*>();
}

bool AZOLGameModeBase::IsLevelLoaded()
{
    // One loaded level is enough; a world without streaming levels answers false.
    for (ULevelStreaming* L : GetStreamingLevels())
        if (L && L->IsLevelLoaded()) return true;
    return false;
}

bool AZOLGameModeBase::IsLevelVisible()
{
    // A level can be loaded but hidden, in which case IsLevelLoaded is true while this is false.
    for (ULevelStreaming* L : GetStreamingLevels())
        if (L && L->IsLevelVisible()) return true;
    return false;
}

// The flag lives outside the actor, so it survives the replacement of the game mode on a level
// change.
void AZOLGameModeBase::DevelopMode() { GDevelopMode = true; }
bool AZOLGameModeBase::GetDevelopMode() { return GDevelopMode; }

void AZOLGameModeBase::InstallNewLauncher(const FString& URL)
{
    // The path is started as it is, never through a shell; a failure is not reported.
    FPlatformProcess::LaunchDetached(URL);
}

void AZOLGameModeBase::HttpLoad(const FString&, const FHttpErrorDelegate&, const FHttpResponeDelegate&) {}
void AZOLGameModeBase::HttpSave(const FString&, const FHttpErrorDelegate&, const FHttpResponeDelegate&) {}
