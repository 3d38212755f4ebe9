// The listener on its own: each SDK notification and what it makes of it, fed straight to its
// overrides with the room filled through the client probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhotonApiTestSupport.h"

namespace
{
using namespace PhotonApiTest;
using TarnPhoton::ClientProbe;

// The lambdas of the table capture nothing and so need a record they can reach by name. It is
// shared by all tests here and must be emptied before each.
FRecord GRecord;

// Writes the same lines and lists as FRecordingCallbacks does for the bridge, so expectations read
// alike in both places.
FPhotonApiCallbackTable RecordingTable()
{
    FPhotonApiCallbackTable T;
    T.OnConnectionError = [](int32 C) { GRecord.Note("OnConnectionError " + std::to_string(C)); };
    T.OnClientError = [](int32 C) { GRecord.Note("OnClientError " + std::to_string(C)); };
    T.OnWarning = [](int32 C) { GRecord.Note("OnWarning " + std::to_string(C)); };
    T.OnServerError = [](int32 C) { GRecord.Note("OnServerError " + std::to_string(C)); };
    T.OnOperationError = [](int32 C, const char* Text) { GRecord.Error(C, Text); };
    T.OnConnected = [](int32 V) { GRecord.Note("OnConnected " + std::to_string(V)); };
    T.OnDisconnected = [] { GRecord.Note("OnDisconnected"); };
    T.OnJoinedRoom = [](int32 N) { GRecord.Note("OnJoinedRoom " + std::to_string(N)); };
    T.OnJoinedRandomRoom = [](int32 N) { GRecord.Note("OnJoinedRandomRoom " + std::to_string(N)); };
    T.OnCreatedRoom = [](int32 N) { GRecord.Note("OnCreatedRoom " + std::to_string(N)); };
    T.OnPlayersJoined = [](int32 J, const int32* N, const char* const* Names, const char* const* S, int32 C) {
        GRecord.Joined(J, N, Names, S, C);
    };
    T.OnPlayerLeft = [](int32 N, bool I) { GRecord.Left(N, I); };
    T.OnLeftRoom = [] { GRecord.Note("OnLeftRoom"); };
    T.OnSpareCallback = [](int32 V) { GRecord.Note("OnSpareCallback " + std::to_string(V)); };
    T.OnCustomEvent = [](int32 S, const uint8* D, int32 L) { GRecord.Event(S, D, L); };
    return T;
}

// A player's properties with nothing but the one key the listener looks up.
EG::Hashtable Session(const std::string& Text)
{
    EG::Hashtable Properties;
    Properties.put("UserSession", Text);
    return Properties;
}

// Calls the overrides of a listener made directly, without Connect, Service or a network. What it
// reports goes through the installed table into GRecord before each call returns.
class PhotonApiListener : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GRecord = FRecord();
        // Called for its side effect: it installs the table that listeners report to. The
        // operations it returns are not needed.
        GetPhotonApiOperations(RecordingTable());
        ASSERT_TRUE(Listener.GetClient().getLocalPlayer().addCustomProperty("UserSession", "{\"name\":\"me\"}"));
        // The local player enters as number 2. That is why lists containing 2 resolve to the
        // session "me" although no test puts such a player.
        ClientProbe::enterRoom(Listener.GetClient(), "plaza", 2);
    }
    // An empty table takes the place of the recording one, so nothing that runs later writes into
    // GRecord.
    void TearDown() override { GetPhotonApiOperations(FPhotonApiCallbackTable()); }

    // Adds a player to the room, or replaces the one with that number, which is how a test turns
    // somebody inactive or gives him other properties.
    void Put(int Number, const std::string& Name, const EG::Hashtable& Properties = EG::Hashtable(),
             bool bInactive = false)
    {
        ClientProbe::putPlayer(Listener.GetClient(), Number, Name, Properties, bInactive);
    }
    // Passes an empty player object on purpose of the check: names and sessions have to come from
    // the room by number, not from this argument.
    void Join(int Joining, std::vector<int> Numbers)
    {
        Listener.joinRoomEventAction(Joining, EG::JVector<int>(std::move(Numbers)), LB::Player());
    }

    PhotonLoadBalancingListener Listener{"tarn-dev", "1.0"};
};

TEST_F(PhotonApiListener, JoinListsEveryPresentPlayerInOrderAfterTheTrace)
{
    Put(1, "alice", Session("{\"account\":{\"iD\":\"alice\"}}"));
    Put(3, "carol");
    // Capturing has to start before the join, and reading the text ends it, so each join whose
    // trace matters needs its own pair of calls.
    testing::internal::CaptureStdout();
    Join(3, {1, 2, 3});
    // "참여자 정보 갱신" in code page 949.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\xC2\xFC\xBF\xA9\xC0\xDA \xC1\xA4\xBA\xB8 \xB0\xBB\xBD\xC5\n");

    ASSERT_EQ(GRecord.Joins.size(), 1u);
    const FJoin& J = GRecord.Joins[0];
    EXPECT_EQ(J.Joining, 3);
    EXPECT_EQ(J.Numbers, (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(J.Names[0], "alice");
    EXPECT_EQ(J.Sessions[0], "{\"account\":{\"iD\":\"alice\"}}") << "the quotes inside stay";
    // Index 1 is player 2, the local one from SetUp.
    EXPECT_EQ(J.Sessions[1], "{\"name\":\"me\"}");
    EXPECT_EQ(J.Names[2], "carol");
    EXPECT_EQ(J.Sessions[2], "") << "no UserSession property";

    // A shorter list reports only itself; the table beyond it keeps the older records.
    Join(1, {1});
    ASSERT_EQ(GRecord.Joins.size(), 2u);
    EXPECT_EQ(GRecord.Joins[1].Numbers, std::vector<int32>{1});
    // Slots go by position in the list, not by player number. A list of one rewrites slot 0 alone,
    // and Carol, third in the first list, stays in slot 2.
    EXPECT_EQ(GetPhotonPlayerTable()[2].Name, "carol");

    // Even an empty list writes the trace and reports.
    testing::internal::CaptureStdout();
    Join(4, {});
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    // A notification with a count of 0 still goes out, so the game hears of every join event.
    ASSERT_EQ(GRecord.Joins.size(), 3u);
    EXPECT_TRUE(GRecord.Joins[2].Numbers.empty());
}

// Quotes are trimmed from both ends however many there are, and those further in stay. So "a"b"
// with its outer quotes becomes a"b, and a text of three quotes becomes empty.
TEST_F(PhotonApiListener, SessionTextsLoseOnlyTheQuotesOfTheTextForm)
{
    const struct
    {
        const char* What;
        EG::Hashtable Properties;
        std::string Expected;
    } Cases[] = {
        {"plain text", Session("abc"), "abc"},
        {"only quotes", Session("\"\"\""), ""},
        {"quoted inside", Session("\"a\"b\""), "a\"b"},
        {"empty", Session(""), ""},
        {"a number, by its text",
         [] {
             EG::Hashtable P;
             P.put("UserSession", 42);
             return P;
         }(),
         "42"},
    };
    for (const auto& Case : Cases)
    {
        // Every case reuses number 5 and therefore slot 0, so a session left over from the case
        // before would show as a wrong text.
        Put(5, "eve", Case.Properties);
        Join(5, {5});
        ASSERT_FALSE(GRecord.Joins.empty());
        EXPECT_EQ(GRecord.Joins.back().Sessions.at(0), Case.Expected) << Case.What;
    }
}

TEST_F(PhotonApiListener, UnresolvedAndInactivePlayers)
{
    Put(1, "alice", Session("{\"a\":1}"));
    Put(3, "carol", Session("{\"c\":3}"));
    Put(5, "erin", Session("{\"e\":5}"));
    Join(5, {1, 3, 5});
    // Fills the third slot with Erin's record, so the next list of three would reveal it if an
    // unknown player left the slot untouched.
    ASSERT_EQ(GRecord.Joins.back().Sessions, (std::vector<std::string>{"{\"a\":1}", "{\"c\":3}", "{\"e\":5}"}));

    // Alice dropped and waits out her time-to-live; 7 is a number the room does not know.
    Put(1, "alice", Session("{\"a\":1}"), true);
    Join(4, {1, 3, 7});
    const FJoin& J = GRecord.Joins.back();
    EXPECT_EQ(J.Numbers, (std::vector<int32>{1, 3, 7})) << "every listed player, the inactive one too";
    EXPECT_EQ(J.Names[0], "alice");
    EXPECT_EQ(J.Sessions[0], "{\"a\":1}");
    // Number 7 takes the slot Erin had. With nobody to look up, name and session must be cleared,
    // or the game would get her data under his number.
    EXPECT_EQ(J.Names[2], "") << "not erin's record of the earlier event";
    EXPECT_EQ(J.Sessions[2], "");

    // Announced again, her removal after the time-to-live is her leave, also when it was
    // reported once before.
    Listener.leaveRoomEventAction(1, true);
    Join(4, {1, 3});
    Listener.leaveRoomEventAction(1, false);
    // The join between the two calls announced Alice again, which makes her removal a new
    // departure. Had it not come, {1, false} would be missing.
    EXPECT_EQ(GRecord.Leaves, (std::vector<std::pair<int32, bool>>{{1, true}, {1, false}}));
}

TEST_F(PhotonApiListener, ListsBeyondTheTableAreCut)
{
    std::vector<int> Numbers;
    // 45 entries more than the 255 the table holds.
    for (int N = 1; N <= 300; ++N) Numbers.push_back(N);
    Join(300, Numbers);
    ASSERT_EQ(GRecord.Joins.size(), 1u);
    ASSERT_EQ(GRecord.Joins[0].Numbers.size(), 255u);
    // The list is cut at its end: 1 to 255 are kept and 256 to 300 dropped, without a write past
    // the last slot.
    EXPECT_EQ(GRecord.Joins[0].Numbers.back(), 255);
    EXPECT_EQ(GRecord.Joins[0].Sessions[0], "") << "unresolved";
    EXPECT_EQ(GRecord.Joins[0].Sessions[1], "{\"name\":\"me\"}") << "the local player";
}

// A payload must pass three tests: the event code is 112, the content is a table, and under the
// int key 29303 lies a byte array. Each case that is not delivered breaks one of them.
TEST_F(PhotonApiListener, CustomEventsDeliverOnlyTheGameByteArray)
{
    const FBytes Payload = {1, 2, 0, 255};
    // Lets each case fill its own table and wraps the result as the generic object the listener
    // receives.
    auto Table = [](auto Fill) {
        EG::Hashtable T;
        Fill(T);
        return EG::Object(EG::toObject(T));
    };
    const EG::Object Game = Table([&](EG::Hashtable& T) { T.put(29303, Payload.data(), 4); });
    const EG::Object Empty = Table([](EG::Hashtable& T) { T.put(29303, static_cast<const nByte*>(nullptr), 0); });
    const EG::Object Text = Table([](EG::Hashtable& T) { T.put(29303, "bytes"); });
    const EG::Object OtherKey = Table([&](EG::Hashtable& T) { T.put(29304, Payload.data(), 4); });
    // The same number with another type is another key, so a lookup by int must not find it.
    const EG::Object ShortKey = Table([&](EG::Hashtable& T) { T.put(static_cast<short>(29303), Payload.data(), 4); });
    // The right array one level too deep: the value under the key is a table, and the listener
    // must not search inside it.
    const EG::Object Nested = Table([&](EG::Hashtable& T) {
        EG::Hashtable Inner;
        Inner.put(29303, Payload.data(), 4);
        T.put(29303, Inner);
    });
    const EG::Object BareArray = EG::ValueObject<nByte*>(Payload.data(), 4);

    const struct
    {
        const char* What;
        nByte Code;
        EG::Object Content;
        bool bDelivered;
        FBytes Bytes;
    } Cases[] = {
        {"the game's event", 112, Game, true, Payload},
        {"an empty array", 112, Empty, true, {}},
        {"code 111", 111, Game, false, {}},
        {"code 113", 113, Game, false, {}},
        {"a string under the key", 112, Text, false, {}},
        {"no such key", 112, OtherKey, false, {}},
        {"a 16-bit key", 112, ShortKey, false, {}},
        {"a table under the key", 112, Nested, false, {}},
        {"not a table", 112, BareArray, false, {}},
        {"null content", 112, EG::Object(), false, {}},
    };
    for (const auto& Case : Cases)
    {
        // Cleared for each case, so the size below is that case's own result, 0 or 1.
        GRecord.Events.clear();
        Listener.customEventAction(4, Case.Code, Case.Content);
        ASSERT_EQ(GRecord.Events.size(), Case.bDelivered ? 1u : 0u) << Case.What;
        if (Case.bDelivered)
        {
            EXPECT_EQ(GRecord.Events[0].first, 4) << Case.What;
            EXPECT_EQ(GRecord.Events[0].second, Case.Bytes) << Case.What;
        }
    }
}

// A departure is the first leave after a player was last announced. Player 3 counts when he turns
// inactive, and his repeat and later removal add nothing. Player 5 counts at his removal, since no
// inactive leave came before it.
TEST_F(PhotonApiListener, EachDepartureIsReportedOnce)
{
    Listener.leaveRoomEventAction(3, true);
    Listener.leaveRoomEventAction(3, true);
    Listener.leaveRoomEventAction(3, false); // removal after the time-to-live
    Listener.leaveRoomEventAction(5, false); // left for good without turning inactive first
    Listener.leaveRoomEventAction(5, false);
    EXPECT_EQ(GRecord.Leaves, (std::vector<std::pair<int32, bool>>{{3, true}, {5, false}}));

    // In the next room the numbers start over.
    Listener.joinRoomReturn(1, EG::Hashtable(), EG::Hashtable(), 0, "");
    // Player 3 was reported as gone in the last room. The successful join return has cleared that,
    // so the same call counts again and makes the third entry.
    Listener.leaveRoomEventAction(3, true);
    EXPECT_EQ(GRecord.Leaves.size(), 3u);
}

// Code 0 leads to the operation's own callback, with the player number where there is one. Any
// other code, negative ones too, leads to OnOperationError with code and text, and the success
// callback stays out.
TEST_F(PhotonApiListener, OperationReturnsAndPlainForwards)
{
    // A text beyond ASCII, which has to reach the game unchanged.
    const char* Korean = "방이 없습니다";
    Listener.connectReturn(32767, Korean, "kr", "default");
    Listener.connectReturn(0, "", "kr", "default");
    Listener.createRoomReturn(1, EG::Hashtable(), EG::Hashtable(), 0, "");
    Listener.createRoomReturn(-1, EG::Hashtable(), EG::Hashtable(), 32766, "exists");
    Listener.joinRoomReturn(2, EG::Hashtable(), EG::Hashtable(), 0, "");
    Listener.joinRoomReturn(-1, EG::Hashtable(), EG::Hashtable(), 32758, "missing");
    Listener.joinRandomRoomReturn(3, EG::Hashtable(), EG::Hashtable(), 0, "");
    Listener.joinRandomRoomReturn(-1, EG::Hashtable(), EG::Hashtable(), 32760, "none");
    Listener.leaveRoomReturn(0, "");
    Listener.leaveRoomReturn(-2, "not in a room");
    Listener.connectionErrorReturn(1041);
    Listener.clientErrorReturn(2001);
    Listener.warningReturn(2002);
    Listener.serverErrorReturn(-3);
    Listener.disconnectReturn();
    Listener.debugReturn(1, "discarded");

    // Sixteen calls give fifteen lines, in call order; debugReturn is the one that leaves none.
    EXPECT_EQ(GRecord.Log, (std::vector<std::string>{
                               "OnOperationError 32767", "OnConnected 0", "OnCreatedRoom 1", "OnOperationError 32766",
                               "OnJoinedRoom 2", "OnOperationError 32758", "OnJoinedRandomRoom 3",
                               "OnOperationError 32760", "OnLeftRoom", "OnOperationError -2", "OnConnectionError 1041",
                               "OnClientError 2001", "OnWarning 2002", "OnServerError -3", "OnDisconnected"}));
    EXPECT_EQ(GRecord.OperationErrors[0].second, Korean);
    // The failures are stored in order, connect, create, join, random join and leave, so index 4
    // is the failed leave.
    EXPECT_EQ(GRecord.OperationErrors[4].second, "not in a room");
}

TEST_F(PhotonApiListener, RegionsArePrintedThenKrIsAskedFor)
{
    testing::internal::CaptureStdout();
    Listener.onAvailableRegions(EG::JVector<EG::JString>{"eu", "jp"}, EG::JVector<EG::JString>{"a:1", "b:2"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "eu\njp\n");
    // "kr" is asked for although only "eu" and "jp" were offered: the choice does not depend on
    // the list. The server addresses are not printed.
    EXPECT_EQ(ClientProbe::record(Listener.GetClient()).selectedRegions, std::vector<std::string>{"kr"});
}

// After Retire neither the game nor the output may notice anything. Even the trace is missing,
// which an active listener writes for an empty list too.
TEST_F(PhotonApiListener, RetiredListenerDropsEverything)
{
    Listener.Retire();
    testing::internal::CaptureStdout();
    Join(1, {2});
    Listener.customEventAction(1, 112, EG::toObject(EG::Hashtable()));
    Listener.connectReturn(0, "", "", "");
    Listener.disconnectReturn();
    Listener.leaveRoomEventAction(1, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(GRecord.Log.empty());
}

// Uses no fixture, so it empties GRecord itself. It ends with the empty table installed and has
// nothing to restore.
TEST(PhotonApiListenerTable, EmptyEntriesDropTheirNotifications)
{
    // A recording table first, then an empty one in its place: nothing may reach the first.
    GRecord = FRecord();
    GetPhotonApiOperations(RecordingTable());
    GetPhotonApiOperations(FPhotonApiCallbackTable());
    PhotonLoadBalancingListener Listener("tarn-dev", "1.0");
    ClientProbe::enterRoom(Listener.GetClient(), "plaza", 1);
    // Captured only to keep the trace out of the test output; the text is not checked.
    testing::internal::CaptureStdout();
    Listener.joinRoomEventAction(1, EG::JVector<int>{1}, LB::Player());
    testing::internal::GetCapturedStdout();
    Listener.connectReturn(5, "x", "", "");
    Listener.leaveRoomEventAction(1, true);
    EG::Hashtable Content;
    const nByte Byte = 1;
    // A valid game event, so it passes the listener's checks and gets as far as the empty table
    // entry, which must be skipped rather than called.
    Content.put(29303, &Byte, 1);
    Listener.customEventAction(1, 112, EG::toObject(Content));
    EXPECT_TRUE(GRecord.Log.empty());
}
} // namespace
