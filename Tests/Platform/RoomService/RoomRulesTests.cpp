// Room rules that a peer relies on: joins and what the joiner learns first, events and who gets
// them, properties, time-to-live of players and rooms, the bytes a room holds, a player's rate,
// the work of a search and the caps of the tables it sends.
#include <atomic>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "ServiceFixtures.h"

namespace
{
using namespace PhotonTest;

// Checks the order in which a joiner learns things: the listener's log must show the join result
// before the joiner's own join event, and that event must already resolve the names and properties
// of everyone present.
TEST_F(PhotonRoomService, TwoClientsMeetAndTheJoinerKnowsTheOthersFirst)
{
    Peer a, b;
    // Both properties are set before connect(), so they have to travel with the create and join
    // requests themselves. No property change is sent later that could fill them in.
    a.client->getLocalPlayer().addCustomProperty("UserSession", "{\"name\":\"alice\"}");
    b.client->getLocalPlayer().addCustomProperty("UserSession", "{\"name\":\"bob\"}");
    connect(a, "alice");
    connect(b, "bob");
    createRoom(a, "plaza");
    joinRoom(b, "plaza", {&a});

    ASSERT_EQ(a.listener.roomReturns.size(), 1u);
    EXPECT_EQ(a.listener.roomReturns[0].kind, "createRoomReturn");
    EXPECT_EQ(a.listener.roomReturns[0].localNr, 1);
    ASSERT_EQ(b.listener.roomReturns.size(), 1u);
    EXPECT_EQ(b.listener.roomReturns[0].localNr, 2);

    // The result reaches the joiner before its own join event, which already resolves everyone.
    const auto& log = b.listener.log;
    // std::find returns end() for a missing entry, and comparing that with a real position would
    // say nothing about order. Both iterators are therefore asserted before EXPECT_LT compares
    // their places in the log.
    const auto result = std::find(log.begin(), log.end(), "joinRoomReturn 0");
    const auto joined = std::find(log.begin(), log.end(), "join 2");
    ASSERT_NE(result, log.end());
    ASSERT_NE(joined, log.end());
    EXPECT_LT(result, joined);
    ASSERT_EQ(b.listener.joins.size(), 1u);
    EXPECT_EQ(b.listener.joins[0].list, (std::vector<int>{1, 2}));
    EXPECT_EQ(b.listener.joins[0].seen[1], (std::pair<std::string, std::string>{"alice", "{\"name\":\"alice\"}"}));
    EXPECT_EQ(b.listener.joins[0].seen[2], (std::pair<std::string, std::string>{"bob", "{\"name\":\"bob\"}"}));

    // Every player gets every join, with the full list.
    ASSERT_EQ(a.listener.joins.size(), 2u);
    // a's first join event is its own, from creating the room, so the list holds only number 1.
    // The second is b's, and by then a can look up player 2's name and properties.
    EXPECT_EQ(a.listener.joins[0].list, std::vector<int>{1});
    EXPECT_EQ(a.listener.joins[1].playerNr, 2);
    EXPECT_EQ(a.listener.joins[1].joinerName, "bob");
    EXPECT_EQ(a.listener.joins[1].seen[2].second, "{\"name\":\"bob\"}");

    // The join result carries every player's properties by number.
    const EG::Object* alice = b.listener.roomReturns[0].playerProperties.getValue(1);
    ASSERT_NE(alice, nullptr);
    EXPECT_NE(EG::ValueObject<EG::Hashtable>(*alice).getDataCopy().getValue("UserSession"), nullptr);
    EXPECT_EQ(b.client->getCurrentlyJoinedRoom().getPlayerCount(), 2);
    EXPECT_EQ(b.client->getCurrentlyJoinedRoom().getMaxPlayers(), 64);
}

// Event i carries seq(i) as payload, so comparing by index catches a lost, repeated or reordered
// event and not just a wrong total.
TEST_F(PhotonRoomService, EventsReachOnlyTheOthersInOrderStampedWithTheSender)
{
    Peer a, b, c;
    connect(a, "alice");
    connect(b, "bob");
    connect(c, "carol");
    createRoom(a, "plaza");
    joinRoom(b, "plaza", {&a});
    joinRoom(c, "plaza", {&a, &b});

    constexpr int kEvents = 50;
    for (int i = 0; i < kEvents; ++i) ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(seq(i)), 112));
    // The predicate asks for exactly 50 on both receivers. A surplus event that arrived in time
    // would push a list past 50 or shift its contents, so it would not go unnoticed.
    ASSERT_TRUE(pumpUntil([&] { return b.listener.customs.size() == kEvents && c.listener.customs.size() == kEvents; },
                          {&a, &b, &c}));
    for (Peer* p : {&b, &c})
        for (int i = 0; i < kEvents; ++i)
        {
            EXPECT_EQ(p->listener.customs[i].sender, 1);
            EXPECT_EQ(p->listener.customs[i].code, 112);
            EXPECT_EQ(gameEventBytes(p->listener.customs[i].content), seq(i));
        }

    // Bob's answer is queued behind anything alice's events would have brought back to her.
    ASSERT_TRUE(b.client->opRaiseEvent(true, gameEvent({9, 9}), 111));
    ASSERT_TRUE(pumpUntil([&] { return !a.listener.customs.empty(); }, {&a, &b}));
    // This is how the lack of an echo is proved without waiting for silence. Bob's single event
    // has arrived, and a list of one means none of alice's 50 came back. His code 111 also tells
    // it apart from her 112.
    ASSERT_EQ(a.listener.customs.size(), 1u);
    EXPECT_EQ(a.listener.customs[0].sender, 2);
    EXPECT_EQ(a.listener.customs[0].code, 111);
}

// What an event's content holds decoded is capped (a setting): content that would hold more is
// refused with the answer to a bad request, and the sender stays.
TEST_F(PhotonRoomService, EventContentPastItsCostIsRefused)
{
    const auto content = [](std::size_t length) {
        EG::Hashtable table;
        table.put(1, std::string(length, 'x'));
        return table;
    };
    // The cost is measured on the decoded table, not on its encoded length. Test and setting use
    // the same number, so the cap can be put exactly on one content's cost.
    const auto cost = [](const EG::Hashtable& table) { return TarnPhoton::Codec::heldBytes(EG::toObject(table)); };
    // A longer text needs the next allocation size: 16 bytes more.
    ASSERT_EQ(cost(content(105)), cost(content(100)) + 16);
    // The running service is stopped before another is started with the new setting. The peers are
    // created only after that, so they connect to the service that has the cap.
    service->stop();
    TarnPhoton::RoomServiceConfig config;
    // The cap equals the cost of the 100-character content, so that one sits exactly on the limit
    // and must pass, while the 105-character one is 16 bytes over and must not.
    config.maxEventContentCost = cost(content(100));
    startService(config);

    Peer a, b;
    connect(a, "alice");
    connect(b, "bob");
    createRoom(a, "plaza");
    joinRoom(b, "plaza", {&a});
    ASSERT_TRUE(a.client->opRaiseEvent(true, content(100), 112));
    // The client accepts this call and returns true, because the refusal comes from the service
    // later, as a server error. The third event, sent after it, shows that the connection still
    // works.
    ASSERT_TRUE(a.client->opRaiseEvent(true, content(105), 112));
    ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(seq(7)), 112));
    ASSERT_TRUE(
        pumpUntil([&] { return b.listener.customs.size() == 2 && !a.listener.serverErrors.empty(); }, {&a, &b}));
    EXPECT_EQ(a.listener.serverErrors, EC{LB::ErrorCode::OPERATION_INVALID});
    EXPECT_EQ(b.listener.customs[0].content, EG::toObject(content(100)));
    EXPECT_EQ(gameEventBytes(b.listener.customs[1].content), seq(7));
    EXPECT_EQ(stats().connections, 2u);
}

// A player's properties hold at most 128 entries counted over every table inside them: a change
// whose merge would pass that is refused, though each table alone is small.
TEST_F(PhotonRoomService, StoredPropertiesCountNestedEntries)
{
    // Builds a table of one entry whose value is a table of the given number of entries, so it
    // counts as entries + 1. The inner values are null objects, and they count too.
    const auto nested = [](int key, int entries) {
        EG::Hashtable inner;
        for (int i = 0; i < entries; ++i) inner.put(i, EG::Object());
        EG::Hashtable table;
        table.put(key, inner);
        return table;
    };
    const auto encoded = [](const EG::Hashtable& table) {
        std::string bytes;
        EXPECT_TRUE(TarnPhoton::Codec::encodeTable(table, bytes));
        return bytes;
    };
    // A raw connection writes the envelopes itself, so it is the service's check that answers here
    // and not one made in the client before sending.
    RawConnection raw(service->port());
    enterLobby(raw);
    tarnroom::Envelope e;
    e.mutable_create_room()->set_name("plaza");
    e.mutable_create_room()->mutable_settings()->set_max_players(64);
    e.mutable_create_room()->mutable_settings()->set_is_open(true);
    // 1 + 100 entries.
    e.mutable_create_room()->set_player_properties(encoded(nested(1, 100)));
    raw.writeEnvelope(e);
    tarnroom::Envelope reply;
    ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame);
    ASSERT_EQ(reply.room_result().error_code(), LB::ErrorCode::OK);
    Peer b;
    connect(b, "bob");
    joinRoom(b, "plaza");

    // 101 + 1 + 27 is one past; 101 + 1 + 26 is the cap.
    for (const int entries : {27, 26})
    {
        e.Clear();
        e.mutable_set_player_properties()->set_changes(encoded(nested(2, entries)));
        raw.writeEnvelope(e);
    }
    bool refused = false;
    // Other frames, such as the one for bob's join, may come before the error, so frames are read
    // until it appears. The bound of ten keeps a service that never refuses from looping the test
    // forever.
    for (int i = 0; i < 10 && !refused; ++i)
    {
        ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame);
        refused = reply.has_server_error();
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(reply.server_error().error_code(), LB::ErrorCode::OPERATION_INVALID);
    ASSERT_TRUE(pumpUntil([&] { return !b.listener.propertyChanges.empty(); }, {&b}));
    ASSERT_EQ(b.listener.propertyChanges.size(), 1u);
    EXPECT_EQ(b.listener.propertyChanges[0].second, nested(2, 26));
    // Counts what bob's client holds for player 1 after merging the accepted change into the join
    // data: 101 entries from creation and 27 from the change, which is exactly the cap.
    EXPECT_EQ(
        TarnPhoton::Codec::entryCount(b.client->getCurrentlyJoinedRoom().getPlayerForNumber(1)->getCustomProperties()),
        TarnPhoton::Limits::kMaxPropertyEntries);
}

TEST_F(PhotonRoomService, PropertiesTravelWithJoinsAndAreBroadcastInside)
{
    Peer a, b;
    // The reference is held through leaving and joining again, so the test relies on the client
    // keeping the same local player object from room to room.
    auto& local = a.client->getLocalPlayer();
    // Set before any connection and kept there.
    ASSERT_TRUE(local.addCustomProperty("UserSession", "first"));
    EXPECT_EQ(RecordingListener::sessionText(local), "first");
    connect(a, "alice");
    connect(b, "bob");
    createRoom(b, "plaza");
    joinRoom(a, "plaza", {&b});
    EXPECT_EQ(b.listener.joins.back().seen[2].second, "first");

    ASSERT_TRUE(local.addCustomProperty("UserSession", "second"));
    // Only b's listener is asked, since the change has to reach the other players. The recorded
    // pair holds the number of the player that changed, here 2 because b created the room and a
    // joined it.
    ASSERT_TRUE(pumpUntil([&] { return !b.listener.propertyChanges.empty(); }, {&a, &b}));
    EXPECT_EQ(b.listener.propertyChanges[0].first, 2);
    EXPECT_EQ(RecordingListener::sessionText(*b.client->getCurrentlyJoinedRoom().getPlayerForNumber(2)), "second");

    // Leaving keeps the properties for the next room; a late joiner gets the current ones.
    ASSERT_TRUE(a.client->opLeaveRoom());
    // Two separate things are awaited: the answer to a's own request and the leave event at b.
    // Either may come first, so both peers are pumped until both are there.
    ASSERT_TRUE(pumpUntil([&] { return !a.listener.leaveRoomCodes.empty() && !b.listener.leaves.empty(); }, {&a, &b}));
    EXPECT_EQ(a.listener.leaveRoomCodes[0], LB::ErrorCode::OK);
    // The false means the player is gone for good. A plain opLeaveRoom() does not leave an
    // inactive player behind, unlike a dropped connection or opLeaveRoom(true).
    EXPECT_EQ(b.listener.leaves[0], (std::pair<int, bool>{2, false}));
    EXPECT_EQ(a.client->getLocalPlayer().getNumber(), -1);
    joinRoom(a, "plaza", {&b});
    // The same client comes back as player 3, not 2, because each stay in a room takes a fresh
    // number. The next join in this test therefore makes it number 4.
    EXPECT_EQ(b.listener.joins.back().playerNr, 3);
    EXPECT_EQ(b.listener.joins.back().seen[3].second, "second");

    // A change made while a join is on its way reaches the room after it.
    ASSERT_TRUE(pumpUntil([&] { return a.client->getState() == LB::PeerStates::Joined; }, {&a, &b}));
    ASSERT_TRUE(a.client->opLeaveRoom());
    ASSERT_TRUE(pumpUntil([&] { return a.listener.leaveRoomCodes.size() == 2; }, {&a, &b}));
    ASSERT_TRUE(a.client->opJoinRoom(EG::JString("plaza")));
    // Nothing is pumped between the join request and this change, so the client has not yet seen a
    // join result when the property is set. The change must be neither lost nor sent to a room the
    // client is not in yet.
    ASSERT_TRUE(local.addCustomProperty("UserSession", "third"));
    EXPECT_TRUE(pumpUntil(
        [&] {
            // b may know player 4 not at all at first, or still with the text "second", so the
            // lookup is checked for null and the loop goes on until "third" shows up.
            const LB::Player* joined = b.client->getCurrentlyJoinedRoom().getPlayerForNumber(4);
            return joined && RecordingListener::sessionText(*joined) == "third";
        },
        {&a, &b}));
}

TEST_F(PhotonRoomService, DroppedClientGoesInactiveThenLeavesAfterTheTimeToLive)
{
    Peer a;
    // Held by pointer so that the test can destroy this peer halfway through while a stays
    // connected and watches.
    auto b = std::make_unique<Peer>();
    connect(a, "alice");
    connect(*b, "bob");
    createRoom(a, "plaza");
    joinRoom(*b, "plaza", {&a});
    EXPECT_EQ(stats().connections, 2u);

    b.reset();
    ASSERT_TRUE(pumpUntil([&] { return !a.listener.leaves.empty(); }, {&a}));
    // The first leave event says inactive (true): the player keeps its number and can still be
    // looked up, although its connection no longer counts in the stats.
    EXPECT_EQ(a.listener.leaves[0], (std::pair<int, bool>{2, true}));
    const LB::Player* bob = a.client->getCurrentlyJoinedRoom().getPlayerForNumber(2);
    ASSERT_NE(bob, nullptr);
    EXPECT_TRUE(bob->getIsInactive());
    EXPECT_EQ(stats().connections, 1u);

    // Time is the test's own clock, so the boundary can be hit exactly. At 999 ms the player must
    // still be there, and the one millisecond added below makes 1000, the time-to-live that this
    // room keeps players for.
    clock.advance(std::chrono::milliseconds(999));
    // Called for its effect, not its result: the service has to answer with the clock already
    // moved. Any expiry due at this time has then been dealt with before a is pumped for events.
    stats();
    // The predicate is never true, so this pumps a until the limit in the last argument runs out.
    // It gives an unwanted event the chance to arrive before the count is checked.
    pumpUntil([] { return false; }, {&a}, 5);
    EXPECT_EQ(a.listener.leaves.size(), 1u);

    clock.advance(std::chrono::milliseconds(1));
    stats();
    ASSERT_TRUE(pumpUntil([&] { return a.listener.leaves.size() == 2; }, {&a}));
    // A dropped player causes two leave events for the same number, first with true and then, when
    // its time is up, with false. Only after the second does the lookup give null.
    EXPECT_EQ(a.listener.leaves[1], (std::pair<int, bool>{2, false}));
    EXPECT_EQ(a.client->getCurrentlyJoinedRoom().getPlayerForNumber(2), nullptr);

    // Numbers are never reused within a room.
    Peer c;
    connect(c, "carol");
    joinRoom(c, "plaza", {&a});
    EXPECT_EQ(c.client->getLocalPlayer().getNumber(), 3);
}

// The room's own lifetime starts when its last player leaves. The creator leaves for good and
// stays connected, so neither an inactive player nor a lost connection plays a part.
TEST_F(PhotonRoomService, EmptyRoomIsRemovedAfterItsTimeToLive)
{
    Peer a, b;
    connect(a, "alice");
    connect(b, "bob");
    createRoom(a, "plaza");
    ASSERT_TRUE(a.client->opLeaveRoom());
    ASSERT_TRUE(pumpUntil([&] { return !a.listener.leaveRoomCodes.empty(); }, {&a}));

    clock.advance(std::chrono::milliseconds(999));
    // The boundary again: an empty room is still counted after 999 ms and gone at 1000. Joining it
    // by name then gives the same code as a room that never existed.
    EXPECT_EQ(stats().rooms, 1u);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(stats().rooms, 0u);
    ASSERT_TRUE(b.client->opJoinRoom("plaza"));
    ASSERT_TRUE(pumpUntil([&] { return !b.listener.roomReturns.empty(); }, {&b}));
    EXPECT_EQ(b.listener.roomReturns[0].code, LB::ErrorCode::GAME_DOES_NOT_EXIST);
}

// A deliberate disconnect is treated by the room like a lost connection: the others see the player
// go inactive, not leave. On its own side the client must report one disconnect and no connection
// error.
TEST_F(PhotonRoomService, DisconnectMarksThePlayerInactive)
{
    Peer a, b;
    connect(a, "alice");
    connect(b, "bob");
    createRoom(a, "plaza");
    joinRoom(b, "plaza", {&a});
    b.client->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return b.listener.disconnects == 1 && !a.listener.leaves.empty(); }, {&a, &b}));
    EXPECT_EQ(a.listener.leaves[0], (std::pair<int, bool>{2, true}));
    EXPECT_TRUE(b.listener.connectionErrors.empty());
    EXPECT_FALSE(b.client->getIsInRoom());
}

// Walks through the failures in an order where each step prepares the next one. Room results pile
// up in each listener, so every wait asks for the next count and every check looks at the matching
// index.
TEST_F(PhotonRoomService, RoomFailuresReportTheErrorCodes)
{
    Peer a, b, c;
    connect(a, "alice");
    connect(b, "bob");
    connect(c, "carol");

    ASSERT_TRUE(a.client->opJoinRandomRoom());
    ASSERT_TRUE(pumpUntil([&] { return !a.listener.roomReturns.empty(); }, {&a}));
    EXPECT_EQ(a.listener.roomReturns[0].kind, "joinRandomRoomReturn");
    EXPECT_EQ(a.listener.roomReturns[0].code, LB::ErrorCode::NO_MATCH_FOUND);
    EXPECT_EQ(a.listener.roomReturns[0].localNr, -1);

    ASSERT_TRUE(a.client->opJoinRoom("missing"));
    ASSERT_TRUE(pumpUntil([&] { return a.listener.roomReturns.size() == 2; }, {&a}));
    EXPECT_EQ(a.listener.roomReturns[1].code, LB::ErrorCode::GAME_DOES_NOT_EXIST);

    // Two seats are what the later steps turn on. a takes the first, b's failed create leaves b
    // free to take the second through a random join, and c then finds the room full.
    createRoom(a, "duo", gameRoomOptions(2));
    ASSERT_TRUE(b.client->opCreateRoom("duo"));
    ASSERT_TRUE(pumpUntil([&] { return !b.listener.roomReturns.empty(); }, {&b}));
    EXPECT_EQ(b.listener.roomReturns[0].code, LB::ErrorCode::GAME_ID_ALREADY_EXISTS);

    ASSERT_TRUE(b.client->opJoinRandomRoom());
    ASSERT_TRUE(pumpUntil([&] { return b.listener.roomReturns.size() == 2; }, {&b}));
    EXPECT_EQ(b.listener.roomReturns[1].code, LB::ErrorCode::OK);
    EXPECT_EQ(b.client->getCurrentlyJoinedRoom().getName().str(), "duo");

    ASSERT_TRUE(c.client->opJoinRoom("duo"));
    ASSERT_TRUE(pumpUntil([&] { return !c.listener.roomReturns.empty(); }, {&c}));
    EXPECT_EQ(c.listener.roomReturns[0].code, LB::ErrorCode::GAME_FULL);
    // A failed join leaves the client free for the next request.
    EXPECT_EQ(c.client->getState(), LB::PeerStates::JoinedLobby);
    // The same full room gives another code here. Asked for by name it is GAME_FULL, but a random
    // search passes over it and reports that nothing matched.
    ASSERT_TRUE(c.client->opJoinRandomRoom());
    ASSERT_TRUE(pumpUntil([&] { return c.listener.roomReturns.size() == 2; }, {&c}));
    EXPECT_EQ(c.listener.roomReturns[1].code, LB::ErrorCode::NO_MATCH_FOUND);
}

TEST_F(PhotonRoomService, DifferentVersionsNeverMeet)
{
    // The app id is the same for both and only the version differs, so it must be the version
    // alone that keeps the two clients' rooms apart.
    Peer a(TarnPhoton::kDevelopmentAppId, "1.0"), b(TarnPhoton::kDevelopmentAppId, "2.0");
    connect(a, "alice");
    connect(b, "bob");
    createRoom(a, "plaza");
    ASSERT_TRUE(b.client->opJoinRoom("plaza"));
    ASSERT_TRUE(pumpUntil([&] { return !b.listener.roomReturns.empty(); }, {&b}));
    EXPECT_EQ(b.listener.roomReturns[0].code, LB::ErrorCode::GAME_DOES_NOT_EXIST);
    ASSERT_TRUE(b.client->opJoinRandomRoom());
    ASSERT_TRUE(pumpUntil([&] { return b.listener.roomReturns.size() == 2; }, {&b}));
    EXPECT_EQ(b.listener.roomReturns[1].code, LB::ErrorCode::NO_MATCH_FOUND);
    // The same name can be created again, where within one version it would fail with
    // GAME_ID_ALREADY_EXISTS. Number 1 shows that b opened a room of its own and did not end up in
    // a's.
    createRoom(b, "plaza");
    EXPECT_EQ(b.client->getLocalPlayer().getNumber(), 1);
    pumpUntil([] { return false; }, {&a}, 5);
    EXPECT_EQ(a.listener.joins.size(), 1u);
}

TEST_F(PhotonMalformedFrames, UnreadableEventContentIsRefusedAndTheConnectionLives)
{
    Peer a;
    connect(a, "alice");
    createRoom(a, "plaza");

    RawConnection raw(service->port());
    enterLobby(raw);
    tarnroom::Envelope e;
    e.mutable_join_room()->set_name("plaza");
    // The join and the bad event are written back to back without reading. The loop below then has
    // to read past the frames that belong to the join until the error comes.
    raw.writeEnvelope(e);
    e.Clear();
    e.mutable_raise_event()->set_code(112);
    e.mutable_raise_event()->set_reliable(true);
    e.mutable_raise_event()->set_content("h\x7f");
    raw.writeEnvelope(e);

    tarnroom::Envelope reply;
    bool refused = false;
    for (int i = 0; i < 10 && !refused; ++i)
    {
        ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame);
        refused = reply.has_server_error();
    }
    EXPECT_TRUE(refused);
    ASSERT_TRUE(pumpUntil([&] { return a.listener.joins.size() == 2; }, {&a}));
    pumpUntil([] { return false; }, {&a}, 5);
    EXPECT_TRUE(a.listener.customs.empty());
    EXPECT_EQ(stats().connections, 2u);

    // Codes past the custom range are the service's own, and content and targets have their
    // caps: the last custom code, content of exactly 48 KiB and as many targets as a room holds
    // are relayed, one past any of them is refused.
    const std::size_t kCap = TarnPhoton::Limits::kMaxEventContentBytes;
    // Finds a text whose encoding is exactly the wanted size. It starts four characters short and
    // adds one at a time, which covers an encoding overhead of four bytes down to one. For 16
    // bytes it tries 12, 13, 14 and then 15 characters. The check after the loop reports a size
    // that was not reached.
    auto contentOf = [](std::size_t bytes) {
        std::string out;
        for (std::size_t chars = bytes - 4; out.size() != bytes && chars < bytes; ++chars)
        {
            out.clear();
            EXPECT_TRUE(
                TarnPhoton::Codec::encode(EG::ValueObject<EG::JString>(EG::JString(std::string(chars, 'c'))), out));
        }
        EXPECT_EQ(out.size(), bytes);
        return out;
    };
    // A null refusal means the event must be relayed. The relayed cases have different codes, so
    // a's listener can tell which ones arrived and in what order. Zero targets leaves the target
    // list empty.
    const struct
    {
        int code;
        std::size_t bytes;
        const char* refusal;
        int targets = 0;
    } cases[] = {
        {LB::MAX_CUSTOM_EVENT_CODE + 1, 16, "event code reserved"},
        {LB::MAX_CUSTOM_EVENT_CODE, 16, nullptr},
        {1, kCap + 1, "event content unreadable or too large"},
        {2, kCap, nullptr},
        {3, 16, "more target players than a room holds", TarnPhoton::Limits::kMaxPlayersPerRoom + 1},
        {4, 16, nullptr, TarnPhoton::Limits::kMaxPlayersPerRoom},
    };
    std::vector<int> relayed;
    for (const auto& c : cases)
    {
        e.Clear();
        e.mutable_raise_event()->set_code(c.code);
        e.mutable_raise_event()->set_reliable(true);
        e.mutable_raise_event()->set_content(contentOf(c.bytes));
        // The target list repeats player 1, who is a, as many times as the case asks. In the last
        // case that is a full room's worth of entries, yet the count of customs below allows the
        // event to reach a only once.
        for (int i = 0; i < c.targets; ++i) e.mutable_raise_event()->add_target_players(1);
        raw.writeEnvelope(e);
        if (c.refusal)
        {
            // Only a refused event is answered to its sender, so the next frame on this connection
            // must be the error for the case just sent. Relayed events are checked at the receiver
            // after the loop.
            ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame) << c.code;
            ASSERT_TRUE(reply.has_server_error()) << c.code;
            EXPECT_EQ(reply.server_error().error_text(), c.refusal);
        }
        else relayed.push_back(c.code);
    }
    ASSERT_TRUE(pumpUntil([&] { return a.listener.customs.size() == relayed.size(); }, {&a}));
    for (std::size_t i = 0; i < relayed.size(); ++i) EXPECT_EQ(a.listener.customs[i].code, relayed[i]);
    // The wait above ends as soon as the count is right. This extra pumping gives a refused or
    // repeated event time to show up before the count is checked again.
    pumpUntil([] { return false; }, {&a}, 5);
    EXPECT_EQ(a.listener.customs.size(), relayed.size());
    EXPECT_EQ(stats().connections, 2u);
}

TEST_F(PhotonServiceRules, RoomsOfOneAddressAreCappedAndNegativeLifetimesMeanNone)
{
    Peer a;
    connect(a, "alice");

    // -1 is the default (0), not five minutes: the room goes as its last player leaves.
    createRoom(a, "brief", LB::RoomOptions().setPlayerTtl(-1).setEmptyRoomTtl(-1));
    EXPECT_EQ(a.client->getCurrentlyJoinedRoom().getEmptyRoomTtl(), 0);
    EXPECT_EQ(a.client->getCurrentlyJoinedRoom().getPlayerTtl(), 0);
    ASSERT_TRUE(a.client->opLeaveRoom());
    ASSERT_TRUE(pumpUntil([&] { return !a.listener.leaveRoomCodes.empty(); }, {&a}));
    // The clock has not been moved, so a lifetime of zero removes the room at once. It also keeps
    // "brief" from counting against the address in the loop below, where eight more rooms have to
    // succeed.
    EXPECT_EQ(stats().rooms, 0u);

    // Rooms that outlive their creator's stay count against its address.
    const auto lingering = LB::RoomOptions().setEmptyRoomTtl(5 * 60 * 1000);
    for (int i = 0; i < 8; ++i)
    {
        const std::size_t before = a.listener.leaveRoomCodes.size();
        ASSERT_TRUE(a.client->opCreateRoom(EG::JString("kept-" + std::to_string(i)), lingering));
        // The list already holds the result for "brief", so the first room of this loop is the
        // second result, hence i + 2. After all eight there are nine, and the refused create makes
        // ten.
        ASSERT_TRUE(pumpUntil([&] { return a.listener.roomReturns.size() == static_cast<std::size_t>(i) + 2; }, {&a}));
        ASSERT_EQ(a.listener.roomReturns.back().code, LB::ErrorCode::OK) << i;
        ASSERT_TRUE(a.client->opLeaveRoom());
        ASSERT_TRUE(pumpUntil([&] { return a.listener.leaveRoomCodes.size() > before; }, {&a}));
    }
    ASSERT_TRUE(a.client->opCreateRoom("one-too-many", lingering));
    ASSERT_TRUE(pumpUntil([&] { return a.listener.roomReturns.size() == 10; }, {&a}));
    EXPECT_EQ(a.listener.roomReturns.back().code, LB::ErrorCode::SERVER_FULL);

    // A reconnect does not reset it.
    a.client.reset();
    // Waits until the service itself has noticed that the old connection is gone. Otherwise the
    // new peer could be refused while the old one still counts, which would not show that the
    // rooms outlast the connection.
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.connections == 0; }));
    Peer again;
    connect(again, "alice");
    ASSERT_TRUE(again.client->opCreateRoom("after-reconnect", lingering));
    ASSERT_TRUE(pumpUntil([&] { return !again.listener.roomReturns.empty(); }, {&again}));
    EXPECT_EQ(again.listener.roomReturns.back().code, LB::ErrorCode::SERVER_FULL);

    // Everyone else still creates rooms.
    RawConnection other(service->port(), 0, "127.0.0.2");
    enterLobby(other);
    tarnroom::Envelope e;
    e.mutable_create_room()->set_name("others");
    other.writeEnvelope(e);
    tarnroom::Envelope reply;
    ASSERT_EQ(other.read(reply), RawConnection::Got::Frame);
    ASSERT_TRUE(reply.has_room_result());
    EXPECT_EQ(reply.room_result().error_code(), LB::ErrorCode::OK);
    // Nine rooms are the eight kept by the first address and one from the second. The refused
    // creates have left no room behind.
    EXPECT_EQ(stats().rooms, 9u);

    // Above five minutes a lifetime is cut to five minutes, as the room reports it.
    auto until = [&](auto has) {
        for (int i = 0; i < 10; ++i)
            if (other.read(reply) != RawConnection::Got::Frame || has(reply)) return;
    };
    for (const auto& [asked, kept] : {std::pair{300000, 300000}, {300001, 300000}})
    {
        // The connection is still in the room of the step before, first "others" and then
        // "ttl-300000", so it leaves that one before it asks for the next.
        e.Clear();
        e.mutable_leave_room();
        other.writeEnvelope(e);
        until([](const tarnroom::Envelope& r) { return r.has_leave_result(); });
        ASSERT_TRUE(reply.has_leave_result());
        e.Clear();
        e.mutable_create_room()->set_name("ttl-" + std::to_string(asked));
        e.mutable_create_room()->mutable_settings()->set_player_ttl(asked);
        e.mutable_create_room()->mutable_settings()->set_empty_room_ttl(asked);
        other.writeEnvelope(e);
        until([](const tarnroom::Envelope& r) { return r.has_room_result(); });
        ASSERT_TRUE(reply.has_room_result());
        EXPECT_EQ(reply.room_result().settings().player_ttl(), kept) << asked;
        EXPECT_EQ(reply.room_result().settings().empty_room_ttl(), kept) << asked;
    }
}

TEST_F(PhotonServiceRules, FilterAndPropertyTablesHaveEntryCaps)
{
    Peer a, b;
    connect(a, "alice");
    connect(b, "bob");
    EG::Hashtable roomProperties;
    roomProperties.put("map", "plaza");
    roomProperties.put("mode", 1);
    createRoom(a, "plaza", gameRoomOptions().setCustomRoomProperties(roomProperties));

    EG::Hashtable huge;
    for (int i = 0; i < 1024; ++i) huge.put(i, i);
    {
        // The probe lives only in this block, around the refused call. Its record shows that the
        // client turned the search down without sending it, which the false return alone would not
        // prove.
        const ClientProbe::Attachment probe;
        EXPECT_FALSE(b.client->opJoinRandomRoom(huge));
        EXPECT_FALSE(ClientProbe::record(*b.client).joinRandomRooms.back().sent);
    }
    EXPECT_FALSE(b.client->opCreateRoom("big", LB::RoomOptions().setCustomRoomProperties(huge)));
    EXPECT_FALSE(b.client->getLocalPlayer().addCustomProperties(huge));

    // Sent raw, the same filter is refused with an error.
    RawConnection raw(service->port());
    enterLobby(raw);
    tarnroom::Envelope e;
    std::string filter;
    ASSERT_TRUE(Codec::encodeTable(huge, filter));
    e.mutable_join_random_room()->set_expected_room_properties(filter);
    raw.writeEnvelope(e);
    tarnroom::Envelope reply;
    ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame);
    ASSERT_TRUE(reply.has_room_result());
    EXPECT_EQ(reply.room_result().error_code(), LB::ErrorCode::OPERATION_INVALID);

    // The filter must be contained in the room's properties, not equal to them: the last case
    // names only "mode" while the room also has "map". That case has to stay last, since it puts b
    // into the room.
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, int>> filter;
        int code;
    } cases[] = {
        {"first entry mismatches", {{"mode", 2}, {"map", 0}}, LB::ErrorCode::NO_MATCH_FOUND},
        {"an entry the room lacks", {{"mode", 1}, {"size", 3}}, LB::ErrorCode::NO_MATCH_FOUND},
        {"all entries match", {{"mode", 1}}, LB::ErrorCode::OK},
    };
    for (const auto& c : cases)
    {
        EG::Hashtable wanted;
        for (const auto& [k, v] : c.filter)
            if (k == "map") wanted.put("map", "plaza");
            else wanted.put(k, v);
        const std::size_t before = b.listener.roomReturns.size();
        ASSERT_TRUE(b.client->opJoinRandomRoom(wanted)) << c.what;
        ASSERT_TRUE(pumpUntil([&] { return b.listener.roomReturns.size() > before; }, {&b})) << c.what;
        EXPECT_EQ(b.listener.roomReturns.back().code, c.code) << c.what;
    }
}

TEST_F(PhotonServiceRules, NearIdenticalKeysTravelWhole)
{
    Peer a, b;
    connect(a, "alice");
    connect(b, "bob");
    createRoom(a, "plaza");
    joinRoom(b, "plaza", {&a});

    EG::Hashtable table;
    const std::string prefix(33, 'k');
    // The keys are 39 characters long and differ only in their last digits, 100000 to 101023. A
    // codec that shortened or mixed up long keys would lose entries and fail the comparison with
    // the sent table. The 1024 entries also show that event content is not held to the entry cap
    // of filters.
    for (int i = 0; i < 1024; ++i) table.put(prefix + std::to_string(100000 + i), i);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(a.client->opRaiseEvent(true, table, 7));
    // A small event after the five large tables shows that the connection still delivers in order
    // and that nothing is left over from the large frames.
    ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent({42}), 112));
    ASSERT_TRUE(pumpUntil([&] { return b.listener.customs.size() == 6; }, {&a, &b}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(EG::ValueObject<EG::Hashtable>(b.listener.customs[i].content).getDataCopy(), table);
    EXPECT_EQ(gameEventBytes(b.listener.customs[5].content), std::vector<nByte>{42});
}

TEST_F(PhotonPeerShare, ARoomHoldsItsBytesWithInactivePlayersAndMergedChanges)
{
    TarnPhoton::RoomServiceConfig config;
    config.maxRoomBytes = 2048;
    restart(config);

    Peer a, b, c, d;
    connect(a, "alice");
    for (auto [peer, name] : {std::pair{&b, "bob"}, {&c, "cat"}, {&d, "dan"}}) connect(*peer, name);
    createRoom(a, "plaza");
    const std::size_t held = stats().roomBytes;
    // What is left for a player of a three-byte name, beside the fixed cost of a player.
    const std::size_t room = config.maxRoomBytes - held - 64 - 3;

    // Results pile up over several tries, so the wait is for one more than before and the newest
    // code is returned. a is pumped as well, because it is in the room and gets the events that a
    // successful join causes.
    auto tryJoin = [&](Peer& p) {
        const std::size_t before = p.listener.roomReturns.size();
        EXPECT_TRUE(p.client->opJoinRoom("plaza"));
        EXPECT_TRUE(pumpUntil([&] { return p.listener.roomReturns.size() > before; }, {&a, &p}));
        return p.listener.roomReturns.empty() ? 0 : p.listener.roomReturns.back().code;
    };
    // A search passes over a room its joiner would overfill.
    auto tryJoinRandom = [&](Peer& p) {
        const std::size_t before = p.listener.roomReturns.size();
        EXPECT_TRUE(p.client->opJoinRandomRoom());
        EXPECT_TRUE(pumpUntil([&] { return p.listener.roomReturns.size() > before; }, {&a, &p}));
        return p.listener.roomReturns.empty() ? 0 : p.listener.roomReturns.back().code;
    };
    // One byte too much is enough for a refusal although seats are free. By name the code is
    // GAME_FULL, and a search finds no match, so both ways in keep to the same limit.
    ASSERT_TRUE(c.client->getLocalPlayer().addCustomProperties(tableOfSize(room + 1)));
    EXPECT_EQ(tryJoin(c), LB::ErrorCode::GAME_FULL);
    EXPECT_EQ(tryJoinRandom(c), LB::ErrorCode::NO_MATCH_FOUND);
    ASSERT_TRUE(b.client->getLocalPlayer().addCustomProperties(tableOfSize(room)));
    EXPECT_EQ(tryJoin(b), LB::ErrorCode::OK);
    EXPECT_EQ(stats().roomBytes, config.maxRoomBytes);

    // Gone but able to come back, b still fills the room until its time-to-live ends.
    ASSERT_TRUE(b.client->opLeaveRoom(true));
    ASSERT_TRUE(pumpUntil([&] { return !a.listener.leaves.empty(); }, {&a, &b}));
    EXPECT_EQ(stats().inactivePlayers, 1u);
    // dan has set no properties yet and is still refused: he would need 64 + 3 bytes and the room
    // has none left while b is inactive.
    EXPECT_EQ(tryJoin(d), LB::ErrorCode::GAME_FULL);
    clock.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.inactivePlayers == 0; }));
    ASSERT_TRUE(d.client->getLocalPlayer().addCustomProperties(tableOfSize(room)));
    EXPECT_EQ(tryJoinRandom(d), LB::ErrorCode::OK) << "exactly what is left";
    EXPECT_EQ(stats().roomBytes, config.maxRoomBytes);

    // A change is held to the room's bytes once merged into what the player holds: a byte
    // less, back to full, a byte past it.
    ASSERT_TRUE(d.client->getLocalPlayer().addCustomProperties(tableOfSize(room - 1)));
    ASSERT_TRUE(pumpUntil([&] { return a.listener.propertyChanges.size() == 1; }, {&a, &d}));
    EXPECT_EQ(stats().roomBytes, config.maxRoomBytes - 1);
    ASSERT_TRUE(d.client->getLocalPlayer().addCustomProperties(tableOfSize(room)));
    ASSERT_TRUE(pumpUntil([&] { return a.listener.propertyChanges.size() == 2; }, {&a, &d}));
    EXPECT_EQ(stats().roomBytes, config.maxRoomBytes);
    ASSERT_TRUE(d.client->getLocalPlayer().addCustomProperties(tableOfSize(room + 1)));
    ASSERT_TRUE(pumpUntil([&] { return !d.listener.serverErrors.empty(); }, {&a, &d}));
    EXPECT_EQ(d.listener.serverErrors.back(), LB::ErrorCode::OPERATION_INVALID);
    // The refused change must leave no trace: the others hear of no third change and the room's
    // byte count stays where it was.
    EXPECT_EQ(a.listener.propertyChanges.size(), 2u);
    EXPECT_EQ(stats().roomBytes, config.maxRoomBytes);

    // A new room holds its properties and its creator: "raw" takes three bytes too.
    RawConnection raw(service->port(), 0, "127.0.0.2");
    enterLobby(raw);
    const std::size_t creator = 64 + 3;
    EXPECT_EQ(roomRequest(raw, createRequest("over", encoded(tableOfSize(config.maxRoomBytes - creator + 1)))),
              LB::ErrorCode::OPERATION_INVALID);
    EXPECT_EQ(roomRequest(raw, createRequest("full", encoded(tableOfSize(config.maxRoomBytes - creator)))),
              LB::ErrorCode::OK);
    // The count covers all rooms together, so two rooms at their limit make 4096 bytes. The room
    // refused just before must not have added anything.
    EXPECT_EQ(stats().roomBytes, 2 * config.maxRoomBytes);
}

TEST_F(PhotonPeerShare, APropertyChangeIsReadWithThePropertyCap)
{
    Peer a;
    connect(a, "alice");
    createRoom(a, "plaza");
    RawConnection raw(service->port(), 0, "127.0.0.2");
    enterLobby(raw);
    ASSERT_EQ(roomRequest(raw, joinRequest("plaza")), LB::ErrorCode::OK);
    ASSERT_TRUE(pumpUntil([&] { return a.listener.joins.size() == 2; }, {&a}));

    // Changes that store nothing: a null under a key nobody holds.
    for (const std::size_t bytes :
         {TarnPhoton::Limits::kMaxPlayerPropertiesBytes, TarnPhoton::Limits::kMaxPlayerPropertiesBytes + 1})
    {
        tarnroom::Envelope e;
        e.mutable_set_player_properties()->set_changes(encoded(tableOfSize(bytes, true)));
        raw.writeEnvelope(e);
    }
    // One change is at the cap and one a byte past it. The first is announced to the others even
    // though it stores nothing, and the second must be refused for its size alone, as neither
    // would leave anything behind.
    ASSERT_TRUE(pumpUntil([&] { return a.listener.propertyChanges.size() == 1; }, {&a}));
    const tarnroom::Envelope reply = next(raw);
    ASSERT_TRUE(reply.has_server_error());
    EXPECT_EQ(reply.server_error().error_code(), LB::ErrorCode::OPERATION_INVALID);
    pumpUntil([] { return false; }, {&a}, 5);
    EXPECT_EQ(a.listener.propertyChanges.size(), 1u);

    // What changes leave is held to the cap as merged: exactly 8 KiB is kept, a byte more is not.
    const std::size_t kCap = TarnPhoton::Limits::kMaxPlayerPropertiesBytes;
    auto change = [](const char* key, std::size_t chars) {
        EG::Hashtable t;
        t.put(EG::JString(key), EG::JString(std::string(chars, *key)));
        return t;
    };
    const EG::Hashtable first = change("a", kCap / 2);
    auto mergedSize = [&](std::size_t chars) { return encoded(Codec::mergeChanges(first, change("b", chars))).size(); };
    std::size_t chars = kCap / 2 - 16;
    // Adds whatever is still missing from the merged size: at 8180 bytes it would add 12. It
    // repeats because a longer text may itself need a longer length field. The arithmetic is
    // unsigned, so an overshoot wraps round and makes chars smaller, as intended.
    for (int i = 0; i < 4 && mergedSize(chars) != kCap; ++i) chars += kCap - mergedSize(chars);
    ASSERT_EQ(mergedSize(chars), kCap);
    // Each change alone is only about half the cap, so none is refused for its own size. The
    // second fills the player's properties to the last byte, and the third replaces the same key
    // with a text one character longer.
    for (const EG::Hashtable& t : {first, change("b", chars), change("b", chars + 1)})
    {
        tarnroom::Envelope e;
        e.mutable_set_player_properties()->set_changes(encoded(t));
        raw.writeEnvelope(e);
    }
    ASSERT_TRUE(pumpUntil([&] { return a.listener.propertyChanges.size() == 3; }, {&a}));
    const tarnroom::Envelope past = next(raw);
    ASSERT_TRUE(past.has_server_error());
    EXPECT_EQ(past.server_error().error_text(), "player properties too large");
    pumpUntil([] { return false; }, {&a}, 5);
    EXPECT_EQ(a.listener.propertyChanges.size(), 3u);
}

TEST_F(PhotonPeerShare, EventsPastAPlayersRateAreRefused)
{
    // Measures what one event of the test weighs once encoded, so that the byte limits below can
    // be set to whole events and to one byte less.
    const std::size_t eventBytes = [] {
        std::string out;
        EXPECT_TRUE(Codec::encode(EG::toObject(gameEvent(std::vector<nByte>(100, 1))), out));
        return out.size();
    }();
    // In every case only one of the two limits can be reached, because the other is far above what
    // six events use. One byte short of three events lets just two through, as the third no longer
    // fits in what is left.
    const struct
    {
        const char* what;
        std::size_t eventsPerSecond, bytesPerSecond;
        int delivered;
    } cases[] = {
        {"five events a second", 5, 1 << 20, 5},
        {"three events' bytes a second", 1000, 3 * eventBytes, 3},
        {"a byte short of three events", 1000, 3 * eventBytes - 1, 2},
    };
    constexpr int kSent = 6;
    for (const auto& c : cases)
    {
        TarnPhoton::RoomServiceConfig config;
        config.eventsPerSecond = c.eventsPerSecond;
        config.eventBytesPerSecond = c.bytesPerSecond;
        restart(config);
        Peer a, b;
        connect(a, "alice");
        connect(b, "bob");
        createRoom(a, "plaza");
        joinRoom(b, "plaza", {&a});
        // What creating the room took from the allowance is back.
        clock.advance(std::chrono::seconds(1));
        for (int i = 0; i < kSent; ++i)
            ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(std::vector<nByte>(100, static_cast<nByte>(i))), 112));
        ASSERT_TRUE(pumpUntil(
            [&] { return a.listener.serverErrors.size() == static_cast<std::size_t>(kSent - c.delivered); }, {&a, &b}))
            << c.what;
        EXPECT_EQ(a.listener.serverErrors.back(), LB::ErrorCode::OPERATION_DENIED) << c.what;
        // A second later the allowance is back.
        clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(std::vector<nByte>(100, 99)), 112));
        ASSERT_TRUE(
            pumpUntil([&] { return b.listener.customs.size() == static_cast<std::size_t>(c.delivered) + 1; }, {&a, &b}))
            << c.what;
        // The first payload byte is the event's number, so this checks that the earliest events
        // were the ones delivered and the later ones refused. The value 99 marks the event sent
        // after the allowance came back.
        for (int i = 0; i < c.delivered; ++i) EXPECT_EQ(gameEventBytes(b.listener.customs[i].content)[0], i) << c.what;
        EXPECT_EQ(gameEventBytes(b.listener.customs.back().content)[0], 99) << c.what;
        EXPECT_EQ(stats().refusedForRate, static_cast<std::size_t>(kSent - c.delivered)) << c.what;
    }

    // Property changes are paid from the same allowance.
    TarnPhoton::RoomServiceConfig config;
    config.eventsPerSecond = 2;
    restart(config);
    Peer a, b;
    connect(a, "alice");
    connect(b, "bob");
    createRoom(a, "plaza");
    joinRoom(b, "plaza", {&a});
    clock.advance(std::chrono::seconds(1));
    // Three changes against an allowance of two: the third is refused with the same code as an
    // event, and b hears of exactly two.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(a.client->getLocalPlayer().addCustomProperty("n", std::to_string(i).c_str()));
    ASSERT_TRUE(pumpUntil([&] { return !a.listener.serverErrors.empty(); }, {&a, &b}));
    EXPECT_EQ(a.listener.serverErrors.back(), LB::ErrorCode::OPERATION_DENIED);
    pumpUntil([] { return false; }, {&a, &b}, 5);
    EXPECT_EQ(b.listener.propertyChanges.size(), 2u);
}

TEST_F(PhotonPeerShare, AJoinRandomSearchIsBoundedAndPaidFromTheAllowance)
{
    // A filter of some size, so that the players' other requests cost little beside a search.
    const std::string pad(500, 'p');
    EG::Hashtable wanted;
    wanted.put("mode", 2);
    wanted.put("pad", pad.c_str());
    const std::size_t filterBytes = encoded(wanted).size();
    // Three rooms to compare, the last one matching: a search costs three filters' bytes, on
    // top of its request's bytes.
    const std::size_t search = 3 * filterBytes, plenty = 1 << 20;
    // Rebuilds the request the client is expected to send, with its empty table of player
    // properties, to learn its exact size. The cases that are one byte short only mean something
    // if this matches the real request.
    const std::size_t request = [&] {
        tarnroom::Envelope e;
        e.mutable_join_random_room()->set_expected_room_properties(encoded(wanted));
        e.mutable_join_random_room()->set_player_properties(encoded(EG::Hashtable()));
        return e.ByteSizeLong();
    }();
    // The two limits fail in different ways. A search that reaches its work bound just finds no
    // match, while one that the player's allowance cannot pay for is denied.
    const struct
    {
        const char* what;
        std::size_t bound, allowance;
        std::vector<int> codes;
    } cases[] = {
        {"bound of one search", search, plenty, {LB::ErrorCode::OK}},
        {"bound a byte short", search - 1, plenty, {LB::ErrorCode::NO_MATCH_FOUND}},
        {"allowance of one search", plenty, request + search, {LB::ErrorCode::OK, LB::ErrorCode::OPERATION_DENIED}},
        {"allowance a byte short", plenty, request + search - 1, {LB::ErrorCode::OPERATION_DENIED}},
        // What the first search compared is gone from the allowance: the second one's request
        // is paid, its comparisons are not.
        {"allowance of one search and a request",
         plenty,
         2 * request + search,
         {LB::ErrorCode::OK, LB::ErrorCode::OPERATION_DENIED}},
    };
    for (const auto& c : cases)
    {
        TarnPhoton::RoomServiceConfig config;
        config.maxMatchWorkBytes = c.bound;
        config.eventBytesPerSecond = c.allowance;
        restart(config);
        Peer p[3], seeker;
        for (int i = 0; i < 3; ++i)
        {
            connect(p[i], "p" + std::to_string(i));
            EG::Hashtable properties;
            // Only the third room matches. Rooms are searched oldest first, so both others are
            // compared before it and a successful search costs all three comparisons.
            properties.put("mode", i == 2 ? 2 : 1);
            properties.put("pad", pad.c_str());
            createRoom(p[i], "r" + std::to_string(i), gameRoomOptions().setCustomRoomProperties(properties));
        }
        connect(seeker, "seeker");
        for (std::size_t i = 0; i < c.codes.size(); ++i)
        {
            // The first successful search put the seeker into a room, so it has to leave before it
            // can search again. One leave code is enough to wait for, since no case has more than
            // two searches.
            if (seeker.client->getIsInRoom())
            {
                ASSERT_TRUE(seeker.client->opLeaveRoom());
                ASSERT_TRUE(pumpUntil([&] { return !seeker.listener.leaveRoomCodes.empty(); }, {&seeker}));
            }
            ASSERT_TRUE(seeker.client->opJoinRandomRoom(wanted));
            ASSERT_TRUE(pumpUntil([&] { return seeker.listener.roomReturns.size() > i; }, {&seeker}));
            EXPECT_EQ(seeker.listener.roomReturns.back().code, c.codes[i]) << c.what << ", search " << i;
        }
    }
}

TEST_F(PhotonPeerShare, TableEntryCapsHoldAtTheirLimit)
{
    TarnPhoton::RoomServiceConfig config;
    config.maxRoomsPerAddress = 16;
    restart(config);
    constexpr int kEntries = static_cast<int>(TarnPhoton::Limits::kMaxPropertyEntries);
    constexpr int kFilter = static_cast<int>(TarnPhoton::Limits::kMaxFilterEntries);
    RawConnection raw(service->port(), 0, "127.0.0.2");
    enterLobby(raw);

    // Each table stays far below the byte cap, so its entries are what is judged.
    ASSERT_LT(encodedNumbered(kEntries + 1).size(), TarnPhoton::Limits::kMaxRoomPropertiesBytes / 4);
    tarnroom::Envelope leave;
    leave.mutable_leave_room();
    const struct
    {
        const char* what;
        tarnroom::Envelope request;
        int code;
    } cases[] = {
        {"room properties at the cap", createRequest("a", encodedNumbered(kEntries)), LB::ErrorCode::OK},
        {"room properties past it", createRequest("b", encodedNumbered(kEntries + 1)),
         LB::ErrorCode::OPERATION_INVALID},
        {"player properties at the cap", createRequest("c", {}, encodedNumbered(kEntries)), LB::ErrorCode::OK},
        {"player properties past it", createRequest("d", {}, encodedNumbered(kEntries + 1)),
         LB::ErrorCode::OPERATION_INVALID},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(roomRequest(raw, c.request), c.code) << c.what;
        // Only a successful create puts the connection into a room, so only then is there one to
        // leave before the next case. After a refusal it can send the next request right away.
        if (c.code == LB::ErrorCode::OK)
        {
            raw.writeEnvelope(leave);
            ASSERT_TRUE(next(raw).has_leave_result()) << c.what;
        }
    }
    // Both filters match nothing, and the codes tell how far each got. At the cap it is compared
    // and finds no room, one entry past it the request itself is refused.
    for (const auto& [entries, code] :
         {std::pair{kFilter, LB::ErrorCode::NO_MATCH_FOUND}, {kFilter + 1, LB::ErrorCode::OPERATION_INVALID}})
    {
        tarnroom::Envelope e;
        e.mutable_join_random_room()->set_expected_room_properties(encodedNumbered(entries, 1000));
        EXPECT_EQ(roomRequest(raw, e), code) << entries << " filter entries";
    }

    // Merged: 100 held, then changes of new keys up to the cap and one past it.
    ASSERT_EQ(roomRequest(raw, createRequest("merged", {}, encodedNumbered(100))), LB::ErrorCode::OK);
    // The two changes must use keys not held yet. 100 + 28 makes 128, and one more key would make
    // 129. A key that was already held would be replaced, leave the count at 128 and be accepted.
    for (const auto& [added, refused] : {std::pair{kEntries - 100, false}, {1, true}})
    {
        tarnroom::Envelope e;
        e.mutable_set_player_properties()->set_changes(encodedNumbered(added, refused ? 5000 : 1000));
        raw.writeEnvelope(e);
        if (refused)
        {
            const tarnroom::Envelope reply = next(raw);
            ASSERT_TRUE(reply.has_server_error());
            EXPECT_EQ(reply.server_error().error_text(), "player properties too large");
        }
    }
    // The accepted change was taken without an answer: the next request is the refused one's.
    EXPECT_EQ(stats().malformedFrames, 4u);
}

// Frames that wait together on two connections are served by turns: a share of frames (16)
// or of work at a time, and a connection whose frame cost many shares sits out as many turns.
TEST_F(PhotonPeerShare, ConnectionsWaitingTogetherAreServedByTurns)
{
    // The service thread parks in its clock while both batches land, so that they wait together.
    struct Gate
    {
        // The test thread sets hold and the service thread sets parked, so both are atomic. parked
        // tells the test that the service is really standing still and not merely asked to.
        std::atomic<bool> hold{false}, parked{false};
    };
    // Shared because the clock function given to the service keeps its own hold on the gate. The
    // service belongs to the fixture and outlives this function's local variables.
    const auto gate = std::make_shared<Gate>();
    // In the second case an event of a's is about 3 x 1000 bytes of work against a turn of 1000,
    // so b gets three events in between: a, bbb, a, bbb, a and then b's last two. In the third,
    // a's first event is refused and never reaches the watcher, so the order has two of a's three.
    const struct
    {
        const char* what;
        std::size_t turnWork;
        int aEvents, bEvents;
        std::size_t aBytes, bBytes;
        std::string order;
        // When set, a's first event is this large, past a's byte rate, and refused.
        std::size_t aFirstBytes = 0;
    } cases[] = {
        // Frames of no weight: a's first 16, then b's, then the rest of a's.
        {"sixteen frames a turn", 64 * 1024, 20, 1, 1, 1, "aaaaaaaaaaaaaaaabaaaa"},
        // A turn of 1000: each of a's events costs three turns (its bytes in, a copy out to
        // each of two players), each of b's one (in, and one copy out).
        {"work of a turn", 1000, 3, 8, 1000, 600, "abbbabbbabb"},
        // A refusal for the sender's rate ends its turn.
        {"a refusal ends the turn", 64 * 1024, 3, 1, 1, 1, "baa", 2000},
    };
    for (const auto& c : cases)
    {
        TarnPhoton::RoomServiceConfig config;
        config.turnWorkBytes = c.turnWork;
        if (c.aFirstBytes) config.eventBytesPerSecond = 1000;
        service->stop();
        // Wraps the fixture's clock, so time itself is unchanged. The service reads its clock as
        // it works, which makes this a place to hold its thread without touching the service's
        // code.
        config.clock = [gate, now = clock.function()] {
            if (gate->hold)
            {
                gate->parked = true;
                while (gate->hold) std::this_thread::yield();
                gate->parked = false;
            }
            return now();
        };
        service = std::make_unique<TarnPhoton::RoomService>(std::move(config));
        ASSERT_TRUE(service->start());

        RawConnection a(service->port(), 0, "127.0.0.2"), b(service->port(), 0, "127.0.0.3"),
            watcher(service->port(), 0, "127.0.0.4");
        for (RawConnection* raw : {&a, &b, &watcher}) enterLobby(*raw);
        // The players are numbered in the order they enter: a is 1, b is 2 and the watcher 3. The
        // target lists in batch() depend on it, so each request is answered before the next is
        // made.
        ASSERT_EQ(roomRequest(a, createRequest("turns")), LB::ErrorCode::OK);
        ASSERT_EQ(roomRequest(b, joinRequest("turns")), LB::ErrorCode::OK);
        ASSERT_EQ(roomRequest(watcher, joinRequest("turns")), LB::ErrorCode::OK);

        // Events coded by their sender: a's for b and the watcher (player 3), b's for the watcher.
        auto batch = [](int code, int count, std::size_t bytes, std::size_t firstBytes = 0) {
            std::string frames;
            for (int i = 0; i < count; ++i)
            {
                const std::size_t size = i == 0 && firstBytes ? firstBytes : bytes;
                tarnroom::Envelope e;
                auto* r = e.mutable_raise_event();
                r->set_code(code);
                r->set_reliable(true);
                std::string content;
                EXPECT_TRUE(
                    Codec::encode(EG::toObject(gameEvent(std::vector<nByte>(size, static_cast<nByte>(i)))), content));
                r->set_content(content);
                if (code == 1) r->add_target_players(2);
                r->add_target_players(3);
                EXPECT_TRUE(TarnPhoton::Framing::appendFrame(e, TarnPhoton::Limits::kMaxClientFrameBytes, frames));
            }
            return frames;
        };
        const std::string fromA = batch(1, c.aEvents, c.aBytes, c.aFirstBytes), fromB = batch(2, c.bEvents, c.bBytes);
        gate->hold = true;
        // The batches may only be written once the service thread is standing still. If they were
        // sent earlier, it could serve part of one before the other had arrived, and the order
        // would depend on timing.
        for (int i = 0; i < 1000000 && !gate->parked; ++i) std::this_thread::yield();
        ASSERT_TRUE(gate->parked) << c.what;
        a.writeBytes(fromA);
        b.writeBytes(fromB);
        gate->hold = false;

        std::string order;
        // Reads exactly as many events as the case expects and notes each one's sender by its
        // code. The watcher is a target of every event, so its stream shows the order in which the
        // service took the frames.
        for (std::size_t i = 0; i < c.order.size(); ++i)
        {
            const tarnroom::Envelope e = next(watcher);
            ASSERT_TRUE(e.has_custom_event()) << c.what;
            order += e.custom_event().code() == 1 ? 'a' : 'b';
        }
        EXPECT_EQ(order, c.order) << c.what;
    }
}

// The room has free seats, so being closed is the only reason to refuse. As with a full room, a
// join by name learns the reason while a search just finds nothing, and the player inside hears of
// neither try.
TEST_F(PhotonRoomRules, AClosedRoomRefusesEveryJoin)
{
    Peer a, b;
    connect(a, "alice");
    connect(b, "bob");
    createRoom(a, "shut", gameRoomOptions().setIsOpen(false));
    ASSERT_TRUE(b.client->opJoinRoom("shut"));
    ASSERT_TRUE(pumpUntil([&] { return !b.listener.roomReturns.empty(); }, {&a, &b}));
    EXPECT_EQ(b.listener.roomReturns[0].code, LB::ErrorCode::GAME_CLOSED);
    ASSERT_TRUE(b.client->opJoinRandomRoom());
    ASSERT_TRUE(pumpUntil([&] { return b.listener.roomReturns.size() == 2; }, {&a, &b}));
    EXPECT_EQ(b.listener.roomReturns[1].code, LB::ErrorCode::NO_MATCH_FOUND);
    EXPECT_EQ(a.listener.joins.size(), 1u);
}

TEST_F(PhotonRoomRules, ANullPropertyRemovesTheKeyEverywhere)
{
    Peer a, b, c;
    connect(a, "alice");
    connect(b, "bob");
    connect(c, "carol");
    createRoom(a, "plaza");
    joinRoom(b, "plaza", {&a});
    auto& local = b.client->getLocalPlayer();
    // Two keys are set in one change so that the second one can show that removing "Badge" leaves
    // "UserSession" alone.
    EG::Hashtable set;
    set.put(EG::JString("UserSession"), EG::JString("s"));
    set.put(EG::JString("Badge"), EG::JString("gold"));
    ASSERT_TRUE(local.mergeCustomProperties(set, EG::Hashtable(), LB::WebFlags()));
    ASSERT_TRUE(pumpUntil([&] { return a.listener.propertyChanges.size() == 1; }, {&a, &b}));

    EG::Hashtable unset;
    // The key is stored with a null object as its value. The key has to be in the change, because
    // a change that just left it out would mean that it stays as it is.
    unset.putObject(EG::toObject(EG::JString("Badge")), EG::Object());
    ASSERT_TRUE(local.mergeCustomProperties(unset, EG::Hashtable(), LB::WebFlags()));
    ASSERT_TRUE(pumpUntil([&] { return a.listener.propertyChanges.size() == 2; }, {&a, &b}));
    // carol joins only after the removal, so what she sees comes from the properties the service
    // holds and not from a change event she merged herself.
    joinRoom(c, "plaza", {&a, &b});

    const LB::Player* seenByA = a.client->getCurrentlyJoinedRoom().getPlayerForNumber(2);
    const LB::Player* seenByC = c.client->getCurrentlyJoinedRoom().getPlayerForNumber(2);
    ASSERT_TRUE(seenByA && seenByC);
    // Three copies are compared, each made in its own way: the owner's local table, alice's after
    // merging the two changes, and carol's from the join. The key must be absent from each, not
    // present with a null value.
    for (const EG::Hashtable* view :
         {&local.getCustomProperties(), &seenByA->getCustomProperties(), &seenByC->getCustomProperties()})
    {
        EXPECT_EQ(view->getValue(EG::JString("Badge")), nullptr);
        EXPECT_NE(view->getValue(EG::JString("UserSession")), nullptr);
    }
}

TEST_F(PhotonRoomRules, AJoinRandomJoinsTheOldestRoomThatMatches)
{
    Peer a, b, seeker;
    connect(a, "alice");
    connect(b, "bob");
    connect(seeker, "seeker");
    createRoom(a, "a-older");
    createRoom(b, "b-newer");
    // Without a filter both rooms match, and the one created first is expected. The search test
    // above relies on the same order when it counts how many rooms are compared.
    ASSERT_TRUE(seeker.client->opJoinRandomRoom());
    ASSERT_TRUE(pumpUntil([&] { return !seeker.listener.roomReturns.empty(); }, {&seeker}));
    ASSERT_EQ(seeker.listener.roomReturns.back().code, LB::ErrorCode::OK);
    EXPECT_EQ(seeker.client->getCurrentlyJoinedRoom().getName().str(), "a-older");
}
} // namespace
