// The web-browser widget over the engine's browser stand-in: calls before and after the build,
// a rebuild, address changes from either thread, and popup requests answered from the
// browser's own thread while handlers come and go and the widget itself is destroyed.
#include "../TarnTestSupport.h"

#include "UObject/Content.h"
#include "Widget/ZOLWebBrowser.h"

namespace
{
// Handlers in the content class append here, and the tests compare the whole list, so a missing,
// repeated or reordered call fails the comparison. The fixture empties it before each test, and
// tests empty it again between phases.
TArray<FString> GLog;

// The content's page object whose functions the widget's delegates call.
UClass* HostClass()
{
    static UClass* Class = [] {
        FContentClass Def("WBP_BrowserHost", UObject::StaticClass());
        auto Popup = [](const char* Tag) {
            return [Tag](FContentCall& C) {
                GLog.Add(FString(Tag) + ":" + C.Get<FString>("URL") + "|" + C.Get<FString>("Frame") +
                         (IsInGameThread() ? "" : " OFF THE GAME THREAD"));
            };
        };
        Def.Function("OnUrl", FOnUrlChanged::StaticSignature(),
                     [](FContentCall& C) {
                         GLog.Add("url:" + C.Get<FText>("Text").ToString() +
                                  (IsInGameThread() ? "" : " OFF THE GAME THREAD"));
                     })
            .Function("OnPopup", FOnBeforePopup::StaticSignature(), Popup("popup"))
            .Function("OnPopupToo", FOnBeforePopup::StaticSignature(), Popup("popup too"));
        UClass* C = Def.Register();
        EXPECT_NE(C, nullptr) << Def.Error();
        return C;
    }();
    return Class;
}

UClass* BrowserClass()
{
    static UClass* Class = [] {
        // The defaults are set on a derived content class, so the tests also show that values
        // given by content reach the browser when it is built.
        FContentClass Def("WB_TestBrowser", UZOLWebBrowser::StaticClass());
        Def.Default("InitialURL", FString("https://start.example/")).Default("bSupportsTransparency", true);
        return Def.Register();
    }();
    return Class;
}

class ZOLWebBrowserTest : public ::testing::Test
{
protected:
    // The order matters: reflection comes before the game starts, and the objects need the world
    // of the running game as their outer.
    void SetUp() override
    {
        InitReflection();
        ASSERT_TRUE(Game.Start(TarnTestConfig()));
        GLog.Empty();
        Host = NewObject<UObject>(Game.Loop.GetWorld(), HostClass());
        Widget = NewObject<UZOLWebBrowser>(Game.Loop.GetWorld(), BrowserClass());
    }
    // Builds the widget as showing it would; the test holds the browser as its parent would.
    TSharedPtr<SWebBrowser> Build()
    {
        // Kept in the fixture so the built widget outlives the caller's local pointer. The cast in
        // the next step is unchecked and relies on TakeWidget handing back the browser itself, not
        // a wrapper around it.
        Shown = Widget->TakeWidget();
        return std::static_pointer_cast<SWebBrowser>(Shown);
    }
    FString Url()
    {
        // Starts with a value no test expects, so a call that succeeds but never writes its result
        // is noticed when the caller expects an empty address.
        FString Out = "unset";
        EXPECT_EQ(Blueprint::CallR(Widget, "GetUrl", Out), EBlueprintAccess::Ok);
        return Out;
    }
    // Writes straight into the property's storage, with no setter involved, which is how a value
    // changes without the built browser hearing of it. The name must exist and T must be the exact
    // stored type, as neither is checked.
    template <typename T>
    void SetEditorProperty(const char* Name, const T& Value)
    {
        *UZOLWebBrowser::StaticClass()->FindPropertyByName(Name)->ValuePtr<T>(Widget) = Value;
    }
    // Collects at once instead of waiting for a later frame, so the tests decide exactly when the
    // object goes. The caller's raw pointer must not be used afterwards.
    void Destroy(UObject* Object)
    {
        Object->MarkPendingKill();
        FUObjectArray::Get().CollectGarbage();
    }

    FTempDirectory Saves;
    // Declared after the directory because its initializer reads the path. Members are destroyed
    // in reverse, so the shown widget goes first, then the game, and the directory last.
    FTestGame Game{Saves.Path};
    UObject* Host = nullptr;
    UZOLWebBrowser* Widget = nullptr;
    TSharedPtr<SWidget> Shown;
};
} // namespace

TEST_F(ZOLWebBrowserTest, CallsDoNothingBeforeTheBuildAndReachTheBrowserAfter)
{
    EXPECT_TRUE(Widget->bIsVariable);
    EXPECT_EQ(Url(), "");
    // Not empty to begin with, so the check below proves that the getter wrote an empty title
    // before there was a browser.
    FText Title = FText::FromString("unset");
    Blueprint::CallR(Widget, "GetTitleText", Title);
    EXPECT_TRUE(Title.IsEmpty());
    Blueprint::Call(Widget, "LoadURL", FString("https://early.example/"));
    Blueprint::Call(Widget, "LoadString", FString("<p>early</p>"), FString("about:early"));
    Blueprint::Call(Widget, "ExecuteJavascript", FString("early()"));
    Blueprint::Call(Widget, "BindUObject", FString("early"), Host, true);

    TSharedPtr<SWebBrowser> Browser = Build();
    ASSERT_NE(Browser, nullptr);
    const TSharedPtr<FWebBrowserWindow>& Window = Browser->GetWindow();
    // Nothing was queued for later: only the first address was loaded.
    ASSERT_EQ(Window->GetLoads().Num(), 1);
    EXPECT_EQ(Window->GetLoads()[0].Url, "https://start.example/");
    EXPECT_TRUE(Window->GetScripts().empty());
    EXPECT_TRUE(Window->GetBindings().empty());
    EXPECT_FALSE(Browser->GetArguments().bShowControls);
    EXPECT_FALSE(Browser->GetArguments().bShowAddressBar);
    EXPECT_TRUE(Browser->GetArguments().bSupportsTransparency);
    EXPECT_EQ(Url(), "https://start.example/");

    Blueprint::Call(Widget, "LoadURL", FString("https://next.example/"));
    Blueprint::Call(Widget, "LoadString", FString("<p>x</p>"), FString("about:x"));
    Blueprint::Call(Widget, "ExecuteJavascript", FString("go()"));
    // Both names are bound to the same object. After the unbind one entry is left, which shows
    // that removing "tarn" does not take "keep" with it.
    Blueprint::Call(Widget, "BindUObject", FString("tarn"), Host, false);
    Blueprint::Call(Widget, "BindUObject", FString("keep"), Host, true);
    Blueprint::Call(Widget, "UnbindUObject", FString("tarn"), Host, false);
    Window->PageSetsTitle("Tarn");
    Blueprint::CallR(Widget, "GetTitleText", Title);
    EXPECT_EQ(Title.ToString(), "Tarn");
    EXPECT_EQ(Url(), "about:x");
    ASSERT_EQ(Window->GetLoads().Num(), 3);
    EXPECT_EQ(Window->GetLoads()[2].Contents, "<p>x</p>");
    EXPECT_EQ(Window->GetScripts(), (TArray<FString>{"go()"}));
    ASSERT_EQ(Window->GetBindings().Num(), 1);
    EXPECT_EQ(Window->GetBindings()[0].Name, "keep");
    EXPECT_TRUE(Window->GetBindings()[0].bIsPermanent);

    // Settings changed after the build wait for the next one.
    SetEditorProperty("InitialURL", FString("https://other.example/"));
    SetEditorProperty("bSupportsTransparency", false);
    EXPECT_EQ(Url(), "about:x");
    // Browser and Shown still hold the old browser here, so the empty address that follows means
    // the widget has let go of it, not that the browser has died.
    Widget->ReleaseSlateResources(true);
    EXPECT_EQ(Url(), "");
    Shown.reset();
    TSharedPtr<SWebBrowser> Rebuilt = Build();
    // The old browser is still alive through the local pointer, so the new one cannot have been
    // given the same memory and the inequality means a real rebuild.
    EXPECT_NE(Rebuilt, Browser);
    EXPECT_EQ(Url(), "https://other.example/");
    EXPECT_FALSE(Rebuilt->GetArguments().bSupportsTransparency);
}

TEST_F(ZOLWebBrowserTest, AddressChangesReachEveryHandlerOnTheGameThread)
{
    UObject* Second = NewObject<UObject>(Game.Loop.GetWorld(), HostClass());
    Widget->OnUrlChanged.AddUFunction(Host, "OnUrl");
    Widget->OnUrlChanged.AddUFunction(Second, "OnUrl");
    TSharedPtr<SWebBrowser> Browser = Build();
    Blueprint::Call(Widget, "LoadURL", FString("https://a.example/"));
    Game.Step();
    EXPECT_EQ(GLog, (TArray<FString>{"url:https://a.example/", "url:https://a.example/"}));

    // Reported on the browser's thread: posted, and handed on in the next frame.
    GLog.Empty();
    Browser->GetWindow()->PageNavigatesOnBrowserThread("https://b.example/");
    Browser->GetWindow()->WaitForBrowserThread();
    EXPECT_TRUE(GLog.empty());
    Game.Step();
    EXPECT_EQ(GLog, (TArray<FString>{"url:https://b.example/", "url:https://b.example/"}));

    // The widget destroyed after the report was posted and before the frame: it reaches nothing.
    GLog.Empty();
    Browser->GetWindow()->PageNavigatesOnBrowserThread("https://c.example/");
    Browser->GetWindow()->WaitForBrowserThread();
    Destroy(Widget);
    Game.Step();
    EXPECT_TRUE(GLog.empty());
}

TEST_F(ZOLWebBrowserTest, PopupRequestsOnEitherThread)
{
    TSharedPtr<SWebBrowser> Browser = Build();
    // A copy of the pointer, not a reference, so the window stays available for its answers
    // whatever happens to the widget.
    const TSharedPtr<FWebBrowserWindow> Window = Browser->GetWindow();
    // Refers into the browser's own arguments, so Browser has to stay alive while it is used.
    // Calling it directly asks the widget on the test's thread, which is the game thread.
    const auto& AskOnGameThread = Browser->GetArguments().OnBeforePopup;

    // No handler: not taken, on either thread.
    EXPECT_FALSE(AskOnGameThread("https://p.example/", "_blank"));
    Window->PageRequestsPopup("https://p.example/", "_blank");
    // The answers are written from the browser's thread, so each read of them comes after this
    // wait.
    Window->WaitForBrowserThread();
    EXPECT_EQ(Window->GetPopupAnswers(), (TArray<bool>{false}));

    // Two handlers on the game thread: each receives it once, at once.
    Widget->OnBeforePopup.AddUFunction(Host, "OnPopup");
    // The same object with a different function counts as a second handler, and the log shows the
    // two called in the order they were added.
    Widget->OnBeforePopup.AddUFunction(Host, "OnPopupToo");
    EXPECT_TRUE(AskOnGameThread("https://p.example/", "_blank"));
    EXPECT_EQ(GLog, (TArray<FString>{"popup:https://p.example/|_blank", "popup too:https://p.example/|_blank"}));

    // On the browser's thread: taken at once, handed on in a later frame on the game thread.
    GLog.Empty();
    Window->PageRequestsPopup("https://q.example/", "side");
    Window->WaitForBrowserThread();
    // The page gets its yes before any handler has run; the empty log on the next line shows that
    // the answer did not wait for them.
    EXPECT_EQ(Window->GetPopupAnswers().back(), true);
    EXPECT_TRUE(GLog.empty());
    Game.Step();
    EXPECT_EQ(GLog, (TArray<FString>{"popup:https://q.example/|side", "popup too:https://q.example/|side"}));

    // Handlers removed before the frame: nothing is broadcast.
    GLog.Empty();
    Window->PageRequestsPopup("https://r.example/", "side");
    Window->WaitForBrowserThread();
    // The answer was settled while handlers were bound, so clearing them afterwards does not
    // change it. Only the broadcast that was still to come is dropped.
    EXPECT_EQ(Window->GetPopupAnswers().back(), true);
    Widget->OnBeforePopup.Clear();
    Game.Step();
    EXPECT_TRUE(GLog.empty());

    // The widget destroyed before the frame: nothing happens.
    Widget->OnBeforePopup.AddUFunction(Host, "OnPopup");
    Window->PageRequestsPopup("https://s.example/", "side");
    Window->WaitForBrowserThread();
    EXPECT_EQ(Window->GetPopupAnswers().back(), true);
    // The yes has been given and the broadcast is still pending when the widget goes. The next
    // frame runs with the widget already collected and must not reach its handlers.
    Destroy(Widget);
    Game.Step();
    EXPECT_TRUE(GLog.empty());
}

TEST_F(ZOLWebBrowserTest, PopupsAnsweredWhileTheWidgetIsDestroyed)
{
    // Which requests are answered before the widget dies depends on timing, so the race is
    // repeated: 20 rounds of 8 requests, 160 in all.
    for (int Round = 0; Round < 20; ++Round)
    {
        UZOLWebBrowser* Doomed = NewObject<UZOLWebBrowser>(Game.Loop.GetWorld(), BrowserClass());
        Doomed->OnBeforePopup.AddUFunction(Host, "OnPopup");
        TSharedPtr<SWebBrowser> Browser = std::static_pointer_cast<SWebBrowser>(Doomed->TakeWidget());
        const TSharedPtr<FWebBrowserWindow> Window = Browser->GetWindow();
        // The test gives up its share of the browser, so it does not keep it alive past the
        // widget. The window is held separately to collect the answers.
        Browser.reset();
        for (int I = 0; I < 8; ++I) Window->PageRequestsPopup("https://race.example/", "side");
        Destroy(Doomed); // while the browser thread answers
        Window->WaitForBrowserThread();
        Game.Step();
        // Only the number is checked, since a request may rightly get yes or no depending on when
        // the widget went. Each must still get an answer, or the page would be left waiting.
        EXPECT_EQ(Window->GetPopupAnswers().Num(), 8);
    }
    // No frame runs between the requests and the destruction, so a broadcast posted in time still
    // finds its widget gone.
    EXPECT_TRUE(GLog.empty());
}
