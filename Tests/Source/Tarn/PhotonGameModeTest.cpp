// The realtime game mode: its state machine with the delay, the stored delegates, the error
// table, the session it publishes, participants, what each sender puts on the wire, what the
// receiver raises, and a real room of the local room service.
#include "TarnTestSupport.h"

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "FunapiChatClientTesting.h"
#include "FunapiTasks.h"
#include "PhotonApiTestSupport.h"
#include "PhotonGameEvent.h"
#include "PhotonGameMode.h"
#include "Singleton.h"
#include "TarnChat/ChatServer.h"
#include "UObject/Content.h"
#include "ZOLOtherGamePlayerCharacter.h"
#include "ZOLPayload.h"
#include "ZOLRealtimeActions.h"
#include "ZOLRealtimeMessage.h"
#include "ZOLSpawnPoint.h"

namespace
{
using namespace PhotonApiTest;
using TarnPhoton::ClientProbe;
using Log = TArray<FString>;

// The content handlers below are registered once and cannot reach a fixture's members, so they
// write to this one log for the whole process. Lines from an earlier test would linger, which is
// why SetUp empties it.
Log& EventLog()
{
    static Log Lines;
    return Lines;
}

// Turns a reflected enum value into its bare name, such as "Enter" or "TIMEOUT_DISCONNECT", so
// that expected log lines can be written as plain text.
template <typename E>
FString EnumName(E Value)
{
    return StaticEnum<E>()->GetNameStringByValue(static_cast<int64>(Value));
}

// Flattens a hit in a fixed order: damage point, radius, X, Y, Z, causer. A hit of 10 with radius
// 50 at (1, 2, 3) by player 2 becomes "10,50,1,2,3,2".
FString HitText(const FHit& Hit)
{
    return FString::Printf("%d,%g,%g,%g,%g,%d", Hit.DamagePoint, Hit.Radius, Hit.Location.X, Hit.Location.Y,
                           Hit.Location.Z, Hit.CauserPhotonNr);
}

// The content's realtime mode: every event and every delegate target writes one line.
UClass* LoggingPhotonModeClass()
{
    // Built on the first call and kept for the run, because the class name can then be given to
    // every game a test starts. A failed registration shows up as a test failure carrying the
    // definition's own error text.
    static UClass* Class = [] {
        FContentClass Def("BP_TestPhotonMode", APhotonGameMode::StaticClass());
        for (const char* Event : {"BP_NullState", "BP_LoadingState", "BP_ConnectingState", "BP_JoinedState",
                                  "BP_LeavingState", "BP_DisconnectedState", "BP_FatalErrorState"})
            Def.On(Event, [Event](FContentCall& C) {
                const FString Line = FString(Event) + ":" + EnumName(C.Get<EGameTickMode>("Mode")) + ":" +
                                     FString::Printf("%g", C.Get<float>("DeltaTime"));
                // The error code as the state's Enter sees it.
                auto* Mode = C.GetSelfAs<APhotonGameMode>();
                // Fatal error lines get a fourth part, read from the mode while the handler runs.
                // That proves the code was stored before the state was entered, which a check
                // after the frame could not show.
                EventLog().Add(FString(Event) == "BP_FatalErrorState" ? FString(Line + ":" + EnumName(Mode->ErrorCode))
                                                                      : Line);
            });
        Def.On("BP_JoinParticipant", [](FContentCall& C) {
            // Name, platform and gold are enough to tell a parsed session from a default one: Bob
            // with 5 gold logs "2:Bob:Guest:5", a session that could not be read "4::Guest:10000".
            const FUserSession S = C.Get<FUserSession>("OtherUserSession");
            EventLog().Add(FString::Printf("BP_JoinParticipant:%d:%s:%s:%d", C.Get<int32>("PlayerNr"),
                                           S.Player.Name.c_str(), S.Account.Platform.c_str(), S.Player.Gold));
        });
        Def.On("BP_LeaveParticipant", [](FContentCall& C) {
            EventLog().Add(FString::Printf("BP_LeaveParticipant:%d", C.Get<int32>("PlayerNr")));
        });
        for (const char* Event : {"BP_UpdateParticipantGuard", "BP_UpdateDeath"})
            Def.On(Event, [Event](FContentCall& C) {
                EventLog().Add(FString::Printf("%s:%d", Event, C.Get<int32>("PlayerNr")));
            });
        Def.On("BP_UpdateParticipantEmote", [](FContentCall& C) {
            EventLog().Add(
                FString::Printf("BP_UpdateParticipantEmote:%d:%d", C.Get<int32>("PlayerNr"), C.Get<int32>("Emote")));
        });
        Def.On("BP_UpdateParticipantAttack", [](FContentCall& C) {
            EventLog().Add(FString::Printf("BP_UpdateParticipantAttack:%d:%d", C.Get<int32>("PlayerNr"),
                                           C.Get<int32>("SectionIndex")));
        });
        Def.On("BP_UpdateApplyDamage", [](FContentCall& C) {
            EventLog().Add(FString::Printf("BP_UpdateApplyDamage:%d:", C.Get<int32>("PlayerNr")) +
                           HitText(C.Get<FHit>("Hit")));
        });
        Def.On("BP_UpdateUnderAttack", [](FContentCall& C) {
            const FHitReturn R = C.Get<FHitReturn>("HitReturn");
            EventLog().Add(FString::Printf("BP_UpdateUnderAttack:%d:%d,%d", C.Get<int32>("PlayerNr"),
                                           R.OverlapedPhotonNr, R.CauserPhotonNr));
        });
        Def.On("BP_UpdateParticipantMovement", [](FContentCall& C) {
            const FUserMovement M = C.Get<FUserMovement>("Movement");
            EventLog().Add(FString::Printf("BP_UpdateParticipantMovement:%d:%d,%d,%s,%g", C.Get<int32>("PlayerNr"),
                                           M.Count, M.Riding ? 1 : 0, EnumName(M.Item).c_str(), M.Location.X));
        });
        // Registers a function that a delegate can be bound to by name. Def is captured by
        // reference because it is used while the class is being built; Name and Param are literals
        // captured by value, since the handler runs long after. bEnum picks between logging an
        // error code by name and a player number as digits.
        auto Target = [&Def](const char* Name, const UFunction* Signature, const char* Param, bool bEnum) {
            Def.Function(Name, Signature, [Name, Param, bEnum](FContentCall& C) {
                EventLog().Add(
                    FString(Name) + ":" +
                    (bEnum ? EnumName(C.Get<EPhotonErrorCode>(Param)) : FString::Printf("%d", C.Get<int32>(Param))));
            });
        };
        Target("ConnectA", FPhotonConnectReturn::StaticSignature(), "ErrorCode", true);
        Target("DisconnectA", FPhotonDisconnectReturn::StaticSignature(), "ErrorCode", true);
        Target("ErrorA", FPhotonErrorReturn::StaticSignature(), "ErrorCode", true);
        Target("ErrorB", FPhotonErrorReturn::StaticSignature(), "ErrorCode", true);
        Target("Created", FPhotonCreateRoomReturn::StaticSignature(), "LocalPlayerNr", false);
        // The signature follows from the name: "ChatJoinedA" contains "Joined" and takes the join
        // signature, "ChatErrorA" the error one. Both carry a parameter called ErrorCode, so one
        // handler body serves the four names.
        for (const char* Name : {"ChatJoinedA", "ChatErrorA", "ChatJoinedB", "ChatErrorB"})
            Def.Function(Name,
                         FString(Name).find("Joined") != std::string::npos ? FChatJoinReturn::StaticSignature()
                                                                           : FChatErrorReturn::StaticSignature(),
                         [Name](FContentCall& C) {
                             EventLog().Add(FString(Name) + ":" + EnumName(C.Get<EChatErrorCode>("ErrorCode")));
                         });
        for (const char* Name : {"ChatReceiveA", "ChatReceiveB"})
            Def.Function(Name, FChatReceiveReturn::StaticSignature(), [Name](FContentCall& C) {
                // The line is in ChatMessage before the delegate hears of it.
                auto* Mode = C.GetSelfAs<APhotonGameMode>();
                // The number at the end is the length of ChatMessage at the time of the call. The
                // first line received must log 1, not 0, or the delegate ran before the line was
                // stored.
                EventLog().Add(FString(Name) + ":" + C.Get<FString>("Message") + ":" +
                               FString::Printf("%d", static_cast<int>(Mode->ChatMessage.Num())));
            });
        Target("Joined", FPhotonJoinRoomReturn::StaticSignature(), "LocalPlayerNr", false);
        UClass* Registered = Def.Register();
        EXPECT_NE(Registered, nullptr) << Def.Error();
        return Registered;
    }();
    return Class;
}

// An object apart from the mode with two of its delegate targets.
UClass* OtherTargetClass()
{
    // Repeats the names "Joined" and "ErrorA" on a class that is no game mode. The "Other:" prefix
    // tells whose function ran, and the object can be destroyed while the mode lives on.
    static UClass* Class = [] {
        FContentClass Def("BP_OtherTarget", UObject::StaticClass());
        Def.Function("Joined", FPhotonJoinRoomReturn::StaticSignature(), [](FContentCall& C) {
            EventLog().Add(FString::Printf("Other:Joined:%d", C.Get<int32>("LocalPlayerNr")));
        });
        Def.Function("ErrorA", FPhotonErrorReturn::StaticSignature(), [](FContentCall& C) {
            EventLog().Add("Other:ErrorA:" + EnumName(C.Get<EPhotonErrorCode>("ErrorCode")));
        });
        UClass* Registered = Def.Register();
        EXPECT_NE(Registered, nullptr) << Def.Error();
        return Registered;
    }();
    return Class;
}

// One event raised on the client, read back from its wire form: the reliability flag it was sent
// with and the parsed message.
struct FSent
{
    bool bReliable = false;
    ZOLMOMessage Message;
};

// Starts a game whose map runs the logging mode. Tests drive the mode in two ways: Frame advances
// the state machine, while direct calls to the On... callbacks stand in for the network, with Take
// reading what they logged. Derived fixtures change the server or the singleton through the two
// virtual functions.
class PhotonGameModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitReflection();
        // Offline: connects stop at once, so only what a test feeds in ever arrives.
        TarnPhoton::setDefaultServerAddress(ServerAddress());
        // ServerAddress and SingletonClass are called from SetUp and not from a constructor, so
        // the versions of a derived fixture are the ones that run.
        FProjectConfig Config = TarnTestConfig(SingletonClass());
        Config.GameDefaultMap = "Photon";
        // Asking for the class here also registers it, which has to happen before Start looks up
        // the map's mode by name.
        Config.MapGameModes.Add("Photon", LoggingPhotonModeClass()->GetName());
        EventLog().Empty();
        ASSERT_TRUE(Game.Start(Config));
        Mode = Cast<APhotonGameMode>(Game.Loop.GetWorld()->GetAuthGameMode());
        ASSERT_NE(Mode, nullptr);
    }
    void TearDown() override
    {
        // The order matters: the game and its mode stop while the layer still exists, and the
        // layer is reset afterwards. The server address is shared by the whole process, so it is
        // put back for the next test.
        Game.Stop();
        ResetPhotonApi();
        TarnPhoton::setDefaultServerAddress("");
    }
    virtual std::string ServerAddress() const { return "offline"; }
    virtual FString SingletonClass() const { return "Singleton"; }

    // Logs of earlier calls are dropped, one frame runs, and a copy of that frame's lines is
    // returned. Use Take instead when the lines come from direct calls, because Frame would throw
    // them away.
    Log Frame(float DeltaTime = 0.5f)
    {
        EventLog().Empty();
        Game.Step(1, DeltaTime);
        return EventLog();
    }
    // Returns and clears the log without running a frame, so no state ticks are mixed in with the
    // lines of the callbacks under test.
    Log Take()
    {
        Log Lines = EventLog();
        EventLog().Empty();
        return Lines;
    }
    // Stores the connect, disconnect and error delegates in the mode. Tests that feed in errors
    // call it first, since the expected lines come from the error target bound here.
    void Connect(const char* ConnectFn = "ConnectA", const char* ErrorFn = "ErrorA")
    {
        Mode->Connect("tag-1", "mina", BindDelegate<FPhotonConnectReturn>(Mode, ConnectFn),
                      BindDelegate<FPhotonDisconnectReturn>(Mode, "DisconnectA"),
                      BindDelegate<FPhotonErrorReturn>(Mode, ErrorFn));
    }
    // What the game mode raised on the layer's client since the last call.
    std::vector<FSent> Sent()
    {
        std::vector<FSent> Out;
        PhotonLoadBalancingListener* Listener = GetCurrentPhotonListener();
        // Before the first connect there may be no listener; nothing can have been raised then.
        if (!Listener) return Out;
        const auto& Raised = ClientProbe::record(Listener->GetClient()).raisedEvents;
        // SeenRaised is a member and keeps its place between calls, so an event is returned once.
        // After eight sends and one call it stands at 8, and the next call begins with the ninth
        // event.
        for (; SeenRaised < Raised.size(); ++SeenRaised)
        {
            std::vector<uint8> Bytes;
            // These checks use EXPECT because googletest's ASSERT macros return without a value
            // and so do not compile in a function that returns a vector.
            EXPECT_EQ(Raised[SeenRaised].eventCode, PhotonApi::GameEventCode);
            EXPECT_TRUE(PhotonApi::ReadGameEventContent(Raised[SeenRaised].content, Bytes));
            FSent Each{Raised[SeenRaised].reliable, {}};
            EXPECT_TRUE(ZOLRealtimeMessage::Parse(Bytes.data(), static_cast<int32>(Bytes.size()), Each.Message));
            Out.push_back(Each);
        }
        return Out;
    }
    // Hands raw bytes to the mode's receive callback as if player Sender had raised them. No
    // connection is needed, and the bytes may be malformed on purpose.
    void Receive(int32 Sender, const std::string& Bytes)
    {
        Mode->OnCustomEvent(Sender, reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size()));
    }

    // Clients record what they are asked only while a probe is attached.
    const ClientProbe::Attachment Probe;
    // Members are built from top to bottom and destroyed in reverse. The probe above is thus
    // attached before any client can exist, and Game, which uses Saves.Path, is gone before Saves.
    FTempDirectory Saves;
    FTestGame Game{Saves.Path};
    APhotonGameMode* Mode = nullptr;
    std::size_t SeenRaised = 0;
};

// Builds the wire form of a message from "bob". Cmd and Minor are plain integers so that a test
// can also send values the protocol does not use. A null Body leaves the body field out, which
// differs from a body that is present but empty; the receiver cases try both.
std::string Message(int32 Cmd, int32 Minor, const std::string* Body)
{
    return ZOLRealtimeMessage::Serialize(
        ZOLRealtimeMessage::Make(static_cast<ZOLMOMessage::Cmd>(Cmd), Minor, "bob", Body));
}
// Passing the address of the reference is fine even for a temporary: it lives until the call ends,
// and the message has been serialized into the result by then.
std::string Message(int32 Cmd, int32 Minor, const std::string& Body) { return Message(Cmd, Minor, &Body); }
std::string Message(int32 Cmd, int32 Minor) { return Message(Cmd, Minor, nullptr); }
} // namespace

TEST_F(PhotonGameModeTest, FirstTickLeavesNullAndEntersLoading)
{
    EXPECT_TRUE(Mode->HasBridge());
    // The request for the loading state is already queued when Start returns, so the very first
    // frame performs a transition.
    EXPECT_EQ(Mode->NextStates, (TArray<EPhotonGameState>{EPhotonGameState::ELoading}));
    EXPECT_EQ(Frame(0.25f), (Log{"BP_NullState:Leave:0", "BP_LoadingState:Enter:0", "BP_LoadingState:Tick:0.25"}));
    EXPECT_EQ(Mode->GetCurrentState(), EPhotonGameState::ELoading);
    EXPECT_TRUE(Mode->NextStates.empty());
}

TEST_F(PhotonGameModeTest, DelaysInFrontOfTransitions)
{
    Frame();
    // Two seconds in frames of half a second: entered in the fourth frame.
    Mode->ChangeFSMState(EPhotonGameState::EConnecting, 2.0f);
    // Each frame takes its time off the delay before the check. 2.0 becomes 1.5, 1.0 and 0.5 in
    // these three frames, and the fourth brings it to 0, which lets the transition through.
    for (int I = 0; I < 3; ++I) EXPECT_EQ(Frame(), (Log{"BP_LoadingState:Tick:0.5"})) << I;
    EXPECT_EQ(Frame(), (Log{"BP_LoadingState:Leave:0", "BP_ConnectingState:Enter:0", "BP_ConnectingState:Tick:0.5"}));

    // No delay: the next frame, with the error code already set when the state is entered.
    Mode->ChangeFSMStateWithErrorCode(EPhotonGameState::EFatalError, EPhotonErrorCode::TIMEOUT_DISCONNECT);
    const Log Fatal = Frame();
    // The lines are indexed next, so a short log must end the test here.
    ASSERT_GE(Fatal.Num(), 2);
    EXPECT_EQ(Fatal[0], "BP_ConnectingState:Leave:0");
    EXPECT_EQ(Fatal[1], "BP_FatalErrorState:Enter:0:TIMEOUT_DISCONNECT");

    // Two requests in one frame: one a frame.
    Mode->ChangeFSMStateWithRoomID(EPhotonGameState::EJoined, "room-7");
    Mode->ChangeFSMStateWithServerTag(EPhotonGameState::ELeaving, "tag-9");
    // Room and tag are stored when the request is made, not when the state is entered; no frame
    // has run since.
    EXPECT_EQ(Mode->RoomID, "room-7");
    EXPECT_EQ(Mode->ServerTag, "tag-9");
    EXPECT_EQ(Frame()[1], "BP_JoinedState:Enter:0");
    EXPECT_EQ(Frame()[1], "BP_LeavingState:Enter:0");

    // The last request's delay holds for the whole queue: delay 0 then 1.0 waits the second.
    Mode->ChangeFSMState(EPhotonGameState::EConnecting, 0.f);
    Mode->ChangeFSMState(EPhotonGameState::EDisconnected, 1.0f);
    // The delay is 1.0, the value of the second call. This frame leaves 0.5, the next one 0, and
    // the connecting state is entered although its own request asked for no wait.
    EXPECT_EQ(Frame(), (Log{"BP_LeavingState:Tick:0.5"}));
    EXPECT_EQ(Frame()[1], "BP_ConnectingState:Enter:0");
    EXPECT_EQ(Frame()[1], "BP_DisconnectedState:Enter:0");
    // A transition sets the delay back to 0. Had the frame's half second merely been subtracted,
    // this would read -0.5.
    EXPECT_EQ(Mode->GetStateDelay(), 0.f);

    // With nothing queued the delay keeps running down.
    Frame();
    // This frame had nothing to enter, so its half second was subtracted and not reset: the delay
    // stands below zero.
    EXPECT_LT(Mode->GetStateDelay(), 0.f);
}

TEST_F(PhotonGameModeTest, StatesOutsideTheEnumerationAreRefusedAndWriteNothing)
{
    Frame();
    // Leaves a delay of 5 behind with an empty queue. A refused request with delay 0 that still
    // wrote its delay would then be noticed below.
    Mode->ChangeFSMState(EPhotonGameState::EJoined, 5.f);
    Mode->NextStates.Empty();
    // 7 is the first value past the seven states, 200 lies far outside. Both go through the plain
    // request and its three variants, as each variant has a field of its own that must stay
    // untouched.
    for (const uint8 Bad : {uint8(7), uint8(200)})
    {
        const auto State = static_cast<EPhotonGameState>(Bad);
        Mode->ChangeFSMState(State, 0.f);
        Mode->ChangeFSMStateWithErrorCode(State, EPhotonErrorCode::GAME_FULL);
        Mode->ChangeFSMStateWithRoomID(State, "x");
        Mode->ChangeFSMStateWithServerTag(State, "y");
    }
    EXPECT_TRUE(Mode->NextStates.empty());
    EXPECT_EQ(Mode->GetStateDelay(), 5.f);
    EXPECT_EQ(Mode->ErrorCode, EPhotonErrorCode::OK);
    EXPECT_EQ(Mode->RoomID, "");
    EXPECT_EQ(Mode->ServerTag, "");
}

TEST_F(PhotonGameModeTest, ErrorCodesMapByTheTable)
{
    const struct
    {
        int32 Code;
        const char* Expected; // empty: nothing is called
    } Cases[] = {
        {32758, "ErrorA:GAME_DOES_NOT_EXIST"},
        {32767, "ErrorA:INVALID_AUTHENTICATION"},
        {32665, "ErrorA:DASHBOARD_VERSION_INVALID"},
        {1023, "ErrorA:EXCEPTION_ON_CONNECT"},
        {1025, "ErrorA:DISCONNECT"},
        {1049, "ErrorA:ENCRYPTION_FAILED_TO_ESTABLISH"},
        {1024, ""},
        {1030, ""},
        {-2, "ErrorA:EUNDEFINED"},
        {1027, "ErrorA:EUNDEFINED"},
        {32759, "ErrorA:EUNDEFINED"},
        {0, "ErrorA:EUNDEFINED"},
    };
    // Without a stored error delegate nothing would be logged for any code, and the two silent
    // cases, 1024 and 1030, could not be told from the others.
    Connect();
    for (const auto& Case : Cases)
    {
        Mode->OnOperationError(Case.Code, "text");
        const Log Lines = Take();
        EXPECT_EQ(Lines, *Case.Expected ? Log{Case.Expected} : Log{}) << Case.Code;
    }
    // Every value of the enumeration but the few without a code is reachable.
    int Reached = 0;
    // The range covers every code in the table with room on both sides. The comparison yields 0 or
    // 1, so Reached counts codes with a defined value.
    for (int32 Code = -10; Code <= 33000; ++Code)
        Reached += APhotonGameMode::MapErrorCode(Code) != EPhotonErrorCode::EUNDEFINED;
    // 37 codes reach the error delegate under a name of their own. 1024 and 1030 add two more:
    // they map to a defined value too, but the callback stays silent for them.
    EXPECT_EQ(Reached, 37 + 2);
}

// Row by row: each Photon code reaches the error delegate as its value, 1024 and 1030 reach
// nothing, and the codes beside each row are undefined.
TEST_F(PhotonGameModeTest, EveryRowOfTheErrorTableReachesTheErrorDelegate)
{
    const struct
    {
        int32 Code;
        int64 Value;
        const char* Name;
    } Rows[] = {
        {32767, 3, "INVALID_AUTHENTICATION"},
        {32766, 4, "GAME_ID_ALREADY_EXISTS"},
        {32765, 5, "GAME_FULL"},
        {32764, 6, "GAME_CLOSED"},
        {32763, 7, "ALREADY_MATCHED"},
        {32762, 8, "SERVER_FULL"},
        {32761, 9, "USER_BLOCKED"},
        {32760, 10, "NO_MATCH_FOUND"},
        {32758, 11, "GAME_DOES_NOT_EXIST"},
        {32757, 12, "MAX_CCU_REACHED"},
        {32756, 13, "INVALID_REGION"},
        {32755, 14, "CUSTOM_AUTHENTICATION_FAILED"},
        {32753, 15, "AUTHENTICATION_TOKEN_EXPIRED"},
        {32752, 16, "PLUGIN_REPORTED_ERROR"},
        {32751, 17, "PLUGIN_MISMATCH"},
        {32750, 18, "JOIN_FAILED_PEER_ALREADY_JOINED"},
        {32749, 19, "JOIN_FAILED_FOUND_INACTIVE_JOINER"},
        {32748, 20, "JOIN_FAILED_WITH_REJOINER_NOT_FOUND"},
        {32747, 21, "JOIN_FAILED_FOUND_EXCLUDED_USER_ID"},
        {32746, 22, "JOIN_FAILED_FOUND_ACTIVE_JOINER"},
        {32745, 23, "HTTP_LIMIT_REACHED"},
        {32744, 24, "EXTERNAL_HTTP_CALL_FAILED"},
        {32742, 25, "SLOT_ERROR"},
        {32741, 26, "INVALID_ENCRYPTION_PARAMETERS"},
        {32667, 27, "CLIENT_VERSION_TOO_OLD"},
        {32666, 28, "CLIENT_VERSION_INVALID"},
        {32665, 29, "DASHBOARD_VERSION_INVALID"},
        {1023, 30, "EXCEPTION_ON_CONNECT"},
        {1025, 32, "DISCONNECT"},
        {1026, 33, "EXCEPTION"},
        {1039, 41, "INTERNAL_RECEIVE_EXCEPTION"},
        {1040, 42, "TIMEOUT_DISCONNECT"},
        {1041, 43, "DISCONNECT_BY_SERVER"},
        {1042, 44, "DISCONNECT_BY_SERVER_USER_LIMIT"},
        {1043, 45, "DISCONNECT_BY_SERVER_LOGIC"},
        {1048, 46, "ENCRYPTION_ESTABLISHED"},
        {1049, 47, "ENCRYPTION_FAILED_TO_ESTABLISH"},
    };
    Connect();
    // The two silent codes are listed from the start. Otherwise the neighbour check would try
    // 1024, which lies beside 1023, and expect EUNDEFINED where nothing is logged.
    std::set<int32> Listed{1024, 1030};
    for (const auto& Row : Rows)
    {
        Listed.insert(Row.Code);
        Mode->OnOperationError(Row.Code, "text");
        EXPECT_EQ(Take(), Log{FString("ErrorA:") + Row.Name}) << Row.Code;
        // The number behind the name is checked as well, because content may have stored the
        // value. The values are not consecutive: EXCEPTION_ON_CONNECT is 30 and DISCONNECT is 32.
        EXPECT_EQ(StaticEnum<EPhotonErrorCode>()->GetValueByName(Row.Name), Row.Value) << Row.Name;
    }
    for (const int32 Code : {1024, 1030})
    {
        Mode->OnOperationError(Code, "text");
        EXPECT_TRUE(Take().empty()) << Code;
    }
    // A code beside a row is no row of its own.
    for (const int32 Code : Listed)
        for (const int32 Beside : {Code - 1, Code + 1})
        {
            // For 32758 the upper neighbour 32759 is no row and must be undefined, while the lower
            // one, 32757, is a row and is skipped. A gap of one code is tried from both of its
            // sides.
            if (Listed.count(Beside)) continue;
            Mode->OnOperationError(Beside, "text");
            EXPECT_EQ(Take(), Log{"ErrorA:EUNDEFINED"}) << Beside;
        }
}

TEST_F(PhotonGameModeTest, TheLatestOperationDecidesWhichDelegateHearsErrors)
{
    // The mode holds one error delegate. Connect stores ErrorA and CreateRoom replaces it with
    // ErrorB, so both errors below go to ErrorB, even the timeout that has nothing to do with the
    // room.
    Connect("ConnectA", "ErrorA");
    Mode->CreateRoom("plaza", BindDelegate<FPhotonCreateRoomReturn>(Mode, "Created"),
                     BindDelegate<FPhotonErrorReturn>(Mode, "ErrorB"));
    Mode->OnOperationError(32766, "exists");
    Mode->OnOperationError(1040, "timed out"); // a later connection error goes there too
    Mode->OnCreatedRoom(3);
    Mode->OnJoinedRoom(4); // no join delegate stored yet
    // A disconnect takes its own delegate, the one stored by Connect, and reports the code
    // DISCONNECT.
    Mode->OnDisconnected();
    EXPECT_EQ(Take(), (Log{"ErrorB:GAME_ID_ALREADY_EXISTS", "ErrorB:TIMEOUT_DISCONNECT", "Created:3",
                           "DisconnectA:DISCONNECT"}));
    // The local number was taken from OnJoinedRoom even though no join delegate was there to hear
    // of it.
    EXPECT_EQ(Mode->PhotonLocalPlayerNr, 4);

    // JoinRandomRoom replaces the join and error delegates and leaves the create delegate alone,
    // as the late OnCreatedRoom shows.
    Mode->JoinRandomRoom(BindDelegate<FPhotonJoinRoomReturn>(Mode, "Joined"),
                         BindDelegate<FPhotonErrorReturn>(Mode, "ErrorA"));
    Mode->OnJoinedRandomRoom(5);
    Mode->OnCreatedRoom(6); // the create delegate stays stored
    Mode->OnOperationError(32760, "");
    EXPECT_EQ(Take(), (Log{"Joined:5", "Created:6", "ErrorA:NO_MATCH_FOUND"}));

    // A delegate bound to nothing, or to an object that is gone, runs nothing.
    Mode->JoinRoom("hall", FPhotonJoinRoomReturn(), FPhotonErrorReturn());
    Mode->OnJoinedRoom(7);
    Mode->OnOperationError(32758, "");
    EXPECT_TRUE(Take().empty());
    UObject* Other = NewObject<UObject>(nullptr, OtherTargetClass());
    Mode->JoinRoom("hall", BindDelegate<FPhotonJoinRoomReturn>(Other, "Joined"),
                   BindDelegate<FPhotonErrorReturn>(Other, "ErrorA"));
    Mode->OnJoinedRoom(8);
    EXPECT_EQ(Take(), Log{"Other:Joined:8"}); // bound while it lives
    Other->MarkPendingKill();                 // going at the end of the frame, and then gone
    // Marking the object is enough: it has not been collected yet, but its functions are no longer
    // called.
    Mode->OnJoinedRoom(9);
    Mode->OnOperationError(32758, "");
    EXPECT_TRUE(Take().empty());
    Game.Step();
    // The frame has logged the mode's own state tick, which must not count against the silence
    // expected below.
    EventLog().Empty();
    Mode->OnJoinedRoom(10);
    Mode->OnOperationError(32758, "");
    EXPECT_TRUE(Take().empty());
}

TEST_F(PhotonGameModeTest, ConnectPublishesTheSessionUnderThePlayersName)
{
    USingleton* Singleton = USingleton::GetSingleton(Mode);
    ASSERT_NE(Singleton, nullptr);
    Singleton->UserSession.Player.Name = "Mina";
    Singleton->UserSession.Player.MeshID = 3;
    // An id that differs from the name, so that the check after OnConnected shows the name taking
    // its place.
    Singleton->UserSession.Account.ID = "guest-123";
    // The id is the one handed down; without one, the realtime layer's development id.
    EXPECT_EQ(APhotonGameMode::GetApplicationId(), "tarn-dev");
    APhotonGameMode::SetApplicationId("tarn-test-app");
    Connect();
    // The id is static and would carry over into other tests. Putting it back at once does no harm
    // here, because the client was constructed with it during Connect, as its record shows.
    APhotonGameMode::SetApplicationId("");
    EXPECT_EQ(APhotonGameMode::GetApplicationId(), "tarn-dev");
    PhotonLoadBalancingListener* Listener = GetCurrentPhotonListener();
    ASSERT_NE(Listener, nullptr);
    const TarnPhoton::ClientRecord& Record = ClientProbe::record(Listener->GetClient());
    EXPECT_EQ(Record.construction.appId, "tarn-test-app");
    EXPECT_EQ(Record.construction.appVersion, "tag-1");
    ASSERT_EQ(Record.connects.size(), 1u);
    // "mina" is the name passed to Connect and goes to the server as the user name. The session is
    // published under "Mina", the player's name in the singleton.
    EXPECT_EQ(Record.connects[0].getUsername().str(), "mina");

    Mode->OnConnected(0);
    EXPECT_EQ(Take(), (Log{"ConnectA:OK"}));
    EXPECT_EQ(Mode->UserSession.Account.ID, FName("Mina"));
    EXPECT_EQ(Mode->UserSession.Account.NickName, "Mina");
    EXPECT_EQ(Mode->UserSession.Player.MeshID, 3);
    ASSERT_EQ(Record.propertyChanges.size(), 1u);
    // The session travels as one custom property, a JSON string under the key "UserSession".
    // Reading it back with the game's own parser checks what another player would get.
    const EG::Object* Published = Record.propertyChanges[0].changes.getValue(EG::JString("UserSession"));
    ASSERT_NE(Published, nullptr);
    FUserSession Back;
    JsonToUserSession(Back,
                      FString(EG::ValueObject<EG::JString>(*Published).getDataCopy().UTF8Representation().cstr()));
    EXPECT_EQ(Back.Account.ID, FName("Mina"));
    EXPECT_EQ(Back.Player.MeshID, 3);

    // The singleton's later changes are not published, and the messages carry the name.
    Singleton->UserSession.Player.Name = "Other";
    Mode->SendGuard();
    const std::vector<FSent> Guard = Sent();
    ASSERT_EQ(Guard.size(), 1u);
    // The uid comes from the mode's own copy of the session, made when the connection was
    // confirmed, so renaming the player in the singleton afterwards does not change it.
    EXPECT_EQ(Guard[0].Message.uid(), "Mina");
    EXPECT_EQ(Record.propertyChanges.size(), 1u);
}

TEST_F(PhotonGameModeTest, ParticipantsAreEveryoneButTheLocalPlayerWithASession)
{
    // Makes number 1 the local player, who must be left out of the announcements although a valid
    // session is given for that number.
    Mode->OnCreatedRoom(1);
    FUserSession Bob;
    Bob.Player.Name = "Bob";
    Bob.Player.Gold = 5;
    const FString BobText = UserSessionToJson(Bob);
    const int32 Numbers[] = {1, 2, 3, 4, 5};
    const char* Names[] = {"me", "bob", "nobody", "broken", "null"};
    // One case for each kind of session: the local player's, a valid one, an empty one, text that
    // is not JSON, and none. Numbers 3 and 5 have no session and are skipped; number 4 has one
    // that cannot be read and is announced with default values.
    const char* Sessions[] = {BobText.c_str(), BobText.c_str(), "", "not json", nullptr};
    Mode->OnPlayersJoined(2, Numbers, Names, Sessions, 5);
    const Log Expected = {"BP_JoinParticipant:2:Bob:Guest:5", "BP_JoinParticipant:4::Guest:10000"};
    EXPECT_EQ(Take(), Expected);
    // Every join announces every other present player again.
    Mode->OnPlayersJoined(5, Numbers, Names, Sessions, 5);
    EXPECT_EQ(Take(), Expected);

    // A count of zero or less and a missing number or session array must each end the call before
    // any element is read.
    Mode->OnPlayersJoined(2, Numbers, Names, Sessions, 0);
    Mode->OnPlayersJoined(2, Numbers, Names, Sessions, -1);
    Mode->OnPlayersJoined(2, nullptr, Names, Sessions, 2);
    Mode->OnPlayersJoined(2, Numbers, Names, nullptr, 2);
    EXPECT_TRUE(Take().empty());

    // The flag differs between the two calls, yet both raise the leave event.
    Mode->OnPlayerLeft(2, true);
    Mode->OnPlayerLeft(3, false);
    EXPECT_EQ(Take(), (Log{"BP_LeaveParticipant:2", "BP_LeaveParticipant:3"}));
}

TEST_F(PhotonGameModeTest, EachSenderPutsItsActionOnTheWire)
{
    Connect();
    // Set directly because OnConnected, which would fill it, is never called here. It becomes the
    // uid of every message below.
    Mode->UserSession.Account.ID = "Mina";
    FHit Hit;
    Hit.DamagePoint = 10;
    Hit.Radius = 50.f;
    Hit.Location = FVector(1.f, 2.f, 3.f);
    Hit.CauserPhotonNr = 2;
    FHitReturn HitReturn;
    HitReturn.OverlapedPhotonNr = 4;
    HitReturn.CauserPhotonNr = 2;
    FUserMovement Move;
    Move.Count = 9;
    Move.Riding = true;
    Move.Item = EItem::EHorse;
    Move.Location = FVector(120.f, -40.f, 90.f);

    Mode->SendEmote(23);
    Mode->SendAttack(-3);
    Mode->SendGuard();
    Mode->SendApplyDamage(Hit);
    Mode->SendUnderAttack(HitReturn);
    Mode->SendDeath();
    Mode->SendRiding(1);
    Mode->SendUserMovement(Move);

    const std::vector<FSent> Out = Sent();
    // Rows are compared with the messages by index, so they must keep the order of the calls
    // above. Actions use command 7 with minors 3 to 9 and go reliably; movement alone uses command
    // 8, goes unreliably and has a compressed body.
    const struct
    {
        int32 Cmd;
        int32 Minor;
        bool bReliable;
        bool bBody;
        std::string Body;
    } Expected[] = {
        {7, 3, true, true, "23"},
        {7, 4, true, true, "-3"},
        {7, 5, true, false, ""},
        {7, 6, true, true,
         "{\n\t\"damagePoint\": 10,\n\t\"radius\": 50.0,\n\t\"location\": {\n\t\t\"x\": 1.0,\n\t\t\"y\": "
         "2.0,\n\t\t\"z\": 3.0\n\t},\n\t\"causerPhotonNr\": 2\n}"},
        {7, 7, true, true, HitReturnToJson(HitReturn)},
        {7, 8, true, false, ""},
        {7, 9, true, true, "1"},
        {8, 1, false, true, ""}, // compressed: checked below
    };
    // Stops the test when the counts differ, as the loop uses an index into Out to read Expected.
    ASSERT_EQ(Out.size(), std::size(Expected));
    for (std::size_t I = 0; I < Out.size(); ++I)
    {
        const ZOLMOMessage& M = Out[I].Message;
        EXPECT_EQ(M.magic(), ZOLRealtimeMessage::Magic) << I;
        EXPECT_EQ(M.cmd(), Expected[I].Cmd) << I;
        EXPECT_EQ(M.minorcmd(), Expected[I].Minor) << I;
        EXPECT_EQ(M.uid(), "Mina") << I;
        // Channel 0 has to be written out explicitly. A bare comparison with 0 would also pass for
        // a message that lacks the field.
        EXPECT_TRUE(M.has_channel() && M.channel() == 0) << I;
        EXPECT_FALSE(M.has_head()) << I;
        // Guard and death carry no body field at all, which is more than having an empty body.
        EXPECT_EQ(M.has_body(), Expected[I].bBody) << I;
        EXPECT_EQ(Out[I].bReliable, Expected[I].bReliable) << I;
        if (Expected[I].Cmd == 7)
        {
            EXPECT_EQ(M.body(), Expected[I].Body) << I;
        }
    }
    EXPECT_EQ(DecompressString(Out.back().Message.body()), UserMovementToJson(Move));

    // Each message comes back as the action it was, sender by number.
    for (const FSent& Each : Out) Receive(2, ZOLRealtimeMessage::Serialize(Each.Message));
    EXPECT_EQ(Take(),
              (Log{"BP_UpdateParticipantEmote:2:23", "BP_UpdateParticipantAttack:2:-3", "BP_UpdateParticipantGuard:2",
                   "BP_UpdateApplyDamage:2:10,50,1,2,3,2", "BP_UpdateUnderAttack:2:4,2", "BP_UpdateDeath:2",
                   "BP_UpdateParticipantMovement:2:9,1,EHorse,120"}));
}

// The action table names what the class registers: each sender with the parameter its body
// carries, and each raised event with the sender's number and the parameter the body fills.
TEST(RealtimeActionTable, NamesTheRegisteredSendersAndEvents)
{
    UClass* Class = APhotonGameMode::StaticClass();
    auto ParamNames = [](const UFunction* F) {
        std::vector<FString> Names;
        for (const FProperty* P : F->GetParameters()) Names.push_back(P->GetName());
        return Names;
    };
    // The table refers to functions by name, which the compiler cannot check. Renaming a function
    // or a parameter without changing its row is caught here.
    for (const FRealtimeAction& Action : RealtimeActions::Table)
    {
        const UFunction* Send = Class->FindFunctionByName(FName(Action.Send));
        ASSERT_NE(Send, nullptr) << Action.Send;
        EXPECT_TRUE(Send->HasAnyFunctionFlags(FUNC_BlueprintCallable)) << Action.Send;
        EXPECT_EQ(ParamNames(Send), Action.SendArg ? std::vector<FString>{Action.SendArg} : std::vector<FString>{})
            << Action.Send;
        // A row may have no event; then its sender is all there is to check.
        if (!Action.Event) continue;
        const UFunction* Event = Class->FindFunctionByName(FName(Action.Event));
        ASSERT_NE(Event, nullptr) << Action.Event;
        // The sender's number comes first in the event, and a parameter for the body follows if
        // the row names one. The order counts, since the lists are compared element by element.
        std::vector<FString> Expected{"PlayerNr"};
        if (Action.EventArg) Expected.push_back(Action.EventArg);
        EXPECT_EQ(ParamNames(Event), Expected) << Action.Event;
    }
}

TEST_F(PhotonGameModeTest, MessagesThatCannotTravelWholeAreNotSent)
{
    Connect();
    // A guard message is its uid and sixteen bytes more (for uids of 2^14 to 2^21 bytes).
    const struct
    {
        std::size_t MessageBytes;
        bool bSent;
    } Cases[] = {{32767, true}, {32768, false}, {65536 + 10, false}, {65536 + 32000, false}};
    // 32767 bytes is the largest size that goes out. The last two sizes would read as 10 and 32000
    // if cut to 16 bits, so the limit has to be applied to the full length.
    for (const auto& Case : Cases)
    {
        // For the first case the uid has 32767 - 16 = 32751 letters. If the fixed part of the
        // message changes size, the check of ByteSizeLong below fails and the 16 has to be
        // adjusted.
        Mode->UserSession.Account.ID = FName(std::string(Case.MessageBytes - 16, 'u'));
        Mode->SendGuard();
        const std::vector<FSent> Out = Sent();
        ASSERT_EQ(Out.size(), Case.bSent ? 1u : 0u) << Case.MessageBytes;
        if (Case.bSent)
        {
            EXPECT_EQ(Out[0].Message.ByteSizeLong(), Case.MessageBytes);
        }
    }
}

TEST_F(PhotonGameModeTest, ReceiverRaisesOnlyWhatItKnows)
{
    const std::string Movement = CompressString(UserMovementToJson(FUserMovement{}));
    const std::string NotZlib = "\x78\x9c\x01\x02";
    // Three bytes short, the compressed stream ends too early; the matching case expects the
    // message to be dropped, not raised with default values.
    const std::string Truncated = Movement.substr(0, Movement.size() - 3);
    ZOLMOMessage OtherMagic = ZOLRealtimeMessage::Make(ZOLMOMessage::kSendReliableMessageToAll, 5, "bob", nullptr);
    // The other-magic case still expects the guard event: the receiver goes by command and minor
    // number and does not look at this field.
    OtherMagic.set_magic(7);
    // Number bodies are read up to the first character that is no digit, so "12abc" gives 12, and
    // no digits give 0. Values beyond 32 bits stop at the limits: 99999999999 becomes 2147483647.
    // A broken JSON body still raises its event with default fields, whereas a movement body that
    // does not decompress raises nothing.
    const struct
    {
        const char* What;
        std::string Bytes;
        const char* Expected; // empty: nothing
    } Cases[] = {
        {"emote 12abc", Message(7, 3, "12abc"), "BP_UpdateParticipantEmote:6:12"},
        {"emote empty", Message(7, 3, ""), "BP_UpdateParticipantEmote:6:0"},
        {"emote without body", Message(7, 3), "BP_UpdateParticipantEmote:6:0"},
        {"attack too large", Message(7, 4, "99999999999"), "BP_UpdateParticipantAttack:6:2147483647"},
        {"attack too small", Message(7, 4, "-99999999999"), "BP_UpdateParticipantAttack:6:-2147483648"},
        {"damage not json", Message(7, 6, "not json"), "BP_UpdateApplyDamage:6:0,0,0,0,0,0"},
        {"damage partly", Message(7, 6, "{\"damagePoint\": 4}"), "BP_UpdateApplyDamage:6:4,0,0,0,0,0"},
        {"hit answer not json", Message(7, 7, "]"), "BP_UpdateUnderAttack:6:0,0"},
        {"riding", Message(7, 9, "1"), ""},
        {"minor 2", Message(7, 2), ""},
        {"minor -1", Message(7, -1), ""},
        {"movement", Message(8, 1, Movement), "BP_UpdateParticipantMovement:6:0,0,ENone,0"},
        {"movement empty", Message(8, 1, ""), ""},
        {"movement without body", Message(8, 1), ""},
        {"movement not zlib", Message(8, 1, NotZlib), ""},
        {"movement cut", Message(8, 1, Truncated), ""},
        {"movement inflating to no json", Message(8, 1, CompressString("[1,2")),
         "BP_UpdateParticipantMovement:6:0,0,ENone,0"},
        {"unreliable minor 2", Message(8, 2, Movement), ""},
        {"command 1", Message(1, 3, "1"), ""},
        {"command 6", Message(6, 5), ""},
        {"other magic", ZOLRealtimeMessage::Serialize(OtherMagic), "BP_UpdateParticipantGuard:6"},
        {"three random bytes", std::string("\x9c\x3f\xe1", 3), ""},
        {"nothing", std::string(), ""},
    };
    for (const auto& Case : Cases)
    {
        // Number 6 is the sender given by the network. The uid "bob" inside the message plays no
        // part in the expected lines.
        Receive(6, Case.Bytes);
        const Log Lines = Take();
        EXPECT_EQ(Lines, *Case.Expected ? Log{Case.Expected} : Log{}) << Case.What;
    }
    // No buffer with a length of zero or below must return before the bytes are touched.
    Mode->OnCustomEvent(6, nullptr, 0);
    Mode->OnCustomEvent(6, nullptr, -4);
    EXPECT_TRUE(Take().empty());
}

TEST_F(PhotonGameModeTest, AfterEndPlayNothingReachesTheMode)
{
    Connect();
    // Called directly, so the mode object is still there and its callbacks can be tried without a
    // bridge.
    Mode->EndPlay();
    EXPECT_FALSE(Mode->HasBridge());
    Receive(2, Message(7, 5));
    Mode->OnConnected(0);
    Mode->OnOperationError(32758, "");
    Mode->OnPlayerLeft(2, true);
    Mode->SendGuard();
    EXPECT_TRUE(Sent().empty());

    // The connection lives on in the layer; what it delivers now goes nowhere.
    PhotonLoadBalancingListener* Listener = GetCurrentPhotonListener();
    ASSERT_NE(Listener, nullptr);
    const std::string Guard = Message(7, 5);
    bool bDelivered = false;
    // The injected call runs later, when the connection is serviced. Guard is therefore copied
    // into the lambda, while bDelivered is taken by reference so that the test can see that the
    // call really ran.
    ClientProbe::inject(Listener->GetClient(), [Guard, &bDelivered](LB::Listener& L) {
        L.customEventAction(2, PhotonApi::GameEventCode,
                            EG::ValueObject<EG::Hashtable>(PhotonApi::MakeGameEventContent(
                                reinterpret_cast<const uint8*>(Guard.data()), static_cast<int32>(Guard.size()))));
        L.disconnectReturn();
        bDelivered = true;
    });
    // A later mode's bridge keeps the connection serviced; the callbacks it drops.
    TSharedPtr<FPhotonApiBridge> Later = FPhotonApiBridge::Create();
    EventLog().Empty();
    Later->Service();
    Game.Step(2);
    EXPECT_TRUE(bDelivered); // the layer did pass both on
    // The mode still ticks its states, so those lines are allowed. State events contain "State:";
    // participant events and delegate targets do not, and would fail here.
    for (const FString& Line : EventLog()) EXPECT_TRUE(Line.Contains("State:")) << Line;
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PhotonGameModeTest, RoomListIsEmptyAndSpawnPointsAreDrawnWithTheirBias)
{
    // An entry is put in by hand to show that the three room queries do not read this list and
    // that UpdateRoomList clears it.
    Mode->Conferences.emplace_back();
    EXPECT_EQ(Mode->GetRoomCount(), 0);
    EXPECT_EQ(Mode->GetRoomName(0), "");
    EXPECT_EQ(Mode->GetRoomMaxPlayer(3), 0);
    Mode->UpdateRoomList();
    EXPECT_TRUE(Mode->Conferences.empty());

    const struct
    {
        int32 R, N, Index;
    } Draws[] = {{0, 1, 0},     {32766, 1, 0}, {32767, 1, 0}, {0, 2, 0},     {32766, 2, 0},
                 {32767, 2, 1}, {0, 3, 0},     {32766, 3, 1}, {32767, 3, 2}, {16384, 3, 1}};
    // The rows fit R * (N - 1) / 32767 cut to a whole number. 16384 of 3 is just over 1 and gives
    // 1; 32766 of 3 is 1.99 and gives 1 too. The last point is thus drawn by 32767 alone.
    for (const auto& D : Draws) EXPECT_EQ(APhotonGameMode::SpawnIndex(D.R, D.N), D.Index) << D.R << " of " << D.N;
    // With no points there is no valid index, and callers must check for -1 before using the
    // result.
    EXPECT_EQ(APhotonGameMode::SpawnIndex(0, 0), -1);

    // No point: nothing to signal, the identity transform.
    Mode->SpawnDraw = [] { return 32767; };
    Mode->Spawn();
    const FTransform None = Mode->GetSpawnTransform();
    EXPECT_EQ(None.Translation, FVector(0.f, 0.f, 0.f));
    EXPECT_EQ(None.Scale3D, FVector(1.f, 1.f, 1.f));

    UWorld* World = Game.Loop.GetWorld();
    AZOLSpawnPoint* First = World->SpawnActor<AZOLSpawnPoint>(nullptr, FTransform(FVector(10.f, 0.f, 0.f)));
    AZOLSpawnPoint* Second = World->SpawnActor<AZOLSpawnPoint>(nullptr, FTransform(FVector(20.f, 0.f, 0.f)));
    ASSERT_TRUE(First && Second);
    // With two points, 32766 still falls on index 0, the point at 10, and 32767 reaches index 1,
    // the point at 20.
    Mode->SpawnDraw = [] { return 32766; };
    EXPECT_EQ(Mode->GetSpawnTransform().Translation.X, 10.f);
    Mode->SpawnDraw = [] { return 32767; };
    EXPECT_EQ(Mode->GetSpawnTransform().Translation.X, 20.f);
    // A draw from a wider range never indexes past the points.
    Mode->SpawnDraw = [] { return 2147483647; };
    // By the same sum a draw of 2147483647 would give index 65538 for two points; the last point
    // is returned instead.
    EXPECT_EQ(Mode->GetSpawnTransform().Translation.X, 20.f);
}

TEST_F(PhotonGameModeTest, FindsTheFirstRemoteAvatarOfANumber)
{
    UWorld* World = Game.Loop.GetWorld();
    AZOLOtherGamePlayerCharacter* Found = nullptr;
    EXPECT_FALSE(Mode->FindOtherPlayerCharacterByID(2, Found));
    EXPECT_EQ(Found, nullptr);
    AZOLOtherGamePlayerCharacter* Avatars[3];
    for (int I = 0; I < 3; ++I)
    {
        Avatars[I] = World->SpawnActor<AZOLOtherGamePlayerCharacter>();
        ASSERT_NE(Avatars[I], nullptr);
    }
    // Two avatars share number 2, so the test can tell the first one spawned from a later one.
    Avatars[0]->PhotonPlayerNr = 3;
    Avatars[1]->PhotonPlayerNr = 2;
    Avatars[2]->PhotonPlayerNr = 2;
    ASSERT_TRUE(Mode->FindOtherPlayerCharacterByID(2, Found));
    EXPECT_EQ(Found, Avatars[1]);
    EXPECT_FALSE(Mode->FindOtherPlayerCharacterByID(4, Found));
    // A failed search leaves the out parameter as it was, here still the avatar of number 2.
    // Callers must go by the return value and not by the pointer.
    EXPECT_EQ(Found, Avatars[1]);

    // An avatar found is found again only while it lives with that number.
    auto Find = [&](int32 Nr) {
        // A fresh null pointer for each search keeps an earlier result from passing for a new one.
        AZOLOtherGamePlayerCharacter* Out = nullptr;
        return Mode->FindOtherPlayerCharacterByID(Nr, Out) ? Out : nullptr;
    };
    Avatars[1]->PhotonPlayerNr = 5;
    // Number 2 was last found at Avatars[1], which has since become 5. The remembered avatar has
    // to be checked for its number, and the search then goes on to Avatars[2].
    EXPECT_EQ(Find(2), Avatars[2]);
    EXPECT_EQ(Find(5), Avatars[1]);
    Avatars[2]->Destroy();
    // Avatars[2] is destroyed, Avatars[1] has number 5 and Avatars[0] still has 3, so nobody is
    // left with 2.
    EXPECT_EQ(Find(2), nullptr);
    Avatars[0]->PhotonPlayerNr = 2;
    // The miss just before must not be remembered: an avatar that takes the number afterwards is
    // found.
    EXPECT_EQ(Find(2), Avatars[0]);
    // Numbers change where participants join and leave: both make the search start afresh.
    Avatars[0]->PhotonPlayerNr = 5;
    Mode->OnPlayerLeft(9, false);
    // Both avatars now have number 5, and the earlier search remembered Avatars[1]. Getting
    // Avatars[0] proves that the leave, though for an unrelated number 9, dropped what was
    // remembered.
    EXPECT_EQ(Find(5), Avatars[0]);
    Avatars[1]->PhotonPlayerNr = 6;
    EXPECT_EQ(Find(6), Avatars[1]);
    Avatars[0]->PhotonPlayerNr = 6;
    const int32 Nrs[] = {7};
    const char* Sessions[] = {""};
    Mode->OnPlayersJoined(7, Nrs, Sessions, Sessions, 1);
    // The same for a join: Avatars[1] had been found for 6 before Avatars[0] took that number, and
    // the join of player 7 makes the search begin again from the first avatar.
    EXPECT_EQ(Find(6), Avatars[0]);
}

namespace
{
// Runs the same start-up with no singleton class configured, so GetSingleton returns null, which
// its test asserts before anything else.
class PhotonGameModeWithoutSingleton : public PhotonGameModeTest
{
protected:
    FString SingletonClass() const override { return ""; }
};
} // namespace

TEST_F(PhotonGameModeWithoutSingleton, ConnectStillPublishesTheDefaultSession)
{
    ASSERT_EQ(USingleton::GetSingleton(Mode), nullptr);
    Connect();
    Mode->OnConnected(0);
    EXPECT_EQ(Take(), (Log{"ConnectA:OK"}));
    // With no singleton to copy from, the mode keeps the default session, a guest with 10000 gold,
    // and that is what gets published.
    EXPECT_EQ(Mode->UserSession.Account.Platform, "Guest");
    EXPECT_EQ(Mode->UserSession.Player.Gold, 10000);
    const TarnPhoton::ClientRecord& Record = ClientProbe::record(GetCurrentPhotonListener()->GetClient());
    EXPECT_EQ(Record.propertyChanges.size(), 1u);
}

// Against the local room service: the game mode and a raw client of the room meet.
namespace
{
// Adds a room service inside the process, so messages pass through real clients. The service takes
// its time from Clock, which moves when a test advances it, and so its timeouts do not depend on
// how fast the machine is.
class PhotonGameModeRoom : public PhotonGameModeTest
{
protected:
    void SetUp() override
    {
        TarnPhoton::RoomServiceConfig Config;
        Config.clock = Clock.function();
        Service = std::make_unique<TarnPhoton::RoomService>(std::move(Config));
        std::string Error;
        ASSERT_TRUE(Service->start(&Error)) << Error;
        // Must come after the start of the service, because the base SetUp asks for ServerAddress,
        // which reads the address from the running service.
        PhotonGameModeTest::SetUp();
    }
    void TearDown() override
    {
        // The game goes first, so its client closes while the service is still there.
        PhotonGameModeTest::TearDown();
        Service->stop();
    }
    std::string ServerAddress() const override { return Service->address(); }

    // Frames of the game and services of the peer until Done holds.
    bool Until(const std::function<bool()>& Done, FRawPeer& Peer)
    {
        return TarnPhotonTest::RunRoundsUntil(
            Done,
            [&] {
                // Looked up again in every round: the listener appears when the mode connects, and
                // its place in the list is null until then.
                PhotonLoadBalancingListener* L = GetCurrentPhotonListener();
                return std::vector<LB::Client*>{L ? &L->GetClient() : nullptr, Peer.Client.get()};
            },
            [&] {
                Game.Step();
                // A test may drop the peer's client to play a player going away, and the game has
                // to go on running without it.
                if (Peer.Client) Peer.Client->service();
            });
    }
    // Compares whole lines, and the log is not cleared between waits. Waiting for a line that was
    // logged earlier therefore succeeds at once.
    bool Logged(const FString& Line) const { return EventLog().Contains(Line); }

    TarnPhoton::ManualClock Clock;
    // Declared after Clock so that it is destroyed before it: the service keeps a function
    // obtained from the clock.
    std::unique_ptr<TarnPhoton::RoomService> Service;
};
} // namespace

TEST_F(PhotonGameModeRoom, TwoPlayersMeetAndShareActions)
{
    // Must be set before the connection is confirmed, as the mode copies the session at that point
    // and takes the uid of its messages from it.
    USingleton::GetSingleton(Mode)->UserSession.Player.Name = "Mina";
    FRawPeer Bob("tag-1");
    Connect();
    ASSERT_TRUE(Until([&] { return Logged("ConnectA:OK"); }, Bob));
    Mode->CreateRoom("plaza", BindDelegate<FPhotonCreateRoomReturn>(Mode, "Created"),
                     BindDelegate<FPhotonErrorReturn>(Mode, "ErrorA"));
    // The creator gets number 1, so Bob, who joins next, is expected as number 2 in the lines
    // below.
    ASSERT_TRUE(Until([&] { return Logged("Created:1"); }, Bob));

    FUserSession BobSession;
    BobSession.Player.Name = "Bob";
    EG::Hashtable Properties;
    Properties.put(EG::JString("UserSession"), EG::JString(UserSessionToJson(BobSession).c_str()));
    // Merged before Bob connects and joins, so that his session is already there when the mode
    // hears of the join. Without a session he would not be announced.
    Bob.Client->getLocalPlayer().mergeCustomProperties(Properties, EG::Hashtable(), LB::WebFlags());
    ASSERT_TRUE(Bob.Client->connect(
        LB::ConnectOptions(LB::AuthenticationValues(), EG::JString("Bob"), EG::JString(Service->address()))));
    ASSERT_TRUE(Until([&] { return !Bob.ConnectCodes.empty(); }, Bob));
    ASSERT_TRUE(Bob.Client->opJoinRoom(EG::JString("plaza")));
    ASSERT_TRUE(Until([&] { return Logged("BP_JoinParticipant:2:Bob:Guest:10000"); }, Bob));

    const std::string Attack = Message(7, 4, "-2");
    Bob.RaiseGameEvent(true, std::vector<uint8>(Attack.begin(), Attack.end()));
    ASSERT_TRUE(Until([&] { return Logged("BP_UpdateParticipantAttack:2:-2"); }, Bob));
    Mode->SendEmote(5);
    ASSERT_TRUE(Until([&] { return !Bob.Events.empty(); }, Bob));
    ZOLMOMessage Got;
    ASSERT_TRUE(
        ZOLRealtimeMessage::Parse(Bob.Events[0].second.data(), static_cast<int32>(Bob.Events[0].second.size()), Got));
    // The first part of a recorded event is the sender's number, here the game's player 1; the
    // second holds the message bytes.
    EXPECT_EQ(Bob.Events[0].first, 1);
    EXPECT_EQ(Got.uid(), "Mina");
    EXPECT_EQ(ZOLRealtimeMessage::BodyText(Got), "5");

    // Bob's client goes away: one leave, however long the room keeps him.
    Bob.Client.reset();
    ASSERT_TRUE(Until([&] { return Logged("BP_LeaveParticipant:2"); }, Bob));
    // The service's clock moves on two seconds and twenty frames follow, giving the room time to
    // report him a second time. The log still holds the first leave, so the count must come to
    // exactly 1.
    Clock.advance(std::chrono::milliseconds(2000));
    Game.Step(20);
    int Leaves = 0;
    for (const FString& Line : EventLog()) Leaves += Line == "BP_LeaveParticipant:2";
    EXPECT_EQ(Leaves, 1);
}

TEST_F(PhotonGameModeTest, ChatEventsReachTheLatestDelegates)
{
    EXPECT_TRUE(Mode->HasChatClient());
    EXPECT_FALSE(Mode->IsJoinedChat());
    // Binds the three chat delegates to the targets with the given suffix. The joined-up names are
    // temporaries that live until the JoinChat call has returned.
    auto Join = [&](const char* Suffix) {
        const FString S(Suffix);
        Mode->JoinChat("mina", BindDelegate<FChatJoinReturn>(Mode, ("ChatJoined" + S).c_str()),
                       BindDelegate<FChatErrorReturn>(Mode, ("ChatError" + S).c_str()),
                       BindDelegate<FChatReceiveReturn>(Mode, ("ChatReceive" + S).c_str()));
    };
    Join("A");
    // Replaces the three delegates of the first call; no line may come from an "A" target after
    // this.
    Join("B");
    Mode->OnChatJoined();
    // Codes 1 and 5 are passed on as kStopped and kReconnecting. The other four, 0 among them,
    // raise nothing.
    for (const int32 Code : {1, 5, 0, 6, -1, 200}) Mode->OnChatError(Code, "name");
    // The second argument is the length of the text: "[bob] hi" has 8 characters.
    Mode->OnChatMessage("[bob] hi", 8);
    Mode->OnChatMessage("[bob] again", 11);
    EXPECT_EQ(Take(), (Log{"ChatJoinedB:OK", "ChatErrorB:kStopped", "ChatErrorB:kReconnecting",
                           "ChatReceiveB:[bob] hi:1", "ChatReceiveB:[bob] again:2"}));
    EXPECT_EQ(Mode->ChatMessage, (TArray<FString>{"[bob] hi", "[bob] again"}));
}

namespace
{
// Runs a chat server inside the process and points the chat client at it. The network works on a
// thread of its own here, so tests wait for results and do not count frames.
class PhotonGameModeChat : public PhotonGameModeTest
{
protected:
    void SetUp() override
    {
        // The chat port is fixed: this case has an address of its own.
        for (int Attempt = 0; Attempt < 8 && !Server; ++Attempt)
        {
            TarnChat::ChatServerConfig Config;
            Config.bindAddress = "127.0." + std::to_string(Attempt) + ".40";
            auto Candidate = std::make_unique<TarnChat::ChatServer>(Config);
            if (Candidate->start())
            {
                // Setting Server ends the loop. If an address is already in use, the next attempt
                // changes the third number of the address, up to eight times.
                Server = std::move(Candidate);
                FChatClient::SetServerAddress(Config.bindAddress);
            }
        }
        ASSERT_NE(Server, nullptr);
        PhotonGameModeTest::SetUp();
    }
    void TearDown() override
    {
        PhotonGameModeTest::TearDown();
        // TearDown runs even when SetUp has failed, and Server is null if no address could be
        // used.
        if (Server) Server->stop();
    }
    // Frames until Done holds, with a short wait for the network each time.
    bool Until(const std::function<bool()>& Done)
    {
        // At most 500 rounds with a pause of at least a millisecond each, so a line that never
        // arrives fails the test and does not hang it. Done is asked once more after the last
        // round, whose frame may have brought the result.
        for (int I = 0; I < 500; ++I)
        {
            if (Done()) return true;
            Game.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the chat network thread runs meanwhile
        }
        return Done();
    }
    bool Logged(const FString& Line) const { return EventLog().Contains(Line); }
    std::unique_ptr<TarnChat::ChatServer> Server;
};
} // namespace

TEST_F(PhotonGameModeChat, LinesComeBackTaggedAndNothingAfterEndPlay)
{
    Mode->JoinChat("mina", BindDelegate<FChatJoinReturn>(Mode, "ChatJoinedA"),
                   BindDelegate<FChatErrorReturn>(Mode, "ChatErrorA"),
                   BindDelegate<FChatReceiveReturn>(Mode, "ChatReceiveA"));
    ASSERT_TRUE(Until([&] { return Logged("ChatJoinedA:OK"); }));
    EXPECT_TRUE(Mode->IsJoinedChat());
    Mode->SendChatMessage("hello");
    Mode->SendChatMessage("there");
    ASSERT_TRUE(Until([&] { return Mode->ChatMessage.Num() == 2; }));
    // The lines return from the server in the order sent, with the sender's name in brackets in
    // front. What the mode stores is the returned line, not the text as typed.
    EXPECT_EQ(Mode->ChatMessage, (TArray<FString>{"[mina] hello", "[mina] there"}));

    // Ended, the mode hears nothing more of the session, not even its end, which the session
    // itself does deliver.
    std::shared_ptr<fun::FunapiSession> Session = FChatClientTesting::Session();
    ASSERT_NE(Session, nullptr);
    // Shared with the callback, which may still run after this test has returned, when a local
    // variable would be gone.
    auto bEnded = std::make_shared<bool>(false); // the session outlives this case
    Session->AddTransportEventCallback(
        [bEnded](const std::shared_ptr<fun::FunapiSession>&, fun::TransportProtocol, fun::TransportEventType Event) {
            *bEnded = *bEnded || Event == fun::TransportEventType::kDisconnected;
        });
    // Gives up the test's own hold on the session, so that it does not keep the session alive.
    Session.reset();
    Mode->EndPlay();
    EXPECT_FALSE(Mode->HasChatClient());
    EXPECT_FALSE(Mode->IsJoinedChat());
    EventLog().Empty();
    Server->stop();
    ASSERT_TRUE(Until([&] {
        // With its chat client gone the mode no longer serves the session, so the test has to do
        // it for the end of the connection to be delivered.
        fun::FunapiTasks::UpdateSessions();
        return *bEnded;
    }));
    Game.Step(30);
    // State ticks go on after EndPlay and are the one kind of line allowed. A line from a chat
    // target, such as "ChatErrorA:kStopped", does not contain "State:" and would fail.
    for (const FString& Line : EventLog()) EXPECT_TRUE(Line.Contains("State:")) << Line;
    EXPECT_EQ(Mode->ChatMessage.Num(), 2);
}
