#include "Widget/ZOLWebBrowser.h"

#include "Engine/Engine.h"
#include "Tarn.h"

IMPLEMENT_CLASS(UZOLWebBrowser, TARN_PACKAGE)
void UZOLWebBrowser::StaticRegisterNatives(FClassBuilder& B)
{
    constexpr uint32 Callable = FUNC_BlueprintCallable | FUNC_Public;
    constexpr uint32 Pure = Callable | FUNC_BlueprintPure;
    B.Flags(CLASS_DefaultToInstanced)
        .Property<&UZOLWebBrowser::OnUrlChanged>("OnUrlChanged", CPF_BlueprintAssignable)
        .Property<&UZOLWebBrowser::OnBeforePopup>("OnBeforePopup", CPF_BlueprintAssignable)
        .Property<&UZOLWebBrowser::InitialURL>("InitialURL", CPF_EdEditable)
        .Property<&UZOLWebBrowser::bSupportsTransparency>("bSupportsTransparency", CPF_EdEditable);
    B.Function<&UZOLWebBrowser::LoadURL>("LoadURL", Callable, {"NewURL"})
        .Function<&UZOLWebBrowser::LoadString>("LoadString", Callable, {"Contents", "DummyURL"})
        .Function<&UZOLWebBrowser::ExecuteJavascript>("ExecuteJavascript", Callable, {"ScriptText"})
        .Function<&UZOLWebBrowser::GetTitleText>("GetTitleText", Pure)
        .Function<&UZOLWebBrowser::GetUrl>("GetUrl", Pure)
        .Function<&UZOLWebBrowser::BindUObject>("BindUObject", Callable, {"Name", "Object", "bIsPermanent"})
        .Function<&UZOLWebBrowser::UnbindUObject>("UnbindUObject", Callable, {"Name", "Object", "bIsPermanent"});
}

UZOLWebBrowser::UZOLWebBrowser() { bIsVariable = true; }

void UZOLWebBrowser::LoadURL(FString NewURL)
{
    if (WebBrowserWidget) WebBrowserWidget->LoadURL(NewURL);
}

void UZOLWebBrowser::LoadString(FString Contents, FString DummyURL)
{
    if (WebBrowserWidget) WebBrowserWidget->LoadString(Contents, DummyURL);
}

void UZOLWebBrowser::ExecuteJavascript(const FString& ScriptText)
{
    if (WebBrowserWidget) WebBrowserWidget->ExecuteJavascript(ScriptText);
}

FText UZOLWebBrowser::GetTitleText() const
{
    return WebBrowserWidget ? WebBrowserWidget->GetTitleText() : FText::GetEmpty();
}

FString UZOLWebBrowser::GetUrl() const { return WebBrowserWidget ? WebBrowserWidget->GetUrl() : FString(); }

void UZOLWebBrowser::BindUObject(FString Name, UObject* Object, bool bIsPermanent)
{
    if (WebBrowserWidget) WebBrowserWidget->BindUObject(Name, Object, bIsPermanent);
}

void UZOLWebBrowser::UnbindUObject(FString Name, UObject* Object, bool bIsPermanent)
{
    if (WebBrowserWidget) WebBrowserWidget->UnbindUObject(Name, Object, bIsPermanent);
}

void UZOLWebBrowser::SynchronizeProperties() { Super::SynchronizeProperties(); }

void UZOLWebBrowser::ReleaseSlateResources(bool bReleaseChildren)
{
    Super::ReleaseSlateResources(bReleaseChildren);
    // Dropping the reference makes the forwarding calls do nothing until the next build. Events is
    // kept for that build.
    WebBrowserWidget.reset();
}

TSharedPtr<SWidget> UZOLWebBrowser::RebuildWidget()
{
    // Made once and reused by later builds, so the handler count is hooked up to OnBeforePopup a
    // single time.
    if (!Events)
    {
        Events = MakeShared<FBrowserEvents>();
        Events->Widget = this;
        // The pointer handed over points at the counter but shares ownership of the whole block,
        // so the counter lives as long as the delegate holds it.
        OnBeforePopup.PublishCountTo(std::shared_ptr<std::atomic<int32>>(Events, &Events->NumPopupHandlers));
    }
    SWebBrowser::FArguments Args;
    // These fields are read only here, so a later change to them shows at the next build.
    Args.InitialURL = InitialURL;
    Args.bShowControls = false;
    Args.bSupportsTransparency = bSupportsTransparency;
    // The handlers capture the shared block and not this, so a report that arrives after the
    // widget is gone finds an empty weak handle.
    Args.OnUrlChanged = [Shared = Events](const FText& Text) { FBrowserEvents::UrlChanged(Shared, Text); };
    Args.OnBeforePopup = [Shared = Events](FString URL, FString Frame) {
        return FBrowserEvents::BeforePopup(Shared, std::move(URL), std::move(Frame));
    };
    WebBrowserWidget = MakeShared<SWebBrowser>(std::move(Args));
    return WebBrowserWidget;
}

void UZOLWebBrowser::OnBrowserUrlChanged(const FText& Text) { OnUrlChanged.Broadcast(Text); }

bool UZOLWebBrowser::OnBrowserBeforePopup(FString URL, FString Frame)
{
    // False tells the browser that nobody here took the popup.
    if (!OnBeforePopup.IsBound()) return false;
    OnBeforePopup.Broadcast(URL, Frame);
    return true;
}

void UZOLWebBrowser::FBrowserEvents::UrlChanged(const TSharedPtr<FBrowserEvents>& Events, const FText& Text)
{
    if (IsInGameThread())
    {
        if (UZOLWebBrowser* Widget = Events->Widget.Get()) Widget->OnBrowserUrlChanged(Text);
        return;
    }
    // The posted task calls this function again, now on the game thread, and takes the branch
    // above. It holds its own copies of the pointer and the text.
    FGameThreadTasks::Get().Post([Events, Text] { UrlChanged(Events, Text); });
}

// The browser needs its answer at once. On the game thread that is the widget's own; on another
// thread, true means the request was posted.
bool UZOLWebBrowser::FBrowserEvents::BeforePopup(const TSharedPtr<FBrowserEvents>& Events, FString URL, FString Frame)
{
    if (IsInGameThread())
    {
        UZOLWebBrowser* Widget = Events->Widget.Get();
        return Widget && Widget->OnBrowserBeforePopup(std::move(URL), std::move(Frame));
    }
    // A stale count is tolerated: the game thread asks the handlers again before it broadcasts.
    if (Events->NumPopupHandlers.load() == 0) return false;
    FGameThreadTasks::Get().Post([Events, URL, Frame] {
        // The result is dropped, since the browser has already been answered.
        if (UZOLWebBrowser* Widget = Events->Widget.Get()) Widget->OnBrowserBeforePopup(URL, Frame);
    });
    return true;
}
