// The engine's embedded web browser, as a stand-in: nothing is rendered and no page runs.
// The browser window records what it is asked (loads, scripts, bindings), keeps a title and an
// address, and plays the page's part when told to: an address change, reported on the game
// thread, or from a browser thread of its own an address change or a request for a popup.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Slate/SWidget.h"
#include "UObject/Object.h"

class FWebBrowserWindow : public std::enable_shared_from_this<FWebBrowserWindow>
{
public:
    using FOnUrlChanged = std::function<void(const FText& Url)>;
    // True when the handler takes the popup request.
    using FOnBeforePopup = std::function<bool(FString Url, FString Frame)>;

    FWebBrowserWindow(const FString& InitialURL, FOnUrlChanged InOnUrlChanged, FOnBeforePopup InOnBeforePopup);
    // Ends the browser thread after what it was given.
    ~FWebBrowserWindow();
    FWebBrowserWindow(const FWebBrowserWindow&) = delete;
    FWebBrowserWindow& operator=(const FWebBrowserWindow&) = delete;

    // A load changes the address at once; the change is reported on the game thread in the
    // next frame, and not at all once the window is gone.
    void LoadURL(const FString& Url);
    void LoadString(const FString& Contents, const FString& DummyURL);
    void ExecuteJavascript(const FString& Script);
    void BindUObject(const FString& Name, UObject* Object, bool bIsPermanent);
    void UnbindUObject(const FString& Name, UObject* Object, bool bIsPermanent);
    FText GetTitleText() const;
    FString GetUrl() const;

    // What the window was asked, in order.
    struct FLoad
    {
        FString Url;
        FString Contents; // for a string load
        bool bString = false;
    };
    struct FBinding
    {
        FString Name;
        TWeakObjectPtr<UObject> Object;
        bool bIsPermanent = false;
    };
    TArray<FLoad> GetLoads() const;
    TArray<FString> GetScripts() const;
    TArray<FBinding> GetBindings() const;

    // The page's part.
    void PageSetsTitle(const FString& Title);
    // The page moved to Url (a link, a redirect), reported like a load.
    void PageNavigates(const FString& Url);
    // The same, reported from the browser thread.
    void PageNavigatesOnBrowserThread(const FString& Url);
    // The page asks to open Url in a new window; asked from the browser thread, and the
    // answer is kept in GetPopupAnswers.
    void PageRequestsPopup(const FString& Url, const FString& Frame);
    // Waits until the browser thread has done everything it was given.
    void WaitForBrowserThread();
    TArray<bool> GetPopupAnswers() const;

private:
    void SetUrlAndReport(const FString& Url);
    void RunOnBrowserThread(std::function<void()> Work);

    const FOnUrlChanged OnUrlChanged;
    const FOnBeforePopup OnBeforePopup;

    mutable std::mutex Mutex;
    FString CurrentUrl;
    FString Title;
    TArray<FLoad> Loads;
    TArray<FString> Scripts;
    TArray<FBinding> Bindings;
    TArray<bool> PopupAnswers;

    std::condition_variable Changed;
    std::deque<std::function<void()>> BrowserWork;
    bool bBrowserBusy = false;
    bool bStopping = false;
    std::thread BrowserThread;
};

// The Slate browser widget: made with its first address and its two handlers; reaches its
// window for every call (nothing happens without one).
class SWebBrowser : public SWidget
{
public:
    struct FArguments
    {
        FString InitialURL;
        bool bShowControls = true;
        bool bShowAddressBar = false;
        bool bSupportsTransparency = false;
        FWebBrowserWindow::FOnUrlChanged OnUrlChanged;
        FWebBrowserWindow::FOnBeforePopup OnBeforePopup;
    };
    explicit SWebBrowser(FArguments InArgs);

    void LoadURL(const FString& Url);
    void LoadString(const FString& Contents, const FString& DummyURL);
    void ExecuteJavascript(const FString& Script);
    void BindUObject(const FString& Name, UObject* Object, bool bIsPermanent);
    void UnbindUObject(const FString& Name, UObject* Object, bool bIsPermanent);
    FText GetTitleText() const;
    FString GetUrl() const;

    const FArguments& GetArguments() const { return Args; }
    const TSharedPtr<FWebBrowserWindow>& GetWindow() const { return Window; }

private:
    FArguments Args;
    TSharedPtr<FWebBrowserWindow> Window;
};
