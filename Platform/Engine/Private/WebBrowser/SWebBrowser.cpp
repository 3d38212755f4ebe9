/*
 * Models a browser window without a real browser: loads, scripts and bindings are recorded for
 * reading back, and the Page methods play the part of the web page. SWebBrowser is a thin front
 * that forwards to the window it creates. Mutex guards the recorded state, and the callbacks are
 * called without it held. URL changes reach their callback through the game thread's task queue,
 * or directly on a browser thread that starts with the first work queued for it.
 */
#include "WebBrowser/SWebBrowser.h"

#include "Engine/Engine.h"

FWebBrowserWindow::FWebBrowserWindow(const FString& InitialURL, FOnUrlChanged InOnUrlChanged,
                                     FOnBeforePopup InOnBeforePopup)
    : OnUrlChanged(std::move(InOnUrlChanged)), OnBeforePopup(std::move(InOnBeforePopup)), CurrentUrl(InitialURL)
{
    // The initial URL counts as a load but is not reported to OnUrlChanged.
    if (!InitialURL.empty()) Loads.Add({InitialURL, FString(), false});
}

FWebBrowserWindow::~FWebBrowserWindow()
{
    {
        std::lock_guard Lock(Mutex);
        bStopping = true;
    }
    Changed.notify_all();
    // The thread finishes the work still queued before it exits, so this can block for as long as
    // that takes. Queued work holds a plain this, which stays valid only because of this join. The
    // last owner must not let go on the browser thread, which would then join itself.
    if (BrowserThread.joinable()) BrowserThread.join();
}

void FWebBrowserWindow::SetUrlAndReport(const FString& Url)
{
    {
        std::lock_guard Lock(Mutex);
        CurrentUrl = Url;
    }
    // The task holds the window weakly: if the window is gone when the game thread gets to it,
    // nothing is called. weak_from_this works only for a window owned by a shared pointer.
    FGameThreadTasks::Get().Post([Weak = weak_from_this(), Url] {
        if (TSharedPtr<FWebBrowserWindow> Self = Weak.lock())
            if (Self->OnUrlChanged) Self->OnUrlChanged(FText::FromString(Url));
    });
}

void FWebBrowserWindow::LoadURL(const FString& Url)
{
    {
        std::lock_guard Lock(Mutex);
        // The lock has to end before SetUrlAndReport, which takes Mutex itself.
        Loads.Add({Url, FString(), false});
    }
    SetUrlAndReport(Url);
}

void FWebBrowserWindow::LoadString(const FString& Contents, const FString& DummyURL)
{
    {
        std::lock_guard Lock(Mutex);
        Loads.Add({DummyURL, Contents, true});
    }
    SetUrlAndReport(DummyURL);
}

void FWebBrowserWindow::ExecuteJavascript(const FString& Script)
{
    std::lock_guard Lock(Mutex);
    Scripts.Add(Script);
}

void FWebBrowserWindow::BindUObject(const FString& Name, UObject* Object, bool bIsPermanent)
{
    std::lock_guard Lock(Mutex);
    Bindings.Add({Name, Object, bIsPermanent});
}

void FWebBrowserWindow::UnbindUObject(const FString& Name, UObject* Object, bool bIsPermanent)
{
    std::lock_guard Lock(Mutex);
    const TWeakObjectPtr<UObject> Weak(Object);
    // Name, object and permanence must all match; binding the same triple twice and unbinding it
    // once removes both entries.
    Bindings.erase(std::remove_if(Bindings.begin(), Bindings.end(),
                                  [&](const FBinding& B) {
                                      return B.Name == Name && B.Object == Weak && B.bIsPermanent == bIsPermanent;
                                  }),
                   Bindings.end());
}

FText FWebBrowserWindow::GetTitleText() const
{
    std::lock_guard Lock(Mutex);
    return FText::FromString(Title);
}

FString FWebBrowserWindow::GetUrl() const
{
    std::lock_guard Lock(Mutex);
    return CurrentUrl;
}

TArray<FWebBrowserWindow::FLoad> FWebBrowserWindow::GetLoads() const
{
    std::lock_guard Lock(Mutex);
    return Loads;
}

TArray<FString> FWebBrowserWindow::GetScripts() const
{
    std::lock_guard Lock(Mutex);
    return Scripts;
}

TArray<FWebBrowserWindow::FBinding> FWebBrowserWindow::GetBindings() const
{
    std::lock_guard Lock(Mutex);
    return Bindings;
}

TArray<bool> FWebBrowserWindow::GetPopupAnswers() const
{
    std::lock_guard Lock(Mutex);
    return PopupAnswers;
}

void FWebBrowserWindow::PageSetsTitle(const FString& NewTitle)
{
    std::lock_guard Lock(Mutex);
    Title = NewTitle;
}

void FWebBrowserWindow::PageNavigates(const FString& Url) { SetUrlAndReport(Url); }

void FWebBrowserWindow::PageNavigatesOnBrowserThread(const FString& Url)
{
    // Unlike PageNavigates, this calls OnUrlChanged on the browser thread itself, so the handler
    // must cope with running off the game thread.
    RunOnBrowserThread([this, Url] {
        {
            std::lock_guard Lock(Mutex);
            CurrentUrl = Url;
        }
        if (OnUrlChanged) OnUrlChanged(FText::FromString(Url));
    });
}

void FWebBrowserWindow::PageRequestsPopup(const FString& Url, const FString& Frame)
{
    RunOnBrowserThread([this, Url, Frame] {
        // Without a handler the answer is false. The handler runs before the lock is taken, so it
        // may call the window's getters.
        const bool bTaken = OnBeforePopup && OnBeforePopup(Url, Frame);
        std::lock_guard Lock(Mutex);
        PopupAnswers.Add(bTaken);
    });
}

void FWebBrowserWindow::RunOnBrowserThread(std::function<void()> Work)
{
    std::lock_guard Lock(Mutex);
    BrowserWork.push_back(std::move(Work));
    // The thread starts on first use. It needs Mutex to begin, so it waits until this call lets
    // go.
    if (!BrowserThread.joinable())
        BrowserThread = std::thread([this] {
            std::unique_lock Lock(Mutex);
            while (true)
            {
                Changed.wait(Lock, [this] { return bStopping || !BrowserWork.empty(); });
                // Stopping alone does not end the loop: with two items queued at shutdown, both
                // run and the next pass returns.
                if (BrowserWork.empty()) return; // stopping, nothing left
                std::function<void()> Next = std::move(BrowserWork.front());
                BrowserWork.pop_front();
                // Covers the gap between taking an item off the queue and finishing it, when the
                // queue may look empty though work is still running.
                bBrowserBusy = true;
                Lock.unlock();
                Next();
                Lock.lock();
                bBrowserBusy = false;
                // Both the worker and WaitForBrowserThread wait on Changed, hence notify_all:
                // waking just one could pick the wrong waiter.
                Changed.notify_all();
            }
        });
    Changed.notify_all();
}

// Must not be called from browser work: the busy flag stays set until that work returns, so the
// wait would never end.
void FWebBrowserWindow::WaitForBrowserThread()
{
    std::unique_lock Lock(Mutex);
    Changed.wait(Lock, [this] { return BrowserWork.empty() && !bBrowserBusy; });
}

// ---------------------------------------------------------------------------------------------

SWebBrowser::SWebBrowser(FArguments InArgs) : Args(std::move(InArgs))
{
    Window = MakeShared<FWebBrowserWindow>(Args.InitialURL, Args.OnUrlChanged, Args.OnBeforePopup);
}

void SWebBrowser::LoadURL(const FString& Url)
{
    if (Window) Window->LoadURL(Url);
}

void SWebBrowser::LoadString(const FString& Contents, const FString& DummyURL)
{
    if (Window) Window->LoadString(Contents, DummyURL);
}

void SWebBrowser::ExecuteJavascript(const FString& Script)
{
    if (Window) Window->ExecuteJavascript(Script);
}

void SWebBrowser::BindUObject(const FString& Name, UObject* Object, bool bIsPermanent)
{
    if (Window) Window->BindUObject(Name, Object, bIsPermanent);
}

void SWebBrowser::UnbindUObject(const FString& Name, UObject* Object, bool bIsPermanent)
{
    if (Window) Window->UnbindUObject(Name, Object, bIsPermanent);
}

FText SWebBrowser::GetTitleText() const { return Window ? Window->GetTitleText() : FText::GetEmpty(); }

FString SWebBrowser::GetUrl() const { return Window ? Window->GetUrl() : FString(); }
