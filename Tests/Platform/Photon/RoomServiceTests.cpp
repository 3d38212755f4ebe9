#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "PhotonTestSupport.h"
#include "RawConnection.h"
#include "ValueCodec.h"

namespace
{
using namespace PhotonTest;
using TarnPhoton::ClientProbe;
using EC = std::vector<int>;

// Holds one byte, so values from 0 to 255 stay distinct.
std::vector<nByte> seq(int i)
{
	return {static_cast<nByte>(i)};
}

class PhotonRoomService : public ServiceTest
{
};

TEST_F(PhotonRoomService, RegionsComeFirstThenExactlyOneConnectResult)
{
	// Attached before the peer is built and held for the whole test, as in the other test that
	// reads ClientProbe::record.
	const ClientProbe::Attachment probe;
	Peer a;
	connect(a, "alice");
	// The whole log is compared, so an extra callback or a second connect result fails too. The
	// listener answers "regions 1" by selecting kr, and the result 0 follows.
	EXPECT_EQ(a.listener.log, (std::vector<std::string>{"regions 1", "connectReturn 0"}));
	EXPECT_EQ(a.listener.regions, std::vector<std::string>{"kr"});
	EXPECT_EQ(ClientProbe::record(*a.client).selectedRegions, std::vector<std::string>{"kr"});
	EXPECT_EQ(a.client->getRegion().str(), "kr");
	EXPECT_EQ(a.client->getState(), LB::PeerStates::JoinedLobby);
}

TEST_F(PhotonRoomService, DefaultRegionModeConnectsWithoutAsking)
{
	Peer a(TarnPhoton::kDevelopmentAppId, "1.0", LB::RegionSelectionMode::DEFAULT);
	connect(a, "alice");
	// No regions entry appears, so the listener was not asked to choose.
	EXPECT_EQ(a.listener.log, std::vector<std::string>{"connectReturn 0"});
}

TEST_F(PhotonRoomService, TwoClientsMeetAndTheJoinerKnowsTheOthersFirst)
{
	Peer a, b;
	// Set before connecting, so these can reach the other player only through the join itself.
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
	const auto result = std::find(log.begin(), log.end(), "joinRoomReturn 0");
	const auto joined = std::find(log.begin(), log.end(), "join 2");
	// Both entries must exist before their positions are compared, or a missing one would sit at
	// end() and give a misleading order.
	ASSERT_NE(result, log.end());
	ASSERT_NE(joined, log.end());
	EXPECT_LT(result, joined);
	ASSERT_EQ(b.listener.joins.size(), 1u);
	EXPECT_EQ(b.listener.joins[0].list, (std::vector<int>{1, 2}));
	// Seen was filled during the callback, so this shows that bob could already resolve alice when
	// his join event fired.
	EXPECT_EQ(b.listener.joins[0].seen[1], (std::pair<std::string, std::string>{"alice", "{\"name\":\"alice\"}"}));
	EXPECT_EQ(b.listener.joins[0].seen[2], (std::pair<std::string, std::string>{"bob", "{\"name\":\"bob\"}"}));

	// Every player gets every join, with the full list.
	ASSERT_EQ(a.listener.joins.size(), 2u);
	EXPECT_EQ(a.listener.joins[0].list, std::vector<int>{1});
	EXPECT_EQ(a.listener.joins[1].playerNr, 2);
	EXPECT_EQ(a.listener.joins[1].joinerName, "bob");
	EXPECT_EQ(a.listener.joins[1].seen[2].second, "{\"name\":\"bob\"}");

	// The join result carries every player's properties by number.
	const EG::Object* alice = b.listener.roomReturns[0].playerProperties.getValue(1);
	// The table maps a player number to that player's own property table, hence the second
	// unwrapping below.
	ASSERT_NE(alice, nullptr);
	EXPECT_NE(EG::ValueObject<EG::Hashtable>(*alice).getDataCopy().getValue("UserSession"), nullptr);
	EXPECT_EQ(b.client->getCurrentlyJoinedRoom().getPlayerCount(), 2);
	EXPECT_EQ(b.client->getCurrentlyJoinedRoom().getMaxPlayers(), 64);
}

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
	for(int i = 0; i < kEvents; ++i)
		ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(seq(i)), 112));
	// Both receivers must have all 50 events before either is checked, since they are pumped
	// separately and may finish at different times.
	ASSERT_TRUE(pumpUntil([&] { return b.listener.customs.size() == kEvents && c.listener.customs.size() == kEvents; },
		{&a, &b, &c}));
	for(Peer* p : {&b, &c})
		for(int i = 0; i < kEvents; ++i)
		{
			EXPECT_EQ(p->listener.customs[i].sender, 1);
			EXPECT_EQ(p->listener.customs[i].code, 112);
			EXPECT_EQ(gameEventBytes(p->listener.customs[i].content), seq(i));
		}

	// Bob's answer is queued behind anything alice's events would have brought back to her.
	ASSERT_TRUE(b.client->opRaiseEvent(true, gameEvent({9, 9}), 111));
	ASSERT_TRUE(pumpUntil([&] { return !a.listener.customs.empty(); }, {&a, &b}));
	// Exactly one event, bob's, means that none of alice's fifty came back to her.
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
	const auto cost = [](const EG::Hashtable& table) { return TarnPhoton::Codec::heldBytes(EG::toObject(table)); };
	// A longer text needs the next allocation size: 16 bytes more.
	ASSERT_EQ(cost(content(105)), cost(content(100)) + 16);
	service->stop();
	TarnPhoton::RoomServiceConfig config;
	config.maxEventContentCost = cost(content(100));
	startService(config);

	Peer a, b;
	connect(a, "alice");
	connect(b, "bob");
	createRoom(a, "plaza");
	joinRoom(b, "plaza", {&a});
	ASSERT_TRUE(a.client->opRaiseEvent(true, content(100), 112));
	ASSERT_TRUE(a.client->opRaiseEvent(true, content(105), 112));
	ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(seq(7)), 112));
	ASSERT_TRUE(pumpUntil([&] { return b.listener.customs.size() == 2 && !a.listener.serverErrors.empty(); }, {&a, &b}));
	EXPECT_EQ(a.listener.serverErrors, EC{LB::ErrorCode::OPERATION_INVALID});
	EXPECT_EQ(b.listener.customs[0].content, EG::toObject(content(100)));
	EXPECT_EQ(gameEventBytes(b.listener.customs[1].content), seq(7));
	EXPECT_EQ(stats().connections, 2u);
}

// A player's properties hold at most 128 entries counted over every table inside them: a change
// whose merge would pass that is refused, though each table alone is small.
TEST_F(PhotonRoomService, StoredPropertiesCountNestedEntries)
{
	const auto nested = [](int key, int entries) {
		EG::Hashtable inner;
		for(int i = 0; i < entries; ++i)
			inner.put(i, EG::Object());
		EG::Hashtable table;
		table.put(key, inner);
		return table;
	};
	const auto encoded = [](const EG::Hashtable& table) {
		std::string bytes;
		EXPECT_TRUE(TarnPhoton::Codec::encodeTable(table, bytes));
		return bytes;
	};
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
	for(const int entries : {27, 26})
	{
		e.Clear();
		e.mutable_set_player_properties()->set_changes(encoded(nested(2, entries)));
		raw.writeEnvelope(e);
	}
	bool refused = false;
	for(int i = 0; i < 10 && !refused; ++i)
	{
		ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame);
		refused = reply.has_server_error();
	}
	EXPECT_TRUE(refused);
	EXPECT_EQ(reply.server_error().error_code(), LB::ErrorCode::OPERATION_INVALID);
	ASSERT_TRUE(pumpUntil([&] { return !b.listener.propertyChanges.empty(); }, {&b}));
	ASSERT_EQ(b.listener.propertyChanges.size(), 1u);
	EXPECT_EQ(b.listener.propertyChanges[0].second, nested(2, 26));
	EXPECT_EQ(TarnPhoton::Codec::entryCount(b.client->getCurrentlyJoinedRoom().getPlayerForNumber(1)->getCustomProperties()),
		TarnPhoton::Limits::kMaxPropertyEntries);
}

// Bursts from two senders gather into large writes to the same receiver: every event arrives
// whole, each sender's in order.
TEST_F(PhotonRoomService, InterleavedBurstsArriveWholeAndInOrder)
{
	Peer a, b, c;
	connect(a, "alice");
	connect(b, "bob");
	connect(c, "carol");
	createRoom(a, "plaza");
	joinRoom(b, "plaza", {&a});
	joinRoom(c, "plaza", {&a, &b});

	constexpr int kEvents = 300;
	auto payload = [](nByte sender, int i) {
		std::vector<nByte> bytes(2000, static_cast<nByte>(sender * 31 + i));
		bytes[0] = sender;
		bytes[1] = static_cast<nByte>(i >> 8);
		bytes[2] = static_cast<nByte>(i);
		return bytes;
	};
	// Bursts of a second's worth of a player's rate (events and bytes) each.
	constexpr int kBurst = 50;
	for(int i = 0; i < kEvents; ++i)
	{
		ASSERT_TRUE(a.client->opRaiseEvent(i % 2 == 0, gameEvent(payload(1, i)), 112));
		ASSERT_TRUE(b.client->opRaiseEvent(i % 2 == 1, gameEvent(payload(2, i)), 112));
		if(i % kBurst == kBurst - 1)
		{
			ASSERT_TRUE(pumpUntil([&] { return c.listener.customs.size() == 2u * (i + 1); }, {&a, &b, &c}, 5000));
			clock.advance(std::chrono::seconds(1));
		}
	}
	ASSERT_TRUE(pumpUntil([&] { return c.listener.customs.size() == 2 * kEvents; }, {&a, &b, &c}, 5000));
	int next[3] = {0, 0, 0};
	for(const auto& custom : c.listener.customs)
	{
		const std::vector<nByte> bytes = gameEventBytes(custom.content);
		ASSERT_FALSE(bytes.empty());
		const nByte sender = bytes[0];
		ASSERT_TRUE(sender == 1 || sender == 2);
		EXPECT_EQ(custom.sender, sender);
		EXPECT_EQ(bytes, payload(sender, next[sender]++));
	}
	EXPECT_EQ(next[1], kEvents);
	EXPECT_EQ(next[2], kEvents);
}

TEST_F(PhotonRoomService, PropertiesTravelWithJoinsAndAreBroadcastInside)
{
	Peer a, b;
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
	ASSERT_TRUE(pumpUntil([&] { return !b.listener.propertyChanges.empty(); }, {&a, &b}));
	EXPECT_EQ(b.listener.propertyChanges[0].first, 2);
	EXPECT_EQ(RecordingListener::sessionText(*b.client->getCurrentlyJoinedRoom().getPlayerForNumber(2)), "second");

	// Leaving keeps the properties for the next room; a late joiner gets the current ones.
	ASSERT_TRUE(a.client->opLeaveRoom());
	ASSERT_TRUE(pumpUntil([&] { return !a.listener.leaveRoomCodes.empty() && !b.listener.leaves.empty(); }, {&a, &b}));
	EXPECT_EQ(a.listener.leaveRoomCodes[0], LB::ErrorCode::OK);
	EXPECT_EQ(b.listener.leaves[0], (std::pair<int, bool>{2, false}));
	EXPECT_EQ(a.client->getLocalPlayer().getNumber(), -1);
	joinRoom(a, "plaza", {&b});
	EXPECT_EQ(b.listener.joins.back().playerNr, 3);
	EXPECT_EQ(b.listener.joins.back().seen[3].second, "second");

	// A change made while a join is on its way reaches the room after it.
	ASSERT_TRUE(pumpUntil([&] { return a.client->getState() == LB::PeerStates::Joined; }, {&a, &b}));
	ASSERT_TRUE(a.client->opLeaveRoom());
	ASSERT_TRUE(pumpUntil([&] { return a.listener.leaveRoomCodes.size() == 2; }, {&a, &b}));
	ASSERT_TRUE(a.client->opJoinRoom(EG::JString("plaza")));
	ASSERT_TRUE(local.addCustomProperty("UserSession", "third"));
	EXPECT_TRUE(pumpUntil(
		[&] {
			const LB::Player* joined = b.client->getCurrentlyJoinedRoom().getPlayerForNumber(4);
			return joined && RecordingListener::sessionText(*joined) == "third";
		},
		{&a, &b}));
}

TEST_F(PhotonRoomService, DroppedClientGoesInactiveThenLeavesAfterTheTimeToLive)
{
	Peer a;
	// Held by pointer so that the client can be destroyed in the middle of the test, without
	// leaving the room or disconnecting first.
	auto b = std::make_unique<Peer>();
	connect(a, "alice");
	connect(*b, "bob");
	createRoom(a, "plaza");
	joinRoom(*b, "plaza", {&a});
	EXPECT_EQ(stats().connections, 2u);

	b.reset();
	ASSERT_TRUE(pumpUntil([&] { return !a.listener.leaves.empty(); }, {&a}));
	EXPECT_EQ(a.listener.leaves[0], (std::pair<int, bool>{2, true}));
	// An inactive player keeps the place in the room until the time to live runs out, so the
	// lookup must still find bob.
	const LB::Player* bob = a.client->getCurrentlyJoinedRoom().getPlayerForNumber(2);
	ASSERT_NE(bob, nullptr);
	EXPECT_TRUE(bob->getIsInactive());
	EXPECT_EQ(stats().connections, 1u);

	clock.advance(std::chrono::milliseconds(999));
	// The counters are not used here. The call puts a request to the service after the clock has
	// moved and before alice is pumped.
	stats();
	// The condition stays false, so this runs all five rounds and gives an early leave the chance
	// to show up.
	pumpUntil([] { return false; }, {&a}, 5);
	EXPECT_EQ(a.listener.leaves.size(), 1u);

	// 999 + 1 reaches the player's 1000 ms exactly, so expiry happens at the limit and not one
	// step past it.
	clock.advance(std::chrono::milliseconds(1));
	stats();
	ASSERT_TRUE(pumpUntil([&] { return a.listener.leaves.size() == 2; }, {&a}));
	// The same player leaves a second time, now for good. Code that handles leaves must expect
	// both events for one drop.
	EXPECT_EQ(a.listener.leaves[1], (std::pair<int, bool>{2, false}));
	EXPECT_EQ(a.client->getCurrentlyJoinedRoom().getPlayerForNumber(2), nullptr);

	// Numbers are never reused within a room.
	Peer c;
	connect(c, "carol");
	joinRoom(c, "plaza", {&a});
	EXPECT_EQ(c.client->getLocalPlayer().getNumber(), 3);
}

TEST_F(PhotonRoomService, EmptyRoomIsRemovedAfterItsTimeToLive)
{
	Peer a, b;
	connect(a, "alice");
	connect(b, "bob");
	createRoom(a, "plaza");
	// Alice was the only player, so her leaving is what empties the room and starts its time to
	// live.
	ASSERT_TRUE(a.client->opLeaveRoom());
	ASSERT_TRUE(pumpUntil([&] { return !a.listener.leaveRoomCodes.empty(); }, {&a}));

	clock.advance(std::chrono::milliseconds(999));
	// The empty room still counts at 999 ms and is gone at 1000 ms.
	EXPECT_EQ(stats().rooms, 1u);
	clock.advance(std::chrono::milliseconds(1));
	EXPECT_EQ(stats().rooms, 0u);
	ASSERT_TRUE(b.client->opJoinRoom("plaza"));
	ASSERT_TRUE(pumpUntil([&] { return !b.listener.roomReturns.empty(); }, {&b}));
	EXPECT_EQ(b.listener.roomReturns[0].code, LB::ErrorCode::GAME_DOES_NOT_EXIST);
}

TEST_F(PhotonRoomService, DisconnectMarksThePlayerInactive)
{
	Peer a, b;
	connect(a, "alice");
	connect(b, "bob");
	createRoom(a, "plaza");
	joinRoom(b, "plaza", {&a});
	b.client->disconnect();
	// Bob's own callback and alice's notice travel separately, so the wait covers both.
	ASSERT_TRUE(pumpUntil([&] { return b.listener.disconnects == 1 && !a.listener.leaves.empty(); }, {&a, &b}));
	EXPECT_EQ(a.listener.leaves[0], (std::pair<int, bool>{2, true}));
	// A disconnect the client asked for is not reported as a connection error.
	EXPECT_TRUE(b.listener.connectionErrors.empty());
	EXPECT_FALSE(b.client->getIsInRoom());
}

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
	// A failed request reports -1, because no number was given out.
	EXPECT_EQ(a.listener.roomReturns[0].localNr, -1);

	ASSERT_TRUE(a.client->opJoinRoom("missing"));
	ASSERT_TRUE(pumpUntil([&] { return a.listener.roomReturns.size() == 2; }, {&a}));
	EXPECT_EQ(a.listener.roomReturns[1].code, LB::ErrorCode::GAME_DOES_NOT_EXIST);

	// Two seats: alice holds one, bob takes the other by random join, and carol is then refused.
	// The order of these steps matters.
	createRoom(a, "duo", gameRoomOptions(2));
	ASSERT_TRUE(b.client->opCreateRoom("duo"));
	ASSERT_TRUE(pumpUntil([&] { return !b.listener.roomReturns.empty(); }, {&b}));
	// A taken name is an error for create; it does not turn into a join.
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
	ASSERT_TRUE(c.client->opJoinRandomRoom());
	ASSERT_TRUE(pumpUntil([&] { return c.listener.roomReturns.size() == 2; }, {&c}));
	// A full room is no candidate for a random join, so the answer is no match instead of
	// GAME_FULL.
	EXPECT_EQ(c.listener.roomReturns[1].code, LB::ErrorCode::NO_MATCH_FOUND);
}

TEST_F(PhotonRoomService, ConnectFailuresReportOneResultThenDisconnect)
{
	const struct
	{
		const char* what;
		std::string appId;
		std::string region;
		int code;
	} cases[] = {
		{"wrong application id", "not-the-id", "kr", LB::ErrorCode::INVALID_AUTHENTICATION},
		{"region not served", TarnPhoton::kDevelopmentAppId, "eu", LB::ErrorCode::INVALID_REGION},
	};
	for(const auto& c : cases)
	{
		Peer p(c.appId);
		// Matters only if the client gets as far as being offered regions.
		p.listener.regionToSelect = c.region;
		ASSERT_TRUE(p.connect("alice", service->address()));
		// Disconnect is the last callback expected, so waiting for it means the connect result is
		// in as well. The extra rounds below would reveal a second result or a second disconnect.
		ASSERT_TRUE(pumpUntil([&] { return p.listener.disconnects > 0; }, {&p})) << c.what;
		pumpUntil([] { return false; }, {&p}, 5);
		EXPECT_EQ(p.listener.connectCodes, EC{c.code}) << c.what;
		EXPECT_EQ(p.listener.disconnects, 1) << c.what;
		EXPECT_EQ(p.listener.log.back(), "disconnectReturn 0") << c.what;
		EXPECT_EQ(p.client->getState(), LB::PeerStates::Disconnected) << c.what;
	}

	// Nothing listening.
	const std::string address = service->address();
	service->stop();
	Peer p;
	// Starting the attempt still succeeds. The failure arrives through connectReturn with a status
	// code, since there was no service to send an error code.
	ASSERT_TRUE(p.connect("alice", address));
	ASSERT_TRUE(pumpUntil([&] { return p.listener.disconnects > 0; }, {&p}));
	EXPECT_EQ(p.listener.connectCodes, EC{LB::StatusCode::EXCEPTION_ON_CONNECT});
}

TEST_F(PhotonRoomService, ClientAndRoomLimitsAreRefused)
{
	TarnPhoton::RoomServiceConfig config;
	config.maxClients = 2;
	config.maxRooms = 1;
	config.maxPlayersPerRoom = 2;
	service->stop();
	startService(config);

	Peer a, b, c;
	connect(a, "alice");
	connect(b, "bob");
	ASSERT_TRUE(c.connect("carol", service->address()));
	ASSERT_TRUE(pumpUntil([&] { return c.listener.disconnects > 0; }, {&c}));
	EXPECT_EQ(c.listener.connectCodes, EC{LB::ErrorCode::MAX_CCU_REACHED});

	createRoom(a, "one");
	EXPECT_EQ(a.client->getCurrentlyJoinedRoom().getMaxPlayers(), 2) << "asked for 64, the service holds 2";
	ASSERT_TRUE(b.client->opCreateRoom("two"));
	ASSERT_TRUE(pumpUntil([&] { return !b.listener.roomReturns.empty(); }, {&b}));
	EXPECT_EQ(b.listener.roomReturns[0].code, LB::ErrorCode::SERVER_FULL);
}

TEST_F(PhotonRoomService, DifferentVersionsNeverMeet)
{
	Peer a(TarnPhoton::kDevelopmentAppId, "1.0"), b(TarnPhoton::kDevelopmentAppId, "2.0");
	connect(a, "alice");
	connect(b, "bob");
	createRoom(a, "plaza");
	ASSERT_TRUE(b.client->opJoinRoom("plaza"));
	ASSERT_TRUE(pumpUntil([&] { return !b.listener.roomReturns.empty(); }, {&b}));
	// The room exists, but only for version 1.0, so for bob it is the same as a missing one.
	EXPECT_EQ(b.listener.roomReturns[0].code, LB::ErrorCode::GAME_DOES_NOT_EXIST);
	ASSERT_TRUE(b.client->opJoinRandomRoom());
	ASSERT_TRUE(pumpUntil([&] { return b.listener.roomReturns.size() == 2; }, {&b}));
	EXPECT_EQ(b.listener.roomReturns[1].code, LB::ErrorCode::NO_MATCH_FOUND);
	// The same name can be used again under version 2.0. Bob gets number 1, which shows that this
	// is a new room and not alice's.
	createRoom(b, "plaza");
	EXPECT_EQ(b.client->getLocalPlayer().getNumber(), 1);
	pumpUntil([] { return false; }, {&a}, 5);
	EXPECT_EQ(a.listener.joins.size(), 1u);
}

TEST_F(PhotonRoomService, UnreliableFaultKnobDropsOrReorders)
{
	// With 3, the third and sixth of events 0 to 5 are dropped, which removes 2 and 5. With
	// reordering, each pair is swapped, so 0, 1 arrives as 1, 0.
	const struct
	{
		const char* what;
		TarnPhoton::UnreliableFaults faults;
		std::vector<int> expected;
	} cases[] = {
		{"none", {}, {0, 1, 2, 3, 4, 5}},
		{"drop every third", {3, false}, {0, 1, 3, 4}},
		{"reorder pairs", {0, true}, {1, 0, 3, 2, 5, 4}},
	};
	int round = 0;
	for(const auto& c : cases)
	{
		// A new name per case, because the clock stands still and an earlier room would not expire
		// before the next case.
		const std::string room = "faults-" + std::to_string(round++);
		// Set by name before the room is created, so the faults apply from the first event.
		service->setRoomFaults(room, c.faults);
		Peer a, b;
		connect(a, "alice");
		connect(b, "bob");
		createRoom(a, room);
		joinRoom(b, room, {&a});
		// Six divides evenly by both two and three, so every pair and every group of three is
		// complete.
		for(int i = 0; i < 6; ++i)
			ASSERT_TRUE(a.client->opRaiseEvent(false, gameEvent(seq(i)), 112));
		// Reliable events are untouched by the knob and mark the end.
		ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(seq(99)), 112));
		ASSERT_TRUE(pumpUntil([&] { return !b.listener.customs.empty() && gameEventBytes(b.listener.customs.back().content) == seq(99); },
			{&a, &b})) << c.what;
		std::vector<int> got;
		// Stops one short of the end to leave out the marker. Adding to i instead of subtracting
		// from size() avoids wrapping below zero on an empty list.
		for(std::size_t i = 0; i + 1 < b.listener.customs.size(); ++i)
			got.push_back(gameEventBytes(b.listener.customs[i].content)[0]);
		EXPECT_EQ(got, c.expected) << c.what;
	}
}

TEST_F(PhotonRoomService, ClientRefusesRequestsOutsideTheirState)
{
	const ClientProbe::Attachment probe;
	Peer a;
	// Before a connection these are refused on the spot by a false return, so there is no callback
	// to wait for.
	EXPECT_FALSE(a.client->opCreateRoom("plaza"));
	EXPECT_FALSE(a.client->opRaiseEvent(true, gameEvent({1}), 112));
	EXPECT_FALSE(a.client->selectRegion("kr"));
	EXPECT_FALSE(a.connect("alice", "no-port"));
	// One byte over the name limit is enough to be refused.
	EXPECT_FALSE(a.connect(std::string(TarnPhoton::Limits::kMaxNameBytes + 1, 'n'), service->address()));
	connect(a, "alice");
	// The peer is already connected, so a second attempt is refused even with a valid name and
	// address.
	EXPECT_FALSE(a.connect("alice", service->address()));
	createRoom(a, "plaza");
	EXPECT_FALSE(a.client->opJoinRoom("plaza"));
	EXPECT_FALSE(a.client->opRaiseEvent(true, gameEvent({1}), 200)) << "reserved code";
	// 32767 is the largest length a short can carry. One such array is accepted below, while two
	// in one table, 65534 bytes before any encoding, are refused.
	std::vector<nByte> big(32767);
	EG::Hashtable tooBig;
	tooBig.put(1, big.data(), 32767);
	tooBig.put(2, big.data(), 32767);
	EXPECT_FALSE(a.client->opRaiseEvent(true, tooBig, 112));
	EXPECT_TRUE(a.client->opRaiseEvent(true, gameEvent(big), 112));
	// The same table that was accepted as an event is refused as a property value, so the two
	// limits differ.
	EXPECT_FALSE(a.client->getLocalPlayer().addCustomProperty("big", gameEvent(big)));
	// Refused changes are recorded too, with accepted set to false.
	EXPECT_FALSE(ClientProbe::record(*a.client).propertyChanges.back().accepted);
}

// Covers the blocking way to run a service, without the fixture: listen first, then run on a
// thread of its own until stop is called from this one.
TEST(PhotonRoomServiceRun, BlockingRunServesUntilStopped)
{
	TarnPhoton::RoomService service;
	std::string error;
	// Listening before the thread starts means that the address is ready for the client and a
	// failure to bind is seen here.
	ASSERT_TRUE(service.listen(&error)) << error;
	bool served = false;
	std::thread serving([&] { served = service.run(&error); });
	Peer a;
	ASSERT_TRUE(a.connect("alice", service.address()));
	// Kept in a variable and checked after the join. Leaving the test here with the thread still
	// joinable would end the process through std::terminate.
	const bool connected = pumpUntil([&] { return !a.listener.connectCodes.empty(); }, {&a});
	service.stop();
	serving.join();
	ASSERT_TRUE(connected);
	EXPECT_EQ(a.listener.connectCodes[0], LB::ErrorCode::OK);
	// The serving thread writes this plain bool, so it may be read only after join.
	EXPECT_TRUE(served);
	// The stopped service closed the connection.
	ASSERT_TRUE(pumpUntil([&] { return a.listener.disconnects == 1; }, {&a}));
	// A stop on the service side is reported as a connection error as well as a disconnect, unlike
	// a disconnect requested by the client.
	EXPECT_EQ(a.listener.connectionErrors, std::vector<int>{LB::StatusCode::DISCONNECT_BY_SERVER});
}
} // namespace
