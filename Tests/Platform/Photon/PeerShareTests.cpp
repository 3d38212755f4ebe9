// What one peer may make everyone else pay: limits per address, silence, the bytes a room
// holds, a player's rate, the work of a search, and the caps of the tables it sends. Each
// limit is met exactly (accepted) and passed by one (refused), on loopback against the real
// service with the caps made small; clients come from 127.0.0.x to be different addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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
namespace Codec = TarnPhoton::Codec;

class PhotonPeerShare : public ServiceTest
{
protected:
	void restart(TarnPhoton::RoomServiceConfig config)
	{
		service->stop();
		startService(std::move(config));
	}

	bool statsUntil(const std::function<bool(const TarnPhoton::RoomServiceStats&)>& done)
	{
		for(int i = 0; i < 5000; ++i)
		{
			if(done(stats()))
				return true;
			std::this_thread::yield();
		}
		return false;
	}

	// The next frame the raw connection gets, past the join events of its room.
	static tarnroom::Envelope next(RawConnection& raw)
	{
		tarnroom::Envelope reply;
		do
			EXPECT_EQ(raw.read(reply), RawConnection::Got::Frame);
		while(reply.has_join_event());
		return reply;
	}

	static int roomRequest(RawConnection& raw, tarnroom::Envelope request)
	{
		raw.writeEnvelope(request);
		const tarnroom::Envelope reply = next(raw);
		EXPECT_TRUE(reply.has_room_result());
		return reply.room_result().error_code();
	}

	static tarnroom::Envelope createRequest(const std::string& name, const std::string& roomProperties = {},
		const std::string& playerProperties = {}, int playerTtl = 0)
	{
		tarnroom::Envelope e;
		e.mutable_create_room()->set_name(name);
		e.mutable_create_room()->mutable_settings()->set_is_open(true);
		e.mutable_create_room()->mutable_settings()->set_is_visible(true);
		e.mutable_create_room()->mutable_settings()->set_player_ttl(playerTtl);
		e.mutable_create_room()->mutable_settings()->set_custom_room_properties(roomProperties);
		e.mutable_create_room()->set_player_properties(playerProperties);
		return e;
	}

	static tarnroom::Envelope joinRequest(const std::string& name, const std::string& playerProperties = {})
	{
		tarnroom::Envelope e;
		e.mutable_join_room()->set_name(name);
		e.mutable_join_room()->set_player_properties(playerProperties);
		return e;
	}
};

std::string encoded(const EG::Hashtable& table)
{
	std::string out;
	EXPECT_TRUE(Codec::encodeTable(table, out));
	return out;
}

// A one-entry table whose encoding is exactly bytes long: "pad" and a string padded to fit,
// or (storing nothing when merged) a padded key and null.
EG::Hashtable tableOfSize(std::size_t bytes, bool nullValue = false)
{
	for(std::size_t length = 1; length < bytes; ++length)
	{
		EG::Hashtable t;
		const EG::JString padded(std::string(length, 'k'));
		if(nullValue)
			t.putObject(EG::toObject(padded), EG::Object());
		else
			t.put(EG::JString("pad"), padded);
		const std::size_t size = encoded(t).size();
		if(size == bytes)
			return t;
		if(size > bytes)
			break;
	}
	ADD_FAILURE() << "no table of " << bytes << " bytes";
	return {};
}

EG::Hashtable numberedTable(int entries, int from = 0)
{
	EG::Hashtable t;
	for(int i = from; i < from + entries; ++i)
		t.put(i, i);
	return t;
}

std::string encodedNumbered(int entries, int from = 0)
{
	return encoded(numberedTable(entries, from));
}

TEST_F(PhotonPeerShare, AnAddressHoldsItsShareWhateverItsConnectionsDo)
{
	TarnPhoton::RoomServiceConfig config;
	config.maxConnectionsPerAddress = 3;
	config.maxPendingHellosPerAddress = 2;
	restart(config);

	// Connections: three from one address are served, the fourth is told at once.
	std::vector<std::unique_ptr<RawConnection>> two;
	for(int i = 0; i < 3; ++i)
	{
		two.push_back(std::make_unique<RawConnection>(service->port(), 0, "127.0.0.2"));
		enterLobby(*two.back());
	}
	RawConnection fourth(service->port(), 0, "127.0.0.2");
	tarnroom::Envelope reply;
	ASSERT_TRUE(fourth.readUntilClosed(reply));
	ASSERT_TRUE(reply.has_hello_reply());
	EXPECT_EQ(reply.hello_reply().error_code(), LB::ErrorCode::MAX_CCU_REACHED);
	EXPECT_EQ(reply.hello_reply().error_text(), "too many connections from this address");
	RawConnection elsewhere(service->port(), 0, "127.0.0.3");
	enterLobby(elsewhere);

	// A player it left inactive holds its place until its time-to-live ends.
	ASSERT_EQ(roomRequest(*two[0], createRequest("plaza", {}, {}, 1000)), LB::ErrorCode::OK);
	ASSERT_EQ(roomRequest(*two[1], joinRequest("plaza")), LB::ErrorCode::OK);
	two[1].reset();
	ASSERT_TRUE(statsUntil([](const auto& s) { return s.inactivePlayers == 1 && s.connections == 3; }));
	{
		RawConnection refused(service->port(), 0, "127.0.0.2");
		ASSERT_TRUE(refused.readUntilClosed(reply));
		EXPECT_EQ(reply.hello_reply().error_text(), "too many connections from this address");
	}
	clock.advance(std::chrono::milliseconds(1000));
	ASSERT_TRUE(statsUntil([](const auto& s) { return s.inactivePlayers == 0; }));
	RawConnection back(service->port(), 0, "127.0.0.2");
	enterLobby(back);

	// Connections owing their hello: at two the address waits, a third makes its oldest go;
	// another address's waiting connection is not touched.
	RawConnection other(service->port(), 0, "127.0.0.5");
	RawConnection first(service->port(), 0, "127.0.0.4");
	RawConnection second(service->port(), 0, "127.0.0.4");
	ASSERT_TRUE(statsUntil([](const auto& s) { return s.pendingHellos == 3; }));
	EXPECT_EQ(stats().droppedConnections, 0u);
	RawConnection third(service->port(), 0, "127.0.0.4");
	ASSERT_TRUE(first.readUntilClosed(reply));
	EXPECT_EQ(reply.hello_reply().error_text(), "too many connections waiting for their hello");
	ASSERT_TRUE(statsUntil([](const auto& s) { return s.pendingHellos == 3; }));
	enterLobby(other);
	enterLobby(second);

	// A hello sent is no longer owed: an address whose connections said theirs may have as
	// many owing it again.
	const std::size_t open = stats().connections;
	for(int i = 0; i < 2; ++i)
	{
		RawConnection done(service->port(), 0, "127.0.0.6");
		enterLobby(done);
	}
	ASSERT_TRUE(statsUntil([&](const auto& s) { return s.connections == open; }));
	RawConnection owing(service->port(), 0, "127.0.0.6"), alsoOwing(service->port(), 0, "127.0.0.6");
	ASSERT_TRUE(statsUntil([&](const auto& s) { return s.connections == open + 2; }));
	enterLobby(owing);
	enterLobby(alsoOwing);
}

TEST_F(PhotonPeerShare, SilentConnectionsCloseWhileKeepAlivesKeepPlayers)
{
	TarnPhoton::RoomServiceConfig config;
	config.silenceDeadline = std::chrono::milliseconds(1000);
	restart(config);
	TarnPhoton::setKeepAliveInterval(std::chrono::milliseconds(400));

	// An idle player whose client keeps it alive, a connection that keeps sending frames,
	// one that stays silent.
	Peer a;
	ClientProbe::setClock(*a.client, clock.function());
	connect(a, "alice");
	createRoom(a, "plaza");
	RawConnection busy(service->port(), 0, "127.0.0.2");
	enterLobby(busy);
	RawConnection silent(service->port(), 0, "127.0.0.3");
	enterLobby(silent);
	tarnroom::Envelope keepAlive;
	keepAlive.mutable_keep_alive();
	auto step = [&](int ms) {
		clock.advance(std::chrono::milliseconds(ms));
		busy.writeEnvelope(keepAlive);
		pumpUntil([] { return false; }, {&a}, 3);
	};
	step(400);
	step(400);
	clock.advance(std::chrono::milliseconds(199));
	EXPECT_EQ(stats().connections, 3u);
	clock.advance(std::chrono::milliseconds(1));
	tarnroom::Envelope reply;
	ASSERT_TRUE(silent.readUntilClosed(reply));
	ASSERT_TRUE(reply.has_server_error());
	EXPECT_EQ(reply.server_error().error_text(), "silent past the deadline; closing");

	for(int i = 0; i < 6; ++i)
		step(400);
	EXPECT_EQ(stats().connections, 2u);
	EXPECT_EQ(a.client->getState(), LB::PeerStates::Joined);
	EXPECT_TRUE(a.listener.connectionErrors.empty());
	TarnPhoton::setKeepAliveInterval(std::chrono::milliseconds(TarnPhoton::Limits::kDefaultKeepAliveIntervalMs));
}

TEST_F(PhotonPeerShare, ARoomHoldsItsBytesWithInactivePlayersAndMergedChanges)
{
	TarnPhoton::RoomServiceConfig config;
	config.maxRoomBytes = 2048;
	restart(config);

	Peer a, b, c, d;
	connect(a, "alice");
	for(auto [peer, name] : {std::pair{&b, "bob"}, {&c, "cat"}, {&d, "dan"}})
		connect(*peer, name);
	createRoom(a, "plaza");
	const std::size_t held = stats().roomBytes;
	// What is left for a player of a three-byte name, beside the fixed cost of a player.
	const std::size_t room = config.maxRoomBytes - held - 64 - 3;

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
	EXPECT_EQ(a.listener.propertyChanges.size(), 2u);
	EXPECT_EQ(stats().roomBytes, config.maxRoomBytes);

	// A new room holds its properties and its creator: "raw" takes three bytes too.
	RawConnection raw(service->port(), 0, "127.0.0.2");
	enterLobby(raw);
	const std::size_t creator = 64 + 3;
	EXPECT_EQ(roomRequest(raw, createRequest("over", encoded(tableOfSize(config.maxRoomBytes - creator + 1)))),
		LB::ErrorCode::OPERATION_INVALID);
	EXPECT_EQ(roomRequest(raw, createRequest("full", encoded(tableOfSize(config.maxRoomBytes - creator)))), LB::ErrorCode::OK);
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
	for(const std::size_t bytes : {TarnPhoton::Limits::kMaxPlayerPropertiesBytes, TarnPhoton::Limits::kMaxPlayerPropertiesBytes + 1})
	{
		tarnroom::Envelope e;
		e.mutable_set_player_properties()->set_changes(encoded(tableOfSize(bytes, true)));
		raw.writeEnvelope(e);
	}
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
	for(int i = 0; i < 4 && mergedSize(chars) != kCap; ++i)
		chars += kCap - mergedSize(chars);
	ASSERT_EQ(mergedSize(chars), kCap);
	for(const EG::Hashtable& t : {first, change("b", chars), change("b", chars + 1)})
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
	const std::size_t eventBytes = [] {
		std::string out;
		EXPECT_TRUE(Codec::encode(EG::toObject(gameEvent(std::vector<nByte>(100, 1))), out));
		return out.size();
	}();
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
	for(const auto& c : cases)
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
		for(int i = 0; i < kSent; ++i)
			ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(std::vector<nByte>(100, static_cast<nByte>(i))), 112));
		ASSERT_TRUE(pumpUntil([&] { return a.listener.serverErrors.size() == static_cast<std::size_t>(kSent - c.delivered); },
			{&a, &b})) << c.what;
		EXPECT_EQ(a.listener.serverErrors.back(), LB::ErrorCode::OPERATION_DENIED) << c.what;
		// A second later the allowance is back.
		clock.advance(std::chrono::seconds(1));
		ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(std::vector<nByte>(100, 99)), 112));
		ASSERT_TRUE(pumpUntil([&] { return b.listener.customs.size() == static_cast<std::size_t>(c.delivered) + 1; }, {&a, &b}))
			<< c.what;
		for(int i = 0; i < c.delivered; ++i)
			EXPECT_EQ(gameEventBytes(b.listener.customs[i].content)[0], i) << c.what;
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
	for(int i = 0; i < 3; ++i)
		ASSERT_TRUE(a.client->getLocalPlayer().addCustomProperty("n", std::to_string(i).c_str()));
	ASSERT_TRUE(pumpUntil([&] { return !a.listener.serverErrors.empty(); }, {&a, &b}));
	EXPECT_EQ(a.listener.serverErrors.back(), LB::ErrorCode::OPERATION_DENIED);
	pumpUntil([] { return false; }, {&a, &b}, 5);
	EXPECT_EQ(b.listener.propertyChanges.size(), 2u);
}

// Frames that wait together on two connections are served by turns: a share of frames (16)
// or of work at a time, and a connection whose frame cost many shares sits out as many turns.
TEST_F(PhotonPeerShare, ConnectionsWaitingTogetherAreServedByTurns)
{
	// The service thread parks in its clock while both batches land, so that they wait together.
	struct Gate
	{
		std::atomic<bool> hold{false}, parked{false};
	};
	const auto gate = std::make_shared<Gate>();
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
	for(const auto& c : cases)
	{
		TarnPhoton::RoomServiceConfig config;
		config.turnWorkBytes = c.turnWork;
		if(c.aFirstBytes)
			config.eventBytesPerSecond = 1000;
		service->stop();
		config.clock = [gate, now = clock.function()] {
			if(gate->hold)
			{
				gate->parked = true;
				while(gate->hold)
					std::this_thread::yield();
				gate->parked = false;
			}
			return now();
		};
		service = std::make_unique<TarnPhoton::RoomService>(std::move(config));
		ASSERT_TRUE(service->start());

		RawConnection a(service->port(), 0, "127.0.0.2"), b(service->port(), 0, "127.0.0.3"),
			watcher(service->port(), 0, "127.0.0.4");
		for(RawConnection* raw : {&a, &b, &watcher})
			enterLobby(*raw);
		ASSERT_EQ(roomRequest(a, createRequest("turns")), LB::ErrorCode::OK);
		ASSERT_EQ(roomRequest(b, joinRequest("turns")), LB::ErrorCode::OK);
		ASSERT_EQ(roomRequest(watcher, joinRequest("turns")), LB::ErrorCode::OK);

		// Events coded by their sender: a's for b and the watcher (player 3), b's for the watcher.
		auto batch = [](int code, int count, std::size_t bytes, std::size_t firstBytes = 0) {
			std::string frames;
			for(int i = 0; i < count; ++i)
			{
				const std::size_t size = i == 0 && firstBytes ? firstBytes : bytes;
				tarnroom::Envelope e;
				auto* r = e.mutable_raise_event();
				r->set_code(code);
				r->set_reliable(true);
				std::string content;
				EXPECT_TRUE(Codec::encode(EG::toObject(gameEvent(std::vector<nByte>(size, static_cast<nByte>(i)))), content));
				r->set_content(content);
				if(code == 1)
					r->add_target_players(2);
				r->add_target_players(3);
				EXPECT_TRUE(TarnPhoton::Framing::appendFrame(e, TarnPhoton::Limits::kMaxClientFrameBytes, frames));
			}
			return frames;
		};
		const std::string fromA = batch(1, c.aEvents, c.aBytes, c.aFirstBytes), fromB = batch(2, c.bEvents, c.bBytes);
		gate->hold = true;
		for(int i = 0; i < 1000000 && !gate->parked; ++i)
			std::this_thread::yield();
		ASSERT_TRUE(gate->parked) << c.what;
		a.writeBytes(fromA);
		b.writeBytes(fromB);
		gate->hold = false;

		std::string order;
		for(std::size_t i = 0; i < c.order.size(); ++i)
		{
			const tarnroom::Envelope e = next(watcher);
			ASSERT_TRUE(e.has_custom_event()) << c.what;
			order += e.custom_event().code() == 1 ? 'a' : 'b';
		}
		EXPECT_EQ(order, c.order) << c.what;
	}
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
	const std::size_t request = [&] {
		tarnroom::Envelope e;
		e.mutable_join_random_room()->set_expected_room_properties(encoded(wanted));
		e.mutable_join_random_room()->set_player_properties(encoded(EG::Hashtable()));
		return e.ByteSizeLong();
	}();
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
		{"allowance of one search and a request", plenty, 2 * request + search,
			{LB::ErrorCode::OK, LB::ErrorCode::OPERATION_DENIED}},
	};
	for(const auto& c : cases)
	{
		TarnPhoton::RoomServiceConfig config;
		config.maxMatchWorkBytes = c.bound;
		config.eventBytesPerSecond = c.allowance;
		restart(config);
		Peer p[3], seeker;
		for(int i = 0; i < 3; ++i)
		{
			connect(p[i], "p" + std::to_string(i));
			EG::Hashtable properties;
			properties.put("mode", i == 2 ? 2 : 1);
			properties.put("pad", pad.c_str());
			createRoom(p[i], "r" + std::to_string(i), gameRoomOptions().setCustomRoomProperties(properties));
		}
		connect(seeker, "seeker");
		for(std::size_t i = 0; i < c.codes.size(); ++i)
		{
			if(seeker.client->getIsInRoom())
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
		{"room properties past it", createRequest("b", encodedNumbered(kEntries + 1)), LB::ErrorCode::OPERATION_INVALID},
		{"player properties at the cap", createRequest("c", {}, encodedNumbered(kEntries)), LB::ErrorCode::OK},
		{"player properties past it", createRequest("d", {}, encodedNumbered(kEntries + 1)), LB::ErrorCode::OPERATION_INVALID},
	};
	for(const auto& c : cases)
	{
		ASSERT_EQ(roomRequest(raw, c.request), c.code) << c.what;
		if(c.code == LB::ErrorCode::OK)
		{
			raw.writeEnvelope(leave);
			ASSERT_TRUE(next(raw).has_leave_result()) << c.what;
		}
	}
	for(const auto& [entries, code] : {std::pair{kFilter, LB::ErrorCode::NO_MATCH_FOUND}, {kFilter + 1, LB::ErrorCode::OPERATION_INVALID}})
	{
		tarnroom::Envelope e;
		e.mutable_join_random_room()->set_expected_room_properties(encodedNumbered(entries, 1000));
		EXPECT_EQ(roomRequest(raw, e), code) << entries << " filter entries";
	}

	// Merged: 100 held, then changes of new keys up to the cap and one past it.
	ASSERT_EQ(roomRequest(raw, createRequest("merged", {}, encodedNumbered(100))), LB::ErrorCode::OK);
	for(const auto& [added, refused] : {std::pair{kEntries - 100, false}, {1, true}})
	{
		tarnroom::Envelope e;
		e.mutable_set_player_properties()->set_changes(encodedNumbered(added, refused ? 5000 : 1000));
		raw.writeEnvelope(e);
		if(refused)
		{
			const tarnroom::Envelope reply = next(raw);
			ASSERT_TRUE(reply.has_server_error());
			EXPECT_EQ(reply.server_error().error_text(), "player properties too large");
		}
	}
	// The accepted change was taken without an answer: the next request is the refused one's.
	EXPECT_EQ(stats().malformedFrames, 4u);
}
} // namespace
