// Real sessions: the layer's client and raw SDK clients meet in rooms of the local room service
// over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PhotonApiTestSupport.h"

namespace
{
using namespace PhotonApiTest;
using TarnPhoton::ClientProbe;

// Runs a room service inside the test process and makes its address the default, so the layer's
// Connect finds it. Time-to-live periods follow the manual clock and pass only when a test
// advances it, while network traffic moves only in Pump.
class PhotonApiSession : public ::testing::Test
{
protected:
    void SetUp() override { StartService(Service); }
    // The layer's client goes before the service stops, so the shutdown cannot turn into further
    // notifications. The default address is process-wide and is reset for the next test.
    void TearDown() override
    {
        Bridge.reset();
        ResetPhotonApi();
        TarnPhoton::setDefaultServerAddress("");
        if (Service) Service->stop();
    }

    // The target is a parameter so that a test can start a second service beside the first. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void StartService(std::unique_ptr<TarnPhoton::RoomService>& Into)
    {
        TarnPhoton::RoomServiceConfig Config;
        Config.clock = Clock.function();
        Into = std::make_unique<TarnPhoton::RoomService>(std::move(Config));
        std::string Error;
        ASSERT_TRUE(Into->start(&Error)) << Error;
        // Each start redirects the default, so connects made from now on go to the service started
        // last.
        TarnPhoton::setDefaultServerAddress(Into->address());
    }

    // A peer that isn't listed here is not serviced, so its events and return codes stay
    // undelivered however long the loop runs.
    bool Pump(const std::function<bool()>& Done, std::initializer_list<FRawPeer*> Peers = {})
    {
        return PumpUntil(Done, Bridge.get(), Peers);
    }

    void ConnectLayer(const char* Version = "1.0", const char* User = "alice")
    {
        Bridge->Connect(&Callbacks, TarnPhoton::kDevelopmentAppId, Version, User, false);
        // An operation error ends the wait as well: a refused connect then fails at the next
        // assertion at once instead of using up every round.
        ASSERT_TRUE(Pump([&] { return Callbacks.Count("OnConnected 0") > 0 || !Callbacks.OperationErrors.empty(); }));
        ASSERT_EQ(Callbacks.Count("OnConnected 0"), 1);
    }
    // Unlike the layer, a peer is given the service's address explicitly. The layer is serviced
    // along with it, so its own connection keeps running while the peer connects.
    void ConnectPeer(FRawPeer& Peer, const std::string& Name)
    {
        ASSERT_TRUE(Peer.Client->connect(
            LB::ConnectOptions(LB::AuthenticationValues(), EG::JString(Name), EG::JString(Service->address()))));
        ASSERT_TRUE(Pump([&] { return !Peer.ConnectCodes.empty(); }, {&Peer}));
        ASSERT_EQ(Peer.ConnectCodes.back(), 0);
    }
    // Joins and waits until the layer has seen the join.
    void JoinPeer(FRawPeer& Peer, const std::string& Room)
    {
        // Joins only ever grows within a test, so the wait is for one more than before; with a
        // plain check for not empty, a second peer would be taken as joined on the strength of the
        // first.
        const std::size_t Before = Callbacks.Joins.size();
        ASSERT_TRUE(Peer.Client->opJoinRoom(EG::JString(Room)));
        ASSERT_TRUE(Pump([&] { return Callbacks.Joins.size() > Before && !Peer.JoinLists.empty(); }, {&Peer}));
    }
    // The creator gets a join notification for himself, and that is what the wait looks for. It
    // holds at once if an earlier join is recorded, so this suits the first room of a test.
    void CreateRoom(const char* Room)
    {
        Bridge->CreateRoom(Room, 64);
        ASSERT_TRUE(Pump([&] { return !Callbacks.Joins.empty(); }));
    }
    // Returns the code of the error the operation caused. If none arrives within the rounds the
    // result is 0, the SDK's code for success, which cannot pass for an expected error.
    int32 ExpectOneError(const std::function<void()>& Operation)
    {
        const std::size_t Before = Callbacks.OperationErrors.size();
        Operation();
        EXPECT_TRUE(Pump([&] { return Callbacks.OperationErrors.size() > Before; }));
        return Callbacks.OperationErrors.size() > Before ? Callbacks.OperationErrors.back().first : 0;
    }

    // Declared before Service and so destroyed after it, because the service keeps a function
    // obtained from this clock.
    TarnPhoton::ManualClock Clock;
    std::unique_ptr<TarnPhoton::RoomService> Service;
    FRecordingCallbacks Callbacks;
    // Declared after Callbacks and so destroyed before it, since Connect hands the bridge a
    // pointer to them.
    TSharedPtr<FPhotonApiBridge> Bridge = FPhotonApiBridge::Create();
};

TEST_F(PhotonApiSession, TwoClientsMeetWithTheirSessions)
{
    ConnectLayer();
    // Set before the room exists, so the session is already among the player's properties when the
    // others first see him. Bob's is set before his connect for the same reason.
    Bridge->SetLocalPlayerProperty("UserSession", "{\"account\":{\"iD\":\"alice\"}}");
    CreateRoom("plaza");
    EXPECT_EQ(Callbacks.Count("OnCreatedRoom 1"), 1);
    ASSERT_EQ(Callbacks.Joins.size(), 1u);
    EXPECT_EQ(Callbacks.Joins[0].Numbers, std::vector<int32>{1});

    FRawPeer Bob;
    Bob.Client->getLocalPlayer().addCustomProperty("UserSession", "{\"account\":{\"iD\":\"bob\"}}");
    ConnectPeer(Bob, "bob");
    JoinPeer(Bob, "plaza");
    const FJoin& J = Callbacks.Joins.back();
    // Players are numbered in the order they enter: the layer created the room and is 1, Bob is 2.
    // Names and Sessions run parallel to Numbers.
    EXPECT_EQ(J.Joining, 2);
    EXPECT_EQ(J.Numbers, (std::vector<int32>{1, 2}));
    EXPECT_EQ(J.Names, (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(J.Sessions,
              (std::vector<std::string>{"{\"account\":{\"iD\":\"alice\"}}", "{\"account\":{\"iD\":\"bob\"}}"}));

    // Bob sees what the layer published.
    const LB::Player* Alice = Bob.Client->getCurrentlyJoinedRoom().getPlayerForNumber(1);
    ASSERT_NE(Alice, nullptr);
    EXPECT_EQ(Alice->getName().str(), "alice");
    EXPECT_NE(Alice->getCustomProperties().getValue("UserSession"), nullptr);
}

TEST_F(PhotonApiSession, EventsReachOnlyTheOthersInOrder)
{
    ConnectLayer();
    CreateRoom("plaza");
    FRawPeer Bob, Carol;
    ConnectPeer(Bob, "bob");
    ConnectPeer(Carol, "carol");
    JoinPeer(Bob, "plaza");
    JoinPeer(Carol, "plaza");

    constexpr int Events = 30;
    for (int I = 0; I < Events; ++I)
    {
        const FBytes Bytes(static_cast<std::size_t>(I), static_cast<uint8>(I));
        // Reliable and unreliable sending alternate, yet one common order is expected at the
        // receivers.
        Bridge->RaiseEvent(I % 2 == 0, Bytes.data(), static_cast<uint16>(Bytes.size()));
    }
    ASSERT_TRUE(Pump([&] { return Bob.Events.size() == Events && Carol.Events.size() == Events; }, {&Bob, &Carol}));
    for (FRawPeer* Peer : {&Bob, &Carol})
        for (int I = 0; I < Events; ++I)
        {
            EXPECT_EQ(Peer->Events[I].first, 1);
            EXPECT_EQ(Peer->Events[I].second, FBytes(static_cast<std::size_t>(I), static_cast<uint8>(I)));
        }

    for (int I = 0; I < Events; ++I) Bob.RaiseGameEvent(true, {static_cast<uint8>(I)});
    Bob.RaiseGameEvent(true, {});
    // The layer receives Bob's 30 numbered events and the empty one, 31 in all. Carol has the
    // layer's 30 from before as well, which makes 61.
    ASSERT_TRUE(Pump([&] { return Callbacks.Events.size() == Events + 1 && Carol.Events.size() == 2 * Events + 1; },
                     {&Bob, &Carol}));
    // Only Bob's, in order: nothing of the layer's own came back to it.
    for (int I = 0; I < Events; ++I)
    {
        EXPECT_EQ(Callbacks.Events[I].first, 2);
        EXPECT_EQ(Callbacks.Events[I].second, FBytes{static_cast<uint8>(I)});
    }
    EXPECT_EQ(Callbacks.Events.back().first, 2);
    EXPECT_EQ(Callbacks.Events.back().second, FBytes{});
}

TEST_F(PhotonApiSession, DroppedPlayerIsAnnouncedUntilHisRemovalThenLeaves)
{
    ConnectLayer();
    CreateRoom("plaza");
    auto Bob = std::make_unique<FRawPeer>();
    ConnectPeer(*Bob, "bob");
    JoinPeer(*Bob, "plaza");

    // Destroying the client without opLeaveRoom is the drop: the service loses the connection and
    // keeps Bob's place as inactive.
    Bob.reset();
    ASSERT_TRUE(Pump([&] { return !Callbacks.Leaves.empty(); }));
    EXPECT_EQ(Callbacks.Leaves, (std::vector<std::pair<int32, bool>>{{2, true}}));

    // Within the time-to-live Bob is still in the room, inactive: a join lists him, as the room
    // does, so his removal that follows is a leave of a player that was announced.
    FRawPeer Carol;
    ConnectPeer(Carol, "carol");
    JoinPeer(Carol, "plaza");
    EXPECT_EQ(Carol.JoinLists.back(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Callbacks.Joins.back().Numbers, (std::vector<int32>{1, 2, 3}));

    // Exactly the player time-to-live the layer gave the room when it created it.
    Clock.advance(std::chrono::milliseconds(1000));
    // The wait below watches the room itself, not the recorded leaves. A removal that goes
    // unreported therefore fails in the comparison after it instead of running out of rounds.
    LB::MutableRoom& Room = GetCurrentPhotonListener()->GetClient().getCurrentlyJoinedRoom();
    ASSERT_TRUE(Pump(
        [&] {
            Service->stats();
            return Room.getPlayerForNumber(2) == nullptr;
        },
        {&Carol}));
    // Bob is reported twice because Carol's join listed him again in between. Without such a join,
    // the removal after an inactive leave is not reported a second time.
    EXPECT_EQ(Callbacks.Leaves, (std::vector<std::pair<int32, bool>>{{2, true}, {2, false}}));

    // A player who leaves on his own is removed at once, without turning inactive: that leave is
    // reported too, once, or his avatar would stay for good.
    ASSERT_TRUE(Carol.Client->opLeaveRoom());
    ASSERT_TRUE(Pump([&] { return Room.getPlayerForNumber(3) == nullptr; }, {&Carol}));
    EXPECT_EQ(Callbacks.Leaves, (std::vector<std::pair<int32, bool>>{{2, true}, {2, false}, {3, false}}));
}

TEST_F(PhotonApiSession, ANewcomerSeesAnInactivePlayerJoinBeforeHisLeave)
{
    // Bob makes the room and Carol drops from it; the layer comes while she is inactive.
    FRawPeer Bob;
    ConnectPeer(Bob, "bob");
    // This room is made by a raw client, so the time-to-live has to be set here; it matches the
    // 1000 milliseconds of the layer's own rooms.
    ASSERT_TRUE(Bob.Client->opCreateRoom("plaza", LB::RoomOptions().setMaxPlayers(64).setPlayerTtl(1000)));
    ASSERT_TRUE(Pump([&] { return !Bob.RoomCodes.empty(); }, {&Bob}));
    auto Carol = std::make_unique<FRawPeer>();
    ConnectPeer(*Carol, "carol");
    ASSERT_TRUE(Carol->Client->opJoinRoom("plaza"));
    // Bob has two lists by then, one for his own entry and one for Carol's.
    ASSERT_TRUE(Pump([&] { return !Carol->JoinLists.empty() && Bob.JoinLists.size() == 2; }, {&Bob, Carol.get()}));
    Carol.reset();
    ASSERT_TRUE(Pump(
        [&] {
            // The layer may only come once the room has marked Carol inactive; joining earlier, it
            // would see her drop itself and record {2, true} first.
            const LB::Player* P = Bob.Client->getCurrentlyJoinedRoom().getPlayerForNumber(2);
            return P && P->getIsInactive();
        },
        {&Bob}));

    ConnectLayer();
    Bridge->JoinRoom("plaza");
    ASSERT_TRUE(Pump([&] { return !Callbacks.Joins.empty(); }, {&Bob}));
    EXPECT_EQ(Callbacks.Joins.back().Numbers, (std::vector<int32>{1, 2, 3}));
    Clock.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(Pump(
        [&] {
            Service->stats();
            return !Callbacks.Leaves.empty();
        },
        {&Bob}));
    // The layer never saw Carol active, but its own join listed her, so her removal is the one
    // leave it reports.
    EXPECT_EQ(Callbacks.Leaves, (std::vector<std::pair<int32, bool>>{{2, false}}));
}

TEST_F(PhotonApiSession, FailuresArriveWithTheSdkCodes)
{
    ConnectLayer();
    EXPECT_EQ(ExpectOneError([&] { Bridge->JoinRandomRoom(); }), LB::ErrorCode::NO_MATCH_FOUND);
    EXPECT_EQ(ExpectOneError([&] { Bridge->JoinRoom("missing"); }), LB::ErrorCode::GAME_DOES_NOT_EXIST);
    EXPECT_FALSE(Callbacks.OperationErrors.back().second.empty()) << "with the service's text";

    FRawPeer Bob;
    ConnectPeer(Bob, "bob");
    // A limit of one lets Bob alone fill the room, which yields two different failures for the
    // layer: the name is taken for a create, and the room is full for a join.
    ASSERT_TRUE(Bob.Client->opCreateRoom("solo", LB::RoomOptions().setMaxPlayers(1)));
    ASSERT_TRUE(Pump([&] { return !Bob.RoomCodes.empty(); }, {&Bob}));
    EXPECT_EQ(ExpectOneError([&] { Bridge->CreateRoom("solo", 64); }), LB::ErrorCode::GAME_ID_ALREADY_EXISTS);
    EXPECT_EQ(ExpectOneError([&] { Bridge->JoinRoom("solo"); }), LB::ErrorCode::GAME_FULL);
    // The layer would have become player 2 in Bob's room.
    EXPECT_EQ(Callbacks.Count("OnJoinedRoom 2"), 0);
}

TEST_F(PhotonApiSession, WrongApplicationIdFailsTheConnect)
{
    // Connects directly, because ConnectLayer asserts success. The error precedes the disconnect,
    // so waiting for the latter guarantees that the error list is complete.
    Bridge->Connect(&Callbacks, "not-the-id", "1.0", "alice", false);
    ASSERT_TRUE(Pump([&] { return Callbacks.Count("OnDisconnected") > 0; }));
    ASSERT_EQ(Callbacks.OperationErrors.size(), 1u);
    EXPECT_EQ(Callbacks.OperationErrors[0].first, LB::ErrorCode::INVALID_AUTHENTICATION);
    EXPECT_EQ(Callbacks.Count("OnConnected 0"), 0);
}

// Bob's room exists under the same application id and the same service, but under version 2.0. For
// the layer on 1.0 it is not merely closed: joining by name reports it as nonexistent, and random
// matching finds nothing.
TEST_F(PhotonApiSession, DifferentVersionsNeverMeet)
{
    ConnectLayer("1.0");
    FRawPeer Bob("2.0");
    ConnectPeer(Bob, "bob");
    ASSERT_TRUE(Bob.Client->opCreateRoom("plaza", LB::RoomOptions().setMaxPlayers(64)));
    ASSERT_TRUE(Pump([&] { return !Bob.RoomCodes.empty(); }, {&Bob}));
    EXPECT_EQ(ExpectOneError([&] { Bridge->JoinRoom("plaza"); }), LB::ErrorCode::GAME_DOES_NOT_EXIST);
    EXPECT_EQ(ExpectOneError([&] { Bridge->JoinRandomRoom(); }), LB::ErrorCode::NO_MATCH_FOUND);
}

TEST_F(PhotonApiSession, ReconnectFromTheDisconnectNotification)
{
    ConnectLayer();
    std::unique_ptr<TarnPhoton::RoomService> Second;
    Callbacks.OnDisconnectedHook = [&] {
        Bridge->Connect(&Callbacks, TarnPhoton::kDevelopmentAppId, "1.0", "alice", false);
    };

    // The first service goes away under the connection; the content reconnects to the next.
    Service->stop();
    // The second service has to be up, and its address the default, before the next Pump: the hook
    // runs inside that Pump and connects to whatever the default is then.
    StartService(Second);
    // The log is cumulative, so 2 means the first connect plus the one from the hook.
    ASSERT_TRUE(Pump([&] { return Callbacks.Count("OnConnected 0") == 2; }));
    EXPECT_EQ(Callbacks.Count("OnDisconnected"), 1);
    EXPECT_EQ(Callbacks.Count("OnConnectionError 1041"), 1);

    // The new connection serves rooms.
    CreateRoom("plaza");
    EXPECT_EQ(Callbacks.Count("OnCreatedRoom 1"), 1);
    // TearDown stops only the fixture's Service, so the local one is stopped here.
    Second->stop();
}
} // namespace
