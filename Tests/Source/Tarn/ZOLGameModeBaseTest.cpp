// The game mode base: the page stack and its event order, key forwarding, travel along the
// level stack, streaming-level queries, the develop flag, the launcher and the pumps.
#include "Core/Log.h"
#include "PageTestSupport.h"

#include <fstream>
#include <sys/stat.h>

#include "Engine/LevelStreaming.h"
#include "FunapiSession.h"
#include "FunapiSessionTesting.h"
#include "FunapiTasks.h"
#include "Kismet/GameplayStatics.h"
#include "MainMode.h"
#include "Singleton.h"

namespace
{
class GameModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitReflection();
        // A fatal failure in SetUp makes googletest skip the test body, so tests may use Mode
        // without checking it again.
        ASSERT_TRUE(Game.Start(PageTestConfig()));
        Mode = Cast<AZOLGameModeBase>(Game.Loop.GetWorld()->GetAuthGameMode());
        ASSERT_NE(Mode, nullptr);
        // Events logged while the game started are dropped, so each test's expected log begins
        // with its own first push.
        EventLog().Empty();
    }
    UTestLoggingPage* Page(const char* Name) { return NewPage(Game.Loop.GetWorld(), Name); }
    UGameViewportClient* Viewport() { return GEngine->GameViewport; }

    // The order of these two members matters: Game's initializer reads Saves.Path, so Saves must
    // be built first. Destruction runs the other way round, and the game ends while its directory
    // still exists.
    FTempDirectory Saves;
    FTestGame Game{Saves.Path};
    // This points at the mode of the map opened in SetUp. Opening another level brings a new mode,
    // so a test that travels must fetch it again before further use.
    AZOLGameModeBase* Mode = nullptr;
};

using Log = TArray<FString>;
} // namespace

TEST_F(GameModeTest, PushesDeactivateTheCoveredPageAndActivateTheNewOne)
{
    UTestLoggingPage* A = Page("A");
    UTestLoggingPage* B = Page("B");
    Mode->PushWidget(A, false);
    Mode->PushWidget(B, true);
    // Log entries read page, event, z-order. The second argument of PushWidget picks the z-order:
    // false gives 0, true gives 999. The covered page hears Deactivate and Back before the new
    // page hears Activate, so two pages are never active together.
    EXPECT_EQ(EventLog(), (Log{"A:Activate", "A:Front:z0", "A:Deactivate", "A:Back:z0", "B:Activate", "B:Front:z999"}));
    EXPECT_EQ(Mode->GetDepth(), 2);
    EXPECT_EQ(Mode->GetTopWidget(), B);
    EXPECT_EQ(Viewport()->GetKeyboardFocus(), B);
    EXPECT_FALSE(A->GetIsEnabled()); // covered pages stay in the viewport, disabled
    EXPECT_TRUE(A->IsInViewport());
    EXPECT_TRUE(Mode->EscKey());
    EXPECT_EQ(EventLog().Last(), "B:Esc:z999");
}

TEST_F(GameModeTest, FocusFollowsThePageOnTopWhenFrontPopsItsPage)
{
    UTestLoggingPage* A = Page("A");
    UTestLoggingPage* B = Page("B");
    Mode->PushWidget(A, false);
    B->OnFront = [](UTestLoggingPage* P) {
        P->OnFront = nullptr;
        P->PopWidget();
    };
    Mode->PushWidget(B, false);
    // B pops itself from inside its own push, so A is uncovered before PushWidget(B) returns. The
    // rest of that push must not hand the focus to B, which has already left the stack.
    EXPECT_EQ(Mode->GetTopWidget(), A);
    EXPECT_EQ(Viewport()->GetKeyboardFocus(), A);
}

TEST_F(GameModeTest, PopsUncoverThePageBelowAndCountsAsAskedButAtLeastOnce)
{
    UTestLoggingPage* A = Page("A");
    UTestLoggingPage* B = Page("B");
    UTestLoggingPage* C = Page("C");
    Mode->PushWidget(A, false);
    Mode->PushWidget(B, false);
    EventLog().Empty();
    Mode->PopWidget(1);
    // The popped page hears only Pop, without Deactivate or Back. The page below is then entered
    // with the same two events as on a push.
    EXPECT_EQ(EventLog(), (Log{"B:Pop:z0", "A:Activate", "A:Front:z0"}));
    EXPECT_FALSE(B->IsInViewport());
    EXPECT_EQ(Mode->GetTopWidget(), A);

    Mode->PushWidget(B, false);
    Mode->PopWidget(0); // pops one
    EXPECT_EQ(Mode->GetDepth(), 1);
    Mode->PushWidget(B, false);
    // Two entries are on the stack, so a count of 5 pops both and ends there.
    Mode->PopWidget(5); // stops when empty
    EXPECT_EQ(Mode->GetDepth(), 0);
    EXPECT_EQ(Mode->GetTopWidget(), nullptr);

    Mode->PushWidget(A, false);
    Mode->PushWidget(B, false);
    Mode->PushWidget(C, false);
    EventLog().Empty();
    Mode->ReturnToTopWidget();
    // Pages go one at a time: with A, B, C stacked, popping C enters B, and popping B enters A. B
    // is therefore activated and shown for a moment before its own pop. The bottom entry is the
    // one that stays.
    EXPECT_EQ(EventLog(), (Log{"C:Pop:z0", "B:Activate", "B:Front:z0", "B:Pop:z0", "A:Activate", "A:Front:z0"}));
    EXPECT_EQ(Mode->GetWidgetStack(), (TArray<UZOLUserWidget*>{A}));
}

TEST_F(GameModeTest, KeysReachOnlyALiveTopPage)
{
    EXPECT_FALSE(Mode->EscKey()); // empty stack
    Mode->PushWidget(Page("A"), false);
    // The result is the page's own answer: this page takes 3 and refuses 4, and a refusal comes
    // back as false just like a missing page does.
    EXPECT_TRUE(Mode->Num(3));
    EXPECT_FALSE(Mode->Num(4));
    EXPECT_FALSE(Mode->BKey()); // not implemented by the content: false

    Mode->PushWidget(nullptr, false); // an entry without a page
    // The null entry counts towards the depth and blocks the keys. EscKey does not look further
    // down to A, which answers again once the entry is popped.
    EXPECT_EQ(Mode->GetDepth(), 2);
    EXPECT_FALSE(Mode->EscKey());
    Mode->PopWidget(1);
    EXPECT_TRUE(Mode->EscKey());

    UTestLoggingPage* Dying = Page("Dying");
    Mode->PushWidget(Dying, false);
    Dying->MarkPendingKill();
    // A page marked for destruction is refused at once, before the frame that really destroys it.
    EXPECT_FALSE(Mode->EscKey());
    Game.Step(); // the page is destroyed; its entry reads as no page
    EXPECT_FALSE(Mode->EscKey());
    // Popping has to get past the entry of the destroyed page to reach A below it.
    Mode->PopAllWidget();
    EXPECT_EQ(Mode->GetDepth(), 0);
}

TEST_F(GameModeTest, APageOnTopTwiceIsEnteredAgainButAddedOnce)
{
    UTestLoggingPage* A = Page("A");
    Mode->PushWidget(A, false);
    EventLog().Empty();
    Mode->PushWidget(A, true);
    EXPECT_EQ(EventLog(), (Log{"A:Deactivate", "A:Back:z0", "A:Activate", "A:Front:z0"}));
    // The second push asked for the top z-order, yet the page keeps 0 from the first one, because
    // a page already in the viewport is not added again.
    EXPECT_EQ(Viewport()->GetZOrder(A), 0);
    Mode->PopWidget(1);
    EXPECT_FALSE(A->IsInViewport()); // removed although the lower entry still holds it
    EXPECT_EQ(Mode->GetDepth(), 1);
}

TEST_F(GameModeTest, PageCallbacksMayPushAndPopReentrantly)
{
    UTestLoggingPage* A = Page("A");
    UTestLoggingPage* B = Page("B");
    UTestLoggingPage* C = Page("C");
    // A page that pops itself when it is shown, and one that pushes another when popped.
    B->OnFront = [&](UTestLoggingPage*) { Mode->PopWidget(1); };
    C->OnPop = [&](UTestLoggingPage*) { Mode->PushWidget(B, false); };
    Mode->PushWidget(A, false);
    Mode->PushWidget(B, false);
    // B's Front handler pops B while PushWidget(B) is still running, so the stack is back to A
    // alone when the push returns.
    EXPECT_EQ(Mode->GetTopWidget(), A);
    EXPECT_EQ(Mode->GetDepth(), 1);

    B->OnFront = nullptr;
    Mode->PushWidget(C, false);
    // During this pop C's handler pushes B. The pop must remove C's entry, not whatever is on top
    // by then, and must not enter the new top page again, since the nested push has done so.
    Mode->PopWidget(1);
    // C's entry is gone, B (pushed during C's pop) is on top and was not entered twice.
    EXPECT_EQ(Mode->GetWidgetStack(), (TArray<UZOLUserWidget*>{A, B}));
    EXPECT_EQ(Mode->GetTopWidget(), B);
    int32 BFronts = 0;
    // The log has not been emptied since SetUp, so the count covers the whole test. A third
    // B:Front would mean that the outer pop entered B once more.
    for (const FString& E : EventLog()) BFronts += E.StartsWith("B:Front") ? 1 : 0;
    EXPECT_EQ(BFronts, 2); // once in the first push, once in the push from C's pop

    // A page that pushes itself whenever it is popped cannot keep EndPlay from ending.
    A->OnPop = [&](UTestLoggingPage* Self) { Mode->PushWidget(Self, false); };
    // Each pop of A pushes A again, so a plain loop until the stack is empty would never finish.
    // The call must both return and leave nothing behind.
    Mode->PopAllWidget();
    EXPECT_EQ(Mode->GetDepth(), 0);
}

TEST_F(GameModeTest, EndingTheMapPopsEveryPage)
{
    UTestLoggingPage* A = Page("A");
    UTestLoggingPage* B = Page("B");
    Mode->PushWidget(A, false);
    Mode->PushWidget(B, false);
    EventLog().Empty();
    // OpenLevel only asks for the travel. The map changes in the Step below, and the old mode's
    // pages are popped as part of it.
    UGameplayStatics::OpenLevel(Mode, "Room");
    Game.Step();
    // Pages leave from the top down as in ordinary pops, so A is entered once more before it is
    // popped itself.
    EXPECT_EQ(EventLog(), (Log{"B:Pop:z0", "A:Activate", "A:Front:z0", "A:Pop:z0"}));
    EXPECT_TRUE(Viewport()->GetViewportWidgets().empty());
    EXPECT_EQ(Game.Loop.GetWorld()->GetMapName(), "Room");
}

TEST_F(GameModeTest, PushWidgetExHandsTheDelegateToThePageBeforeActivation)
{
    UTestLoggingPage* A = Page("A");
    FNotifyGameViewportChanged Notify;
    Notify.BindUFunction(A, "BP_Front");
    Mode->PushWidgetEx(A, false, Notify);
    EXPECT_EQ(A->OnNotifyGameViewportChanged.GetUObject(), A);
    // The object and the function name are compared separately, so a delegate that arrived unbound
    // or half copied would fail.
    EXPECT_EQ(A->OnNotifyGameViewportChanged.GetFunctionName(), FName("BP_Front"));
}

TEST_F(GameModeTest, LevelTravelAlongTheSingletonsStack)
{
    // The test configuration has no singleton: the maps still open, the stack does nothing.
    Mode->PushPhotonLevel("Plaza", EPhotonGameState::EConnecting);
    EXPECT_EQ(Game.Loop.GetPendingTravel(), "Photon");
    Game.Step();
    Mode = Cast<AZOLGameModeBase>(Game.Loop.GetWorld()->GetAuthGameMode());
    // With no stack to read, the front record falls back to EMain even though the map just opened
    // is "Photon".
    EXPECT_EQ(Mode->FrontGameModeRecord().GameMode, EGameMode::EMain);
    Mode->PopLevel(1);
    EXPECT_EQ(Game.Loop.GetPendingTravel(), "");
}

// This is a plain TEST because the singleton's class name has to be in the configuration before
// Start, and the fixture has already started its game by the time a test body runs.
TEST(GameModeLevels, WithASingletonTheStackDecidesTheMap)
{
    InitReflection();
    FTempDirectory Saves;
    FTestGame Game(Saves.Path);
    FProjectConfig Config = PageTestConfig();
    Config.GameSingletonClassName = "Singleton";
    ASSERT_TRUE(Game.Start(Config));
    // The mode is looked up on every use, since each travel below replaces it and a kept pointer
    // would go stale.
    auto ModeOf = [&] { return Cast<AZOLGameModeBase>(Game.Loop.GetWorld()->GetAuthGameMode()); };
    USingleton* S = USingleton::GetSingleton(nullptr);

    ModeOf()->PushPhotonLevel("Plaza", EPhotonGameState::EConnecting);
    // Two pushes before a single Step leave two records but cause one travel. The later record,
    // Hall, is in front when the map opens.
    ModeOf()->PushPhotonLevel("Hall", EPhotonGameState::ELoading);
    Game.Step();
    EXPECT_EQ(Game.Loop.GetWorld()->GetMapName(), "Photon");
    EXPECT_EQ(ModeOf()->FrontGameModeRecord().StreamingLevelName, FName("Hall"));

    ModeOf()->PopLevel(1); // uncovers the Plaza record: back to "Photon"
    EXPECT_EQ(Game.Loop.GetPendingTravel(), "Photon");
    Game.Step();
    ModeOf()->PopLevel(1); // stack empty: "Main", entered at the opening
    EXPECT_EQ(Game.Loop.GetPendingTravel(), "Main");
    EXPECT_EQ(S->EntryState, EMainState::EOpening);
    Game.Step();
    EXPECT_NE(Cast<AMainMode>(ModeOf()), nullptr);

    // This puts a record on the stack, so that the check for an empty stack after
    // ReturnToMainLevel means something.
    S->PushPhotonLevel("A", EPhotonGameState::ENull);
    ModeOf()->ReturnToMainLevel(EMainState::ELogin);
    EXPECT_EQ(S->StackGameMode.Num(), 0);
    EXPECT_EQ(S->EntryState, EMainState::ELogin);
    EXPECT_EQ(Game.Loop.GetPendingTravel(), "Main");
    // No state: the first one stands in for it, and the game says so.
    FLog::ClearRecentWarnings();
    // 8 lies outside the states. It is stored as ENull instead of as the raw number, the travel
    // still happens, and one warning is logged.
    ModeOf()->ReturnToMainLevel(static_cast<EMainState>(8));
    EXPECT_EQ(S->EntryState, EMainState::ENull);
    EXPECT_EQ(Game.Loop.GetPendingTravel(), "Main");
    Game.Step();
    ModeOf()->PushPhotonLevel("B", static_cast<EPhotonGameState>(7));
    ASSERT_EQ(S->StackGameMode.Num(), 1);
    EXPECT_EQ(S->FrontGameModeRecord().StartPhotonState, EPhotonGameState::ENull);
    EXPECT_EQ(Game.Loop.GetPendingTravel(), "Photon");
    // One warning comes from the bad main state and one from the bad photon state, counted since
    // the list was cleared.
    EXPECT_EQ(FLog::RecentWarnings().Num(), 2);
    Game.Step();
    S->PopAllLevel();
    ModeOf()->ReturnToMainLevel(EMainState::ELogin);
    Game.Step();

    // The stack is empty and the entry state is ELogin. The pop that emptied the stack earlier set
    // EOpening, so a count of 0 or -2 that was treated as a real pop would show in the check
    // below.
    ModeOf()->PopLevel(0);
    ModeOf()->PopLevel(-2);
    EXPECT_EQ(S->EntryState, EMainState::ELogin);
}

TEST_F(GameModeTest, StreamingLevelQueries)
{
    EXPECT_FALSE(Mode->IsLevelLoaded());
    UWorld* World = Game.Loop.GetWorld();
    ULevelStreaming* First = World->AddStreamingLevel("Plaza");
    ULevelStreaming* Second = World->AddStreamingLevel("Hall");
    EXPECT_EQ(Mode->GetStreamingLevels(), (TArray<ULevelStreaming*>{First, Second}));
    Second->bVisible = true; // visible but not loaded counts for neither
    EXPECT_FALSE(Mode->IsLevelLoaded());
    EXPECT_FALSE(Mode->IsLevelVisible());
    // First is now loaded but hidden, while Second is visible but not loaded. One loaded level is
    // enough for IsLevelLoaded, but IsLevelVisible needs both flags on the same level.
    First->bLoaded = true;
    EXPECT_TRUE(Mode->IsLevelLoaded());
    EXPECT_FALSE(Mode->IsLevelVisible());
    Second->bLoaded = true;
    EXPECT_TRUE(Mode->IsLevelVisible());
}

TEST_F(GameModeTest, DevelopModeIsProcessWideAndNeverCleared)
{
    // This holds only while nothing earlier in the same process has called DevelopMode, since no
    // later map or game mode resets the flag.
    EXPECT_FALSE(Mode->GetDevelopMode());
    Mode->DevelopMode();
    UGameplayStatics::OpenLevel(Mode, "Room");
    Game.Step();
    auto* Next = Cast<AZOLGameModeBase>(Game.Loop.GetWorld()->GetAuthGameMode());
    EXPECT_TRUE(Next->GetDevelopMode());
}

TEST_F(GameModeTest, InstallNewLauncherStartsTheProgramWithoutAShell)
{
    FString Marker = Saves.Path + "/started";
    FString Script = Saves.Path + "/launcher.sh";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before anything tries to run the script.
    std::ofstream(Script) << "#!/bin/sh\ntouch '" << Marker << "'\n";
    chmod(Script.c_str(), 0755);
    // A path with shell syntax in it is a file name like any other: nothing runs.
    Mode->InstallNewLauncher(Script + "; touch " + Saves.Path + "/injected");
    Mode->InstallNewLauncher(Saves.Path + "/missing");
    Mode->InstallNewLauncher("");
    // The good path comes last, so the three failed launches before it must not keep a later one
    // from working.
    Mode->InstallNewLauncher(Script);
    struct stat Info;
    bool bStarted = false;
    // The program runs beside the test, so its marker is polled for: up to 2000 tries with a pause
    // of 1 ms, about two seconds at least before giving up.
    for (int I = 0; I < 2000 && !bStarted; ++I)
    {
        bStarted = stat(Marker.c_str(), &Info) == 0;
        if (!bStarted) usleep(1000);
    }
    EXPECT_TRUE(bStarted);
    // A result other than 0 means that the file is absent. The call that might have made it came
    // before the good launch, so waiting for the marker has given it time to show.
    EXPECT_NE(stat((Saves.Path + "/injected").c_str(), &Info), 0);
}

TEST_F(GameModeTest, HttpPairNeverAnswers)
{
    // A content page whose functions the two delegates are bound to.
    static UClass* ListenerClass = [] {
        FContentClass Def("WBP_HttpListener", UTestLoggingPage::StaticClass());
        Def.Function("OnError", FHttpErrorDelegate::StaticSignature(), [](FContentCall&) { EventLog().Add("OnError"); })
            .Function("OnRespone", FHttpResponeDelegate::StaticSignature(),
                      [](FContentCall&) { EventLog().Add("OnRespone"); });
        // The static initializer runs once per process, so the class is registered a single time
        // and reused if the test is repeated.
        return Def.Register();
    }();
    ASSERT_NE(ListenerClass, nullptr);
    auto* Listener = NewObject<UTestLoggingPage>(Game.Loop.GetWorld(), ListenerClass, "Listener");
    FHttpErrorDelegate OnError;
    FHttpResponeDelegate OnRespone;
    OnError.BindUFunction(Listener, "OnError");
    OnRespone.BindUFunction(Listener, "OnRespone");
    // Unbound delegates would leave the log empty too, and the test would then pass without
    // showing anything.
    ASSERT_TRUE(OnError.IsBound() && OnRespone.IsBound());
    EventLog().Empty();
    Mode->HttpLoad("key", OnError, OnRespone);
    Mode->HttpSave("key", OnError, OnRespone);
    Game.Step(3);
    EXPECT_TRUE(EventLog().empty());
}

TEST(GameModePumps, OnlyATickingModeRunsTheThreePumpsInOrder)
{
    InitReflection();
    FTempDirectory Saves;
    FTestGame Game(Saves.Path);
    ASSERT_TRUE(Game.Start(PageTestConfig()));
    TArray<FString> Order;
    auto Session = fun::FunapiSession::Create("127.0.0.1");
    Session->AddTransportEventCallback([&](const std::shared_ptr<fun::FunapiSession>&, fun::TransportProtocol,
                                           fun::TransportEventType) { Order.Add("session"); });
    // The async task is posted before the main one, while the expected order is session, main,
    // async. The order therefore comes from the pumps and not from the posting.
    auto Post = [&] {
        fun::FunapiSessionTesting::InjectTransportEvent(Session, fun::TransportProtocol::kTcp,
                                                        fun::TransportEventType::kStarted);
        fun::FunapiTasks::PostToAsyncQueue([&] { Order.Add("async"); });
        fun::FunapiTasks::PostToMainQueue([&] { Order.Add("main"); });
    };
    Post();
    Game.Step(3); // the base mode used directly does not tick
    // None of the three items is lost by not ticking: they stay queued and are delivered after the
    // travel to "Main", without a second Post.
    EXPECT_TRUE(Order.empty());

    UGameplayStatics::OpenLevel(Game.Loop.GetWorld(), "Main");
    Game.Step(); // travel; the main mode ticks from the next frame on
    Game.Step();
    EXPECT_EQ(Order, (TArray<FString>{"session", "main", "async"}));

    UGameplayStatics::OpenLevel(Game.Loop.GetWorld(), "Room");
    Game.Step();
    Order.Empty();
    Post();
    Game.Step(2); // the launcher mode does not tick either
    EXPECT_TRUE(Order.empty());
    // The tasks left by the last Post hold Order by reference. They are run here, while Order
    // still exists, so that no later test in the process runs them.
    fun::FunapiTasks::UpdateAll();
}
