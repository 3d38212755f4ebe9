// A widget that shows web content inside a page: it builds the engine's browser with the
// address to open first, loads addresses and strings, runs scripts, exposes objects to the
// page's scripts, and reports address changes and popup requests to the content.
#pragma once

#include <atomic>

#include "UMG/Widget.h"
#include "WebBrowser/SWebBrowser.h"
#include "ZOLDelegates.h"

class UZOLWebBrowser : public UWidget
{
    DECLARE_CLASS(UZOLWebBrowser, UWidget)
public:
    UZOLWebBrowser();

    FOnUrlChanged OnUrlChanged;
    FOnBeforePopup OnBeforePopup;

    // Each works through the browser; before it is built they do nothing and queue nothing.
    void LoadURL(FString NewURL);
    void LoadString(FString Contents, FString DummyURL);
    void ExecuteJavascript(const FString& ScriptText);
    FText GetTitleText() const;
    FString GetUrl() const;
    void BindUObject(FString Name, UObject* Object, bool bIsPermanent = true);
    void UnbindUObject(FString Name, UObject* Object, bool bIsPermanent = true);

    void ReleaseSlateResources(bool bReleaseChildren) override;
    void SynchronizeProperties() override;

    // What the browser's reports go through, made on the game thread and shared with the
    // browser's handlers: the number of popup handlers (published by OnBeforePopup on every
    // change) and a weak handle of the widget, which only the game thread resolves. A thread
    // of the browser reads the count and posts; it never touches the widget, which may be
    // going away meanwhile.
    struct FBrowserEvents
    {
        std::atomic<int32> NumPopupHandlers{0};
        TWeakObjectPtr<UZOLWebBrowser> Widget;

        static void UrlChanged(const TSharedPtr<FBrowserEvents>& Events, const FText& Text);
        static bool BeforePopup(const TSharedPtr<FBrowserEvents>& Events, FString URL, FString Frame);
    };

protected:
    TSharedPtr<SWidget> RebuildWidget() override;
    // Game thread: the browser's reports, passed to the content.
    void OnBrowserUrlChanged(const FText& Text);
    bool OnBrowserBeforePopup(FString URL, FString Frame);

    FString InitialURL;
    bool bSupportsTransparency = false;

private:
    TSharedPtr<SWebBrowser> WebBrowserWidget;
    TSharedPtr<FBrowserEvents> Events;
};
