// The service's rules under hostile input: deadlines, caps, the output budget. Each case runs
// against the real service on loopback, and every case also shows that a well-behaved client
// is still served.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PhotonTestSupport.h"
#include "RawConnection.h"
#include "ValueCodec.h"

namespace
{
using namespace PhotonTest;
using TarnPhoton::ClientProbe;
namespace Codec = TarnPhoton::Codec;

// Deadlines are exercised by advancing the fixture's clock, not by sleeping, so a case can stop
// one millisecond short of a limit and then step onto it.
class PhotonServiceRules : public ServiceTest
{
protected:
	// The running service is stopped before another starts with the new settings. The cases call
	// this before opening any connection and read service->port() afterwards.
	void restart(TarnPhoton::RoomServiceConfig config)
	{
		service->stop();
		startService(std::move(config));
	}

	// Waits (bounded) until the service's own view holds.
	bool statsUntil(const std::function<bool(const TarnPhoton::RoomServiceStats&)>& done)
	{
		// The bound counts polls, not time. The test clock is not moved here, so waiting for a
		// state cannot itself bring a deadline nearer.
		for(int i = 0; i < 5000; ++i)
		{
			if(done(stats()))
				return true;
			std::this_thread::yield();
		}
		return false;
	}
};

TEST_F(PhotonServiceRules, IdleConnectionsNeitherKeepPlayersOutNorStay)
{
	// The service-wide caps: one address may hold them all here, and more hellos waiting than
	// the service, so that the service's cap is what refuses.
	TarnPhoton::RoomServiceConfig config;
	config.maxConnectionsPerAddress = 512;
	config.maxPendingHellosPerAddress = 64;
	restart(config);

	// As many idle connections as the service takes players, two with half a frame.
	std::vector<std::unique_ptr<RawConnection>> idle;
	for(int i = 0; i < 256; ++i)
	{
		idle.push_back(std::make_unique<RawConnection>(service->port()));
		if(i >= 254)
			idle.back()->writeBytes(RawConnection::header(100) + "half");
	}
	ASSERT_TRUE(statsUntil([](const auto& s) { return s.pendingHellos == 32 && s.partialFrames == 2; }));

	// A newcomer still gets in: the oldest idle connection makes room for it.
	Peer a;
	connect(a, "alice");
	createRoom(a, "plaza");
	tarnroom::Envelope reply;
	ASSERT_TRUE(idle.front()->readUntilClosed(reply));
	ASSERT_TRUE(reply.has_hello_reply());
	EXPECT_EQ(reply.hello_reply().error_code(), LB::ErrorCode::MAX_CCU_REACHED);

	// Past the hello deadline none of them is left, and each was told why.
	clock.advance(std::chrono::milliseconds(5000));
	ASSERT_TRUE(statsUntil([](const auto& s) { return s.connections == 1 && s.pendingHellos == 0; }));
	ASSERT_TRUE(idle[253]->readUntilClosed(reply));
	ASSERT_TRUE(reply.has_hello_reply());
	EXPECT_EQ(reply.hello_reply().error_code(), LB::ErrorCode::OPERATION_INVALID);
	EXPECT_EQ(reply.hello_reply().error_text(), "no hello within the deadline");
	ASSERT_TRUE(idle.back()->readUntilClosed(reply));
	EXPECT_EQ(reply.hello_reply().error_text(), "frame incomplete past the deadline");

	// The player stays, and a frame begun by a player must end within its deadline too.
	ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent({1}), 112));
	RawConnection slow(service->port());
	enterLobby(slow);
	slow.writeBytes(RawConnection::header(100) + "half");
	ASSERT_TRUE(statsUntil([](const auto& s) { return s.connections == 2 && s.partialFrames == 1; }));
	clock.advance(std::chrono::milliseconds(4999));
	EXPECT_EQ(stats().connections, 2u);
	clock.advance(std::chrono::milliseconds(1));
	ASSERT_TRUE(slow.readUntilClosed(reply));
	ASSERT_TRUE(reply.has_server_error());
	EXPECT_EQ(stats().connections, 1u);
	EXPECT_EQ(a.client->getState(), LB::PeerStates::Joined);
}

TEST_F(PhotonServiceRules, ABusyClientFinishingFramesOutlivesTheFrameDeadline)
{
	// A client that streams: each write ends one frame and begins the next, so a frame is
	// always on its way, but every one of them ends within a second of its start.
	RawConnection busy(service->port());
	enterLobby(busy);
	tarnroom::Envelope create;
	create.mutable_create_room()->set_name("stream");
	create.mutable_create_room()->mutable_settings()->set_is_open(true);
	busy.writeEnvelope(create);
	tarnroom::Envelope got;
	ASSERT_EQ(busy.read(got), RawConnection::Got::Frame);
	ASSERT_TRUE(got.has_room_result());
	ASSERT_EQ(busy.read(got), RawConnection::Got::Frame);
	ASSERT_TRUE(got.has_join_event());

	// Events to everyone, the sender included, so that each answer shows its frame was read.
	auto eventFrame = [](int i) {
		tarnroom::Envelope e;
		auto* r = e.mutable_raise_event();
		r->set_code(1);
		r->set_reliable(true);
		r->set_receiver_group(LB::ReceiverGroup::ALL);
		std::string content;
		EXPECT_TRUE(Codec::encode(EG::toObject(gameEvent({static_cast<nByte>(i)})), content));
		r->set_content(content);
		std::string frame;
		EXPECT_TRUE(TarnPhoton::Framing::appendFrame(e, TarnPhoton::Limits::kMaxClientFrameBytes, frame));
		return frame;
	};
	std::string begun = eventFrame(0);
	busy.writeBytes(begun.substr(0, TarnPhoton::Limits::kFrameHeaderBytes));
	for(int i = 1; i <= 10; ++i)
	{
		clock.advance(std::chrono::milliseconds(1000));
		const std::string next = eventFrame(i);
		busy.writeBytes(begun.substr(TarnPhoton::Limits::kFrameHeaderBytes) + next.substr(0, TarnPhoton::Limits::kFrameHeaderBytes));
		begun = next;
		ASSERT_EQ(busy.read(got), RawConnection::Got::Frame) << "second " << i;
		ASSERT_TRUE(got.has_custom_event()) << "second " << i << ": " << got.ShortDebugString();
		EG::Object content;
		ASSERT_TRUE(Codec::decode(got.custom_event().content(), content));
		EXPECT_EQ(gameEventBytes(content), std::vector<nByte>{static_cast<nByte>(i - 1)});
	}
	EXPECT_EQ(stats().droppedConnections, 0u);
	EXPECT_EQ(stats().partialFrames, 1u);
}

TEST_F(PhotonServiceRules, AnAnswerNotTakenIsCutOffAtTheFrameDeadline)
{
	// A player that stopped reading, with output piled up behind a small window.
	Peer a;
	connect(a, "alice");
	createRoom(a, "plaza");
	RawConnection slow(service->port(), 4096, "127.0.0.2");
	enterLobby(slow);
	tarnroom::Envelope e;
	e.mutable_join_room()->set_name("plaza");
	slow.writeEnvelope(e);
	ASSERT_TRUE(pumpUntil([&] { return a.listener.joins.size() == 2; }, {&a}));
	tarnroom::Envelope keepAlive;
	keepAlive.mutable_keep_alive();
	for(int second = 0; second < 15 && stats().queuedOutputBytes < 256 * 1024; ++second)
	{
		clock.advance(std::chrono::seconds(1));
		slow.writeEnvelope(keepAlive);
		for(int i = 0; i < 8; ++i)
			ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(std::vector<nByte>(30000, 7)), 1));
		pumpUntil([] { return false; }, {&a}, 20);
	}
	ASSERT_GE(stats().queuedOutputBytes, 256u * 1024u);

	// Its bad frame is answered behind all that, and the answer waits at most the deadline.
	slow.writeBytes(RawConnection::header(2) + "\xff\xff");
	ASSERT_TRUE(statsUntil([](const auto& s) { return s.droppedConnections == 1; }));
	clock.advance(std::chrono::milliseconds(4999));
	EXPECT_EQ(stats().connections, 2u);
	clock.advance(std::chrono::milliseconds(1));
	ASSERT_TRUE(statsUntil([](const auto& s) { return s.connections == 1; }));
	EXPECT_EQ(a.client->getState(), LB::PeerStates::Joined);
}

TEST_F(PhotonServiceRules, HelloDeadlineIsASetting)
{
	TarnPhoton::RoomServiceConfig config;
	std::string error;
	ASSERT_TRUE(TarnPhoton::parseRoomServiceArguments({"--hello-deadline-ms", "250"}, config, error)) << error;
	EXPECT_EQ(config.helloDeadline, std::chrono::milliseconds(250));
	// Zero is refused as a deadline. The same config object is used for the restart, so the case
	// also relies on the failed parse leaving the 250 ms in place.
	EXPECT_FALSE(TarnPhoton::parseRoomServiceArguments({"--hello-deadline-ms", "0"}, config, error));
	restart(config);

	RawConnection raw(service->port());
	// The deadline runs from when the service takes the connection, so the clock must wait until
	// the connection is counted.
	ASSERT_TRUE(statsUntil([](const auto& s) { return s.pendingHellos == 1; }));
	clock.advance(std::chrono::milliseconds(249));
	EXPECT_EQ(stats().pendingHellos, 1u);
	clock.advance(std::chrono::milliseconds(1));
	tarnroom::Envelope reply;
	ASSERT_TRUE(raw.readUntilClosed(reply));
	EXPECT_TRUE(reply.has_hello_reply());
}

TEST_F(PhotonServiceRules, RefusedHelloIsAnswered)
{
	// The bytes FF and FE never occur in UTF-8. ED A0 80 follows the three-byte pattern but spells
	// U+D800, a surrogate, which UTF-8 forbids. The last name is plain ASCII, so its length in
	// bytes is exactly one over the limit.
	const struct
	{
		const char* what;
		tarnroom::Envelope hello;
		int code;
	} cases[] = {
		{"user name not UTF-8", helloEnvelope("bad\xff\xfe"), LB::ErrorCode::OPERATION_INVALID},
		{"user name a lone surrogate", helloEnvelope("\xed\xa0\x80"), LB::ErrorCode::OPERATION_INVALID},
		{"user name too long", helloEnvelope(std::string(TarnPhoton::Limits::kMaxNameBytes + 1, 'n')),
			LB::ErrorCode::OPERATION_INVALID},
	};
	for(const auto& c : cases)
	{
		// A refusal closes the connection, so each case needs one of its own.
		RawConnection raw(service->port());
		raw.writeEnvelope(c.hello);
		tarnroom::Envelope reply;
		ASSERT_TRUE(raw.readUntilClosed(reply)) << c.what;
		ASSERT_TRUE(reply.has_hello_reply()) << c.what;
		EXPECT_EQ(reply.hello_reply().error_code(), c.code) << c.what;
	}

	// Our client never sends such a name: it refuses to connect with one.
	Peer a;
	EXPECT_FALSE(a.connect("bad\xff\xfe", service->address()));
	EXPECT_EQ(a.client->getState(), LB::PeerStates::Uninitialized);
	Peer b;
	// A valid name outside ASCII must still pass, so the check cannot simply turn away high bytes.
	// This one takes 13 bytes in UTF-8.
	connect(b, "한글 이름");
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
	EXPECT_EQ(stats().rooms, 0u);

	// Rooms that outlive their creator's stay count against its address.
	const auto lingering = LB::RoomOptions().setEmptyRoomTtl(5 * 60 * 1000);
	for(int i = 0; i < 8; ++i)
	{
		const std::size_t before = a.listener.leaveRoomCodes.size();
		ASSERT_TRUE(a.client->opCreateRoom(EG::JString("kept-" + std::to_string(i)), lingering));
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
	EXPECT_EQ(stats().rooms, 9u);

	// Above five minutes a lifetime is cut to five minutes, as the room reports it.
	auto until = [&](auto has) {
		for(int i = 0; i < 10; ++i)
			if(other.read(reply) != RawConnection::Got::Frame || has(reply))
				return;
	};
	for(const auto& [asked, kept] : {std::pair{300000, 300000}, {300001, 300000}})
	{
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
	// The codec encodes this table without complaint further down, so the refusals here come from
	// caps on the number of entries and not from a failed encoding.
	for(int i = 0; i < 1024; ++i)
		huge.put(i, i);
	{
		// The recorded call shows that the filter was never sent, which the false return alone
		// would not prove. The inner scope ends the probe's life before the later joins.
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
	// Writing the envelope by hand goes round the client's own check, so the service has to
	// enforce the cap itself.
	e.mutable_join_random_room()->set_expected_room_properties(filter);
	raw.writeEnvelope(e);
	tarnroom::Envelope reply;
	ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame);
	ASSERT_TRUE(reply.has_room_result());
	EXPECT_EQ(reply.room_result().error_code(), LB::ErrorCode::OPERATION_INVALID);

	// The room holds map "plaza" and mode 1. A filter matches only when the room has each of its
	// entries with an equal value, but the room may hold more: {mode 1} matches although map is
	// not mentioned. The matching case must stay last, because it puts bob in the room.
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
	for(const auto& c : cases)
	{
		EG::Hashtable wanted;
		// The table's values are ints, so the 0 given for "map" is only a placeholder and the real
		// string is put in here. In the first case map therefore matches and mode alone decides.
		for(const auto& [k, v] : c.filter)
			if(k == "map")
				wanted.put("map", "plaza");
			else
				wanted.put(k, v);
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
	// Starting at 100000 keeps the suffix at six digits up to 101023, so the keys all have 39
	// characters and share at least the first 35.
	for(int i = 0; i < 1024; ++i)
		table.put(prefix + std::to_string(100000 + i), i);
	for(int i = 0; i < 5; ++i)
		ASSERT_TRUE(a.client->opRaiseEvent(true, table, 7));
	ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent({42}), 112));
	// Five tables and the small event make six. The small one, coming last, shows that the large
	// tables neither stalled the stream nor changed its order.
	ASSERT_TRUE(pumpUntil([&] { return b.listener.customs.size() == 6; }, {&a, &b}));
	for(int i = 0; i < 5; ++i)
		EXPECT_EQ(EG::ValueObject<EG::Hashtable>(b.listener.customs[i].content).getDataCopy(), table);
	EXPECT_EQ(gameEventBytes(b.listener.customs[5].content), std::vector<nByte>{42});
}

TEST_F(PhotonServiceRules, ClientsThatNeverReadAreDroppedWithinTheBudget)
{
	TarnPhoton::RoomServiceConfig config;
	// Per client: the smallest share, one largest frame.
	config.maxQueuedBytesPerClient = 0;
	config.outputBudgetBytes = 8 * 1024 * 1024;
	// The sender floods on purpose: no rate of its own stops it before the budget does.
	config.eventsPerSecond = 1 << 20;
	config.eventBytesPerSecond = std::size_t{1} << 40;
	restart(config);

	Peer sender, reader;
	connect(sender, "sender");
	connect(reader, "reader");
	createRoom(sender, "plaza");
	joinRoom(reader, "plaza", {&sender});
	constexpr int kSilent = 10;
	std::vector<std::unique_ptr<RawConnection>> silent;
	for(int i = 0; i < kSilent; ++i)
	{
		silent.push_back(std::make_unique<RawConnection>(service->port(), 4096));
		enterLobby(*silent.back());
		tarnroom::Envelope e;
		e.mutable_join_room()->set_name("plaza");
		silent.back()->writeEnvelope(e);
	}
	ASSERT_TRUE(pumpUntil([&] { return sender.listener.joins.size() == 2 + kSilent; }, {&sender, &reader}));

	const std::vector<nByte> big(32000, 7);
	int sent = 0;
	for(int i = 0; i < 3000 && stats().droppedConnections < kSilent; ++i)
	{
		std::vector<nByte> payload = big;
		payload[0] = static_cast<nByte>(sent);
		if(sender.client->opRaiseEvent(true, gameEvent(payload), 112))
			++sent;
		pumpUntil([] { return false; }, {&sender, &reader}, 1);
	}
	const auto s = stats();
	EXPECT_EQ(s.droppedConnections, static_cast<std::size_t>(kSilent));
	EXPECT_LE(s.peakQueuedOutputBytes, config.outputBudgetBytes);

	// The reader got every event, in order; the silent ones left the room.
	ASSERT_TRUE(pumpUntil([&] { return static_cast<int>(reader.listener.customs.size()) == sent; }, {&sender, &reader}));
	for(int i = 0; i < sent; ++i)
		ASSERT_EQ(gameEventBytes(reader.listener.customs[i].content)[0], static_cast<nByte>(i));
	ASSERT_TRUE(pumpUntil([&] { return reader.listener.leaves.size() == kSilent; }, {&sender, &reader}));
	EXPECT_TRUE(statsUntil([](const auto& st) { return st.connections == 2 && st.queuedOutputBytes == 0; }));
}
} // namespace
