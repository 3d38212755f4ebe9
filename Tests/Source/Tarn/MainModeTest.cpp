// The start-up game mode's state machine, SaveCharacter, and the launcher mode.
#include "PageTestSupport.h"

#include "Kismet/GameplayStatics.h"
#include "MainMode.h"
#include "Singleton.h"

namespace
{
// The content's start-up mode: logs every state event with its mode and time.
UClass* LoggingMainModeClass()
{
    // The static keeps one registration for the whole run, since each test's SetUp asks for the
    // class again. A handler captures its event name by value; the pointer leads to a string
    // literal, so it stays valid after this lambda has returned.
    static UClass* Class = [] {
        FContentClass Def("BP_TestMainMode", AMainMode::StaticClass());
        for (const char* Event : {"BP_NullState", "BP_UpdateState", "BP_LogoState", "BP_LoginState", "BP_OpeningState",
                                  "BP_MainMenuState", "BP_CharacterSelectState", "BP_EnterTheMetaverse"})
            Def.On(Event, [Event](FContentCall& C) {
                FString Mode =
                    StaticEnum<EGameTickMode>()->GetNameStringByValue(static_cast<int64>(C.Get<EGameTickMode>("Mode")));
                // %g drops trailing zeros, so an entering event with time 0 reads
                // "BP_LogoState:Enter:0" and a quarter-second tick "BP_LogoState:Tick:0.25".
                EventLog().Add(FString(Event) + ":" + Mode + ":" + FString::Printf("%g", C.Get<float>("DeltaTime")));
            });
        UClass* Registered = Def.Register();
        EXPECT_NE(Registered, nullptr) << Def.Error();
        return Registered;
    }();
    return Class;
}

class MainModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitReflection();
        FProjectConfig Config = PageTestConfig();
        Config.GameSingletonClassName = "Singleton";
        Config.GameDefaultMap = "Main";
        // The class must be registered before Start, because the config refers to it by path
        // alone.
        LoggingMainModeClass();
        Config.MapGameModes.Add("Main", "/Game.BP_TestMainMode");
        EventLog().Empty();
        ASSERT_TRUE(Game.Start(Config));
        Mode = Cast<AMainMode>(Game.Loop.GetWorld()->GetAuthGameMode());
        ASSERT_NE(Mode, nullptr);
    }
    TArray<FString> Frame(float DeltaTime = 0.25f)
    {
        // Clearing first limits the returned copy to what this one frame raised.
        EventLog().Empty();
        Game.Step(1, DeltaTime);
        return EventLog();
    }
    FTempDirectory Saves;
    // Game is built from Saves.Path, so Saves has to stay declared above it; destruction runs in
    // reverse, so Game goes first.
    FTestGame Game{Saves.Path};
    AMainMode* Mode = nullptr;
};

using Log = TArray<FString>;
} // namespace

TEST_F(MainModeTest, FirstFrameLeavesNullAndEntersTheLogo)
{
    EXPECT_EQ(Mode->NextStates, (TArray<EMainState>{EMainState::ELogo}));
    EXPECT_EQ(Frame(), (Log{"BP_NullState:Leave:0", "BP_LogoState:Enter:0", "BP_LogoState:Tick:0.25"}));
    EXPECT_EQ(Frame(0.5f), (Log{"BP_LogoState:Tick:0.5"}));
    EXPECT_TRUE(Mode->NextStates.empty());
}

TEST_F(MainModeTest, OneTransitionPerFrameInTheOrderQueued)
{
    Frame();
    Mode->ChangeFSMState(EMainState::ELogin);
    Mode->ChangeFSMState(EMainState::EOpening);
    EXPECT_EQ(Frame(), (Log{"BP_LogoState:Leave:0", "BP_LoginState:Enter:0", "BP_LoginState:Tick:0.25"}));
    EXPECT_EQ(Frame(), (Log{"BP_LoginState:Leave:0", "BP_OpeningState:Enter:0", "BP_OpeningState:Tick:0.25"}));
    Mode->ChangeFSMState(EMainState::EOpening); // the current state is left and entered again
    EXPECT_EQ(Frame(), (Log{"BP_OpeningState:Leave:0", "BP_OpeningState:Enter:0", "BP_OpeningState:Tick:0.25"}));
    Mode->ChangeFSMState(static_cast<EMainState>(8)); // no state of the table: refused
    Mode->ChangeFSMState(static_cast<EMainState>(200));
    EXPECT_TRUE(Mode->NextStates.empty());
    EXPECT_EQ(Frame(), (Log{"BP_OpeningState:Tick:0.25"}));
    Mode->ChangeFSMState(EMainState::EEnterTheMetaverse);
    // A changing frame logs Leave, Enter and Tick in that order, so the last line shows that the
    // new state was also ticked.
    EXPECT_EQ(Frame().Last(), "BP_EnterTheMetaverse:Tick:0.25");
}

TEST_F(MainModeTest, ARequestFromInsideAStateEventIsTakenNextFrame)
{
    Frame();
    // A content handler that asks for its successor on entering, and queues twice more while
    // the queue is being read (the queue may reallocate under the machine).
    FContentClass Def("BP_ChainMode", LoggingMainModeClass());
    Def.On("BP_LoginState", [](FContentCall& C) {
        auto* M = C.GetSelfAs<AMainMode>();
        // The handler also runs for Tick and Leave; without this check those would queue 64 more
        // each time and break the counts below.
        if (C.Get<EGameTickMode>("Mode") == EGameTickMode::Enter)
            for (int I = 0; I < 64; ++I) M->ChangeFSMState(EMainState::EMainMenu);
        EventLog().Add("login");
    });
    ASSERT_NE(Def.Register(), nullptr);
    FProjectConfig Config = Game.Loop.GetConfig();
    Game.Stop();
    // Add replaces the entry for "Main" made in SetUp. Mode belongs to the game just stopped, so
    // the rest of the test uses Chain.
    Config.MapGameModes.Add("Main", "/Game.BP_ChainMode");
    ASSERT_TRUE(Game.Start(Config));
    auto* Chain = Cast<AMainMode>(Game.Loop.GetWorld()->GetAuthGameMode());
    Frame();
    Chain->ChangeFSMState(EMainState::ELogin);
    Frame();
    EXPECT_EQ(Chain->CurrentState, EMainState::ELogin);
    EXPECT_EQ(Chain->NextStates.Num(), 64);
    Frame();
    EXPECT_EQ(Chain->CurrentState, EMainState::EMainMenu);
    // One request is taken per frame, 64 - 1 = 63, although the remaining ones name the state that
    // is already current.
    EXPECT_EQ(Chain->NextStates.Num(), 63);
}

TEST_F(MainModeTest, SaveCharacterStoresTheChoiceInTheSingleton)
{
    USingleton* S = USingleton::GetSingleton(nullptr);
    // Added first, so that the emote count below shows SaveCharacter keeping what the document
    // already held. Gold is never set here and likewise keeps its starting 10000.
    S->AddItemToInventory(EItemType::EEmote, "Wave");
    Mode->SaveCharacter(2, "Mina");
    FPlayerDocument Doc = S->GetPlayerDocument();
    EXPECT_EQ(Doc.MeshID, 2);
    EXPECT_EQ(Doc.Name, "Mina");
    EXPECT_EQ(Doc.Gold, 10000);
    EXPECT_EQ(Doc.Emote.Num(), 1);
    Mode->SaveAccount();
    EXPECT_EQ(S->GetPlayerDocument().Name, "Mina");
}

TEST_F(MainModeTest, EndingTheMapRaisesNoFinalLeave)
{
    Frame();
    EventLog().Empty();
    UGameplayStatics::OpenLevel(Mode, "Room");
    Game.Step(); // the frame still ticks the state, then the map ends
    // The default step is 1/60 of a second, which %g rounds to six digits. A Leave line after the
    // tick would make the comparison fail.
    EXPECT_EQ(EventLog(), (Log{"BP_LogoState:Tick:0.0166667"}));
    EXPECT_NE(Cast<ALauncherMode>(Game.Loop.GetWorld()->GetAuthGameMode()), nullptr);
    EXPECT_FALSE(Game.Loop.GetWorld()->GetAuthGameMode()->PrimaryActorTick.bCanEverTick);
}
