// The browser window stand-in: what it records, address changes reported on the game thread
// (never after the window is gone), and popup requests asked from a thread of its own.
#include "EngineTestSupport.h"
#include "WebBrowser/SWebBrowser.h"

#include <thread>

TEST(WebBrowserWindow, RecordsAndReportsAsAPageWould)
{
    FEngineTestLoop Engine(nullptr);
    TArray<FString> Changes;
    std::thread::id PopupThread;
    SWebBrowser::FArguments Args;
    Args.InitialURL = "https://first.example/";
    Args.OnUrlChanged = [&](const FText& Url) {
        EXPECT_TRUE(IsInGameThread());
        Changes.Add(Url.ToString());
    };
    Args.OnBeforePopup = [&](FString Url, FString Frame) {
        PopupThread = std::this_thread::get_id();
        return Url == "https://take.example/" && Frame == "_blank";
    };
    auto Browser = MakeShared<SWebBrowser>(Args);
    TSharedPtr<FWebBrowserWindow> Window = Browser->GetWindow();
    EXPECT_EQ(Browser->GetUrl(), "https://first.example/");

    UObject* Exposed = NewObject<UObject>(Engine.World());
    Browser->LoadURL("https://second.example/");
    Browser->LoadString("<p>hi</p>", "about:hi");
    Browser->ExecuteJavascript("window.go()");
    Browser->BindUObject("tarn", Exposed, true);
    Browser->BindUObject("tarn", Exposed, false);
    Browser->UnbindUObject("tarn", Exposed, true);
    Window->PageSetsTitle("Hi");
    EXPECT_EQ(Browser->GetUrl(), "about:hi");
    EXPECT_EQ(Browser->GetTitleText().ToString(), "Hi");
    EXPECT_TRUE(Changes.empty()); // reported in the next frame
    Engine.Step();
    EXPECT_EQ(Changes, (TArray<FString>{"https://second.example/", "about:hi"}));
    ASSERT_EQ(Window->GetLoads().Num(), 3);
    EXPECT_TRUE(Window->GetLoads()[2].bString);
    EXPECT_EQ(Window->GetLoads()[2].Contents, "<p>hi</p>");
    EXPECT_EQ(Window->GetScripts(), (TArray<FString>{"window.go()"}));
    ASSERT_EQ(Window->GetBindings().Num(), 1);
    EXPECT_FALSE(Window->GetBindings()[0].bIsPermanent);

    Window->PageRequestsPopup("https://take.example/", "_blank");
    Window->PageRequestsPopup("https://other.example/", "_blank");
    Window->WaitForBrowserThread();
    EXPECT_EQ(Window->GetPopupAnswers(), (TArray<bool>{true, false}));
    EXPECT_NE(PopupThread, std::this_thread::get_id());

    // A change reported after the window is gone reaches nobody.
    Window->PageNavigates("https://late.example/");
    Browser.reset();
    Window.reset();
    Engine.Step();
    EXPECT_EQ(Changes.Num(), 2);
}
