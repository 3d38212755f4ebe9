// The SDK client's bounds on what waits: received items until service(), requests until written.
// The service here is a bare socket the test drives, so it can send and withhold bytes at will.
#include <string>

#include <asio.hpp>
#include <gtest/gtest.h>

#include "Framing.h"
#include "PhotonTestSupport.h"
#include "RawConnection.h"
#include "TarnPhoton/Settings.h"
#include "ValueCodec.h"

namespace
{
using namespace PhotonTest;
using TarnPhoton::ClientProbe;
namespace Codec = TarnPhoton::Codec;

std::string eventFrame(std::size_t contentChars, std::uint32_t code = 1)
{
	std::string content;
	EXPECT_TRUE(Codec::encode(EG::ValueObject<EG::JString>(EG::JString(std::string(contentChars, 'x'))), content));
	tarnroom::Envelope e;
	auto* c = e.mutable_custom_event();
	c->set_sender(2);
	c->set_code(code);
	c->set_content(content);
	std::string frame;
	EXPECT_TRUE(TarnPhoton::Framing::appendFrame(e, TarnPhoton::Limits::kMaxServiceFrameBytes, frame));
	return frame;
}

class PhotonClientBounds : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const std::string address = "127.0.0.1:" + std::to_string(mAcceptor.local_endpoint().port());
		ASSERT_TRUE(mPeer.connect("bounded", address));
		mAcceptor.accept(mService);
		mService.non_blocking(true);
		ASSERT_TRUE(ClientProbe::waitForNetwork(client(), std::chrono::seconds(2)));
		tarnroom::Envelope hello;
		ASSERT_TRUE(readFrame(hello));
		ASSERT_TRUE(hello.has_hello());
		tarnroom::Envelope reply;
		reply.mutable_hello_reply()->add_regions("kr");
		writeEnvelope(reply);
		tarnroom::Envelope region;
		ASSERT_TRUE(readFrame(region));
		ASSERT_TRUE(region.has_select_region());
		reply.mutable_connect_result()->set_region("kr");
		writeEnvelope(reply);
		ASSERT_TRUE(pumpUntil([&] { return !mPeer.listener.connectCodes.empty(); }, {&mPeer}));
		ASSERT_EQ(mPeer.listener.connectCodes, std::vector<int>{0});
		// The room is the probe's: this service only carries events.
		if(mEnterRoom)
		{
			ClientProbe::enterRoom(client(), "bounded", 1);
			ClientProbe::putPlayer(client(), 2, "sender", {});
		}
		client().service();
	}

	LB::Client& client() { return *mPeer.client; }
	void writeEnvelope(const tarnroom::Envelope& e)
	{
		std::string frame;
		ASSERT_TRUE(TarnPhoton::Framing::appendFrame(e, TarnPhoton::Limits::kMaxServiceFrameBytes, frame));
		writeWhileClientReads(frame, true);
	}
	std::size_t delivered() const { return mPeer.listener.customs.size() + mPeer.listener.warnings.size(); }

	// Writes all of bytes while the client reads, delivering only when told to.
	void writeWhileClientReads(std::string bytes, bool deliver = false)
	{
		for(int i = 0; i < 100000 && !bytes.empty(); ++i)
		{
			asio::error_code ec;
			const std::size_t n = mService.write_some(asio::buffer(bytes), ec);
			ASSERT_TRUE(!ec || ec == asio::error::would_block) << ec.message();
			bytes.erase(0, n);
			if(bytes.empty())
				break;
			ClientProbe::waitForNetwork(client(), std::chrono::milliseconds(2));
			if(deliver)
				client().service();
		}
		ASSERT_TRUE(bytes.empty());
	}

	// Lets the client read until it stops asking for bytes (a paused client has no work left).
	void readUntilPaused()
	{
		for(int i = 0; i < 100000; ++i)
			if(!ClientProbe::waitForNetwork(client(), std::chrono::milliseconds(200)))
				return;
	}

	// The next frame the client wrote, servicing it meanwhile.
	bool readFrame(tarnroom::Envelope& out, std::size_t* frameBytes = nullptr)
	{
		for(int i = 0; i < 2000; ++i)
		{
			std::string frame;
			const std::size_t before = mReader.buffered();
			if(mReader.next(frame) == TarnPhoton::Framing::FrameReader::Result::Frame)
			{
				if(frameBytes)
					*frameBytes = before - mReader.buffered();
				return out.ParseFromString(frame);
			}
			asio::error_code ec;
			const std::size_t n = mService.read_some(asio::buffer(mBuffer), ec);
			if(ec && ec != asio::error::would_block)
				return false;
			mReader.feed(mBuffer.data(), n);
			if(n == 0)
			{
				ClientProbe::waitForNetwork(client(), std::chrono::milliseconds(2));
				client().service();
			}
		}
		return false;
	}

	void serviceUntilDelivered(std::size_t count)
	{
		ASSERT_TRUE(pumpUntil([&] { return delivered() >= count; }, {&mPeer}, 20000)) << delivered() << " of " << count;
	}

	void expectStillInTheRoom()
	{
		EXPECT_TRUE(mPeer.listener.connectionErrors.empty());
		EXPECT_EQ(mPeer.listener.disconnects, 0);
		EXPECT_TRUE(client().getIsInRoom());
	}

	asio::io_context mIo;
	asio::ip::tcp::acceptor mAcceptor{mIo, {asio::ip::make_address("127.0.0.1"), 0}};
	asio::ip::tcp::socket mService{mIo};
	TarnPhoton::Framing::FrameReader mReader{TarnPhoton::Limits::kMaxClientFrameBytes};
	std::array<char, 64 * 1024> mBuffer{};
	Peer mPeer;
	bool mEnterRoom = true;
};

// The same service, the client left in its lobby.
class PhotonClientInLobby : public PhotonClientBounds
{
protected:
	PhotonClientInLobby() { mEnterRoom = false; }
};

// A table of Entries small entries, and one more whose text makes it encode to exactly Bytes
// (when Bytes is not 0).
EG::Hashtable tableOf(int entries, std::size_t bytes = 0)
{
	EG::Hashtable table;
	for(int i = 0; i < entries; ++i)
		table.put(i, i);
	if(bytes == 0)
		return table;
	std::size_t chars = 0;
	for(int round = 0; round < 6; ++round)
	{
		EG::Hashtable padded = table;
		padded.put(EG::JString("pad"), EG::JString(std::string(chars, 'p')));
		std::string encoded;
		EXPECT_TRUE(Codec::encodeTable(padded, encoded));
		if(encoded.size() == bytes)
			return padded;
		chars += bytes - encoded.size();
	}
	ADD_FAILURE() << "no padding gives " << bytes << " bytes";
	return table;
}

std::size_t encodedSize(const EG::Hashtable& table)
{
	std::string encoded;
	EXPECT_TRUE(Codec::encodeTable(table, encoded));
	return encoded.size();
}

std::string repeated(const std::string& frame, std::size_t times)
{
	std::string out;
	out.reserve(frame.size() * times);
	for(std::size_t i = 0; i < times; ++i)
		out += frame;
	return out;
}

// Reading pauses once 4,096 items or 8 MiB of them wait: what arrives later stays in the
// socket until service() has delivered the backlog, and then it flows again.
TEST_F(PhotonClientBounds, ReadingPausesAtTheItemAndByteBoundsAndResumes)
{
	struct Case
	{
		const char* bound;
		std::size_t contentChars;
		std::size_t atBound;
	};
	// Each 512 KiB + 1 KiB item counts a little more than its text: sixteen reach 8 MiB, fifteen
	// do not. (An event's content may hold at most 768 KiB, so the items stay deliverable.)
	const Case cases[] = {{"items", 1, 4096}, {"bytes", 512 * 1024 + 1024, 16}};
	std::size_t before = 0;
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.bound);
		const std::string frame = eventFrame(c.contentChars);
		writeWhileClientReads(repeated(frame, c.atBound));
		readUntilPaused();
		// A paused client leaves even a few small items in the socket.
		writeWhileClientReads(repeated(eventFrame(1), 4));
		client().service();
		EXPECT_EQ(delivered() - before, c.atBound) << "the client read on past its bound";
		serviceUntilDelivered(before + c.atBound + 4);
		EXPECT_EQ(delivered() - before, c.atBound + 4);
		before = delivered();
	}
	EXPECT_TRUE(mPeer.listener.warnings.empty());
	expectStillInTheRoom();
}

// Served normally, the client moves many times its bounds through the connection.
TEST_F(PhotonClientBounds, AServedClientMovesManyTimesItsReceiveBounds)
{
	std::size_t expected = 0;
	for(int round = 0; round < 10; ++round)
	{
		writeWhileClientReads(repeated(eventFrame(1), 4096) + repeated(eventFrame(512 * 1024), 4), true);
		expected += 4100;
		serviceUntilDelivered(expected);
	}
	EXPECT_EQ(mPeer.listener.customs.size(), expected);
	expectStillInTheRoom();
}

// A frame of the service's largest size is read; one byte more ends the connection.
TEST_F(PhotonClientBounds, ServiceFramesUpToTheirCap)
{
	const std::size_t kCap = TarnPhoton::Limits::kMaxServiceFrameBytes;
	// An event's content is held to far less than a frame, so the frame is filled with a field
	// the client does not know (number 1000, length-delimited), which it skips.
	const auto padded = [](std::size_t padChars) {
		std::string envelope = eventFrame(1).substr(TarnPhoton::Limits::kFrameHeaderBytes);
		envelope += "\xC2\x3E";
		for(std::size_t n = padChars; ; n >>= 7)
		{
			if(n < 0x80)
			{
				envelope += static_cast<char>(n);
				break;
			}
			envelope += static_cast<char>((n & 0x7F) | 0x80);
		}
		envelope.append(padChars, 'p');
		return RawConnection::header(envelope.size()) + envelope;
	};
	std::size_t chars = kCap - 64;
	std::string frame = padded(chars);
	for(int i = 0; i < 4 && frame.size() - TarnPhoton::Limits::kFrameHeaderBytes != kCap; ++i)
		frame = padded(chars += kCap - (frame.size() - TarnPhoton::Limits::kFrameHeaderBytes));
	ASSERT_EQ(frame.size() - TarnPhoton::Limits::kFrameHeaderBytes, TarnPhoton::Limits::kMaxServiceFrameBytes);
	writeWhileClientReads(frame);
	serviceUntilDelivered(1);
	ASSERT_EQ(mPeer.listener.customs.size(), 1u);
	expectStillInTheRoom();

	writeWhileClientReads(RawConnection::header(TarnPhoton::Limits::kMaxServiceFrameBytes + 1));
	ASSERT_TRUE(pumpUntil([&] { return mPeer.listener.disconnects > 0; }, {&mPeer}));
	EXPECT_EQ(mPeer.listener.connectionErrors, std::vector<int>{LB::StatusCode::INTERNAL_RECEIVE_EXCEPTION});
}

// Event codes are one byte: 255 is delivered, a code past it from the service is dropped and
// the connection stays.
TEST_F(PhotonClientBounds, EventCodesPastOneByteAreDropped)
{
	writeWhileClientReads(eventFrame(1, 256) + eventFrame(1, 255) + eventFrame(1, 511));
	serviceUntilDelivered(1);
	for(int i = 0; i < 5; ++i)
		client().service();
	ASSERT_EQ(mPeer.listener.customs.size(), 1u);
	EXPECT_EQ(mPeer.listener.customs[0].code, 255);
	EXPECT_TRUE(mPeer.listener.warnings.empty());
	expectStillInTheRoom();
}

// Requests wait for the socket up to 1 MiB of frames: exactly 1 MiB is taken, one byte more
// is refused; once written the room is there again, and a served client sends many times it.
TEST_F(PhotonClientBounds, RequestsWaitUpToTheSendCap)
{
	const std::size_t kFrame = 32 * 1024;
	auto raise = [&](std::size_t chars) {
		return client().opRaiseEvent(true, EG::JString(std::string(chars, 'y')), 1);
	};
	// The frame of a text event grows byte for byte with its text; find the text for kFrame.
	ASSERT_TRUE(raise(30000));
	tarnroom::Envelope e;
	std::size_t probeBytes = 0;
	ASSERT_TRUE(readFrame(e, &probeBytes));
	ASSERT_TRUE(e.has_raise_event());
	client().service();
	const std::size_t chars = 30000 + kFrame - probeBytes;
	ASSERT_TRUE(raise(chars));
	std::size_t frameBytes = 0;
	ASSERT_TRUE(readFrame(e, &frameBytes));
	ASSERT_EQ(frameBytes, kFrame);
	client().service();

	// Nothing is written back between these calls, so every frame still counts.
	const std::size_t fit = TarnPhoton::Limits::kMaxClientPendingBytes / kFrame;
	for(std::size_t i = 0; i + 1 < fit; ++i)
		ASSERT_TRUE(raise(chars)) << i;
	EXPECT_FALSE(raise(chars + 1)) << "one byte past the cap was taken";
	EXPECT_TRUE(raise(chars)) << "exactly the cap was refused";
	EXPECT_FALSE(raise(1));
	for(std::size_t i = 0; i < fit; ++i)
		ASSERT_TRUE(readFrame(e)) << i;

	for(int i = 0; i < 320; ++i)
	{
		ASSERT_TRUE(raise(chars)) << i;
		client().service();
		ASSERT_TRUE(readFrame(e)) << i;
	}
	expectStillInTheRoom();
}

// What a lost connection left unsent does not count against the next one, which takes as many
// requests again.
TEST_F(PhotonClientBounds, RequestsALostConnectionLeftUnsentDoNotCountOnTheNext)
{
	// Nothing is written back between these calls, so the queue fills.
	auto fill = [&] {
		int queued = 0;
		while(queued < 100 && client().opRaiseEvent(true, EG::JString(std::string(30000, 'z')), 1))
			++queued;
		return queued;
	};
	const int queued = fill();
	ASSERT_LT(queued, 100);
	mService.close();
	ASSERT_TRUE(pumpUntil([&] { return mPeer.listener.disconnects > 0; }, {&mPeer}));

	ASSERT_TRUE(mPeer.connect("again", "127.0.0.1:" + std::to_string(mAcceptor.local_endpoint().port())));
	mAcceptor.accept(mService);
	mService.non_blocking(true);
	mReader = TarnPhoton::Framing::FrameReader(TarnPhoton::Limits::kMaxClientFrameBytes);
	tarnroom::Envelope e;
	ASSERT_TRUE(readFrame(e));
	ASSERT_TRUE(e.has_hello());
	tarnroom::Envelope reply;
	reply.mutable_hello_reply()->add_regions("kr");
	writeEnvelope(reply);
	ASSERT_TRUE(readFrame(e));
	ASSERT_TRUE(e.has_select_region());
	reply.mutable_connect_result()->set_region("kr");
	writeEnvelope(reply);
	ASSERT_TRUE(pumpUntil([&] { return mPeer.listener.connectCodes.size() == 2; }, {&mPeer}));
	ClientProbe::enterRoom(client(), "bounded", 1);
	client().service();
	EXPECT_EQ(fill(), queued);
}

// The local player's properties are bounded as merged, not only per change: two changes that
// fit alone pass 128 entries or 8 KiB together. Refused changes leave the properties as they were.
TEST_F(PhotonClientBounds, LocalPropertiesAreBoundedAsMerged)
{
	auto& local = client().getLocalPlayer();
	const EG::Hashtable half = tableOf(64);
	EG::Hashtable otherHalf;
	for(int i = 64; i < 128; ++i)
		otherHalf.put(i, i);
	ASSERT_TRUE(local.mergeCustomProperties(half));
	ASSERT_TRUE(local.mergeCustomProperties(otherHalf));
	EXPECT_EQ(local.getCustomProperties().getSize(), 128u);
	EG::Hashtable one;
	one.put(500, 500);
	EXPECT_FALSE(local.mergeCustomProperties(one)) << "129 entries merged";
	EXPECT_EQ(local.getCustomProperties().getSize(), 128u);

	// Exactly 8 KiB merged is taken, one byte more is not.
	EG::Hashtable none;
	for(int i = 0; i < 128; ++i)
		none.put(i, EG::Object());
	ASSERT_TRUE(local.mergeCustomProperties(none));
	ASSERT_EQ(local.getCustomProperties().getSize(), 0u);
	const EG::Hashtable exact = tableOf(1, TarnPhoton::Limits::kMaxPlayerPropertiesBytes);
	EG::Hashtable first;
	first.put(0, 0);
	ASSERT_TRUE(local.mergeCustomProperties(first));
	EG::Hashtable rest = exact;
	rest.remove(0);
	ASSERT_TRUE(local.mergeCustomProperties(rest)) << "exactly 8 KiB merged";
	EXPECT_EQ(encodedSize(local.getCustomProperties()), TarnPhoton::Limits::kMaxPlayerPropertiesBytes);
	EG::Hashtable more;
	more.put(EG::JString("pad"), EG::JString(EG::ValueObject<EG::JString>(*exact.getValue(EG::JString("pad"))).getDataCopy().str() + "p"));
	EXPECT_FALSE(local.mergeCustomProperties(more)) << "8 KiB and a byte merged";
	EXPECT_EQ(encodedSize(local.getCustomProperties()), TarnPhoton::Limits::kMaxPlayerPropertiesBytes);

	// A change is bounded on its own too: removing a key nobody holds stores nothing, but travels.
	for(const auto& [entries, taken] : {std::pair{static_cast<int>(TarnPhoton::Limits::kMaxPropertyEntries), true},
			{static_cast<int>(TarnPhoton::Limits::kMaxPropertyEntries) + 1, false}})
	{
		EG::Hashtable removals;
		for(int i = 0; i < entries; ++i)
			removals.put(1000 + i, EG::Object());
		EXPECT_EQ(local.mergeCustomProperties(removals), taken) << entries << " removals";
	}
	for(const auto& [bytes, taken] : {std::pair{TarnPhoton::Limits::kMaxPlayerPropertiesBytes, true},
			{TarnPhoton::Limits::kMaxPlayerPropertiesBytes + 1, false}})
	{
		EG::Hashtable removal;
		for(std::size_t chars = bytes; chars > 0 && (removal.getSize() == 0 || encodedSize(removal) > bytes); --chars)
		{
			removal = EG::Hashtable();
			removal.putObject(EG::toObject(EG::JString(std::string(chars, 'k'))), EG::Object());
		}
		ASSERT_EQ(encodedSize(removal), bytes);
		EXPECT_EQ(local.mergeCustomProperties(removal), taken) << "a removal of " << bytes << " bytes";
		EXPECT_EQ(encodedSize(local.getCustomProperties()), TarnPhoton::Limits::kMaxPlayerPropertiesBytes);
	}
}

// Event content of exactly 48 KiB is sent, one byte more is not.
TEST_F(PhotonClientBounds, EventContentUpToItsCap)
{
	const std::size_t kCap = TarnPhoton::Limits::kMaxEventContentBytes;
	auto contentOf = [](std::size_t chars) {
		std::string out;
		EXPECT_TRUE(Codec::encode(EG::ValueObject<EG::JString>(EG::JString(std::string(chars, 'e'))), out));
		return out.size();
	};
	std::size_t chars = kCap - 16;
	for(int i = 0; i < 4 && contentOf(chars) != kCap; ++i)
		chars += kCap - contentOf(chars);
	ASSERT_EQ(contentOf(chars), kCap);
	EXPECT_FALSE(client().opRaiseEvent(true, EG::JString(std::string(chars + 1, 'e')), 1));
	EXPECT_TRUE(client().opRaiseEvent(true, EG::JString(std::string(chars, 'e')), 1));
	tarnroom::Envelope e;
	ASSERT_TRUE(readFrame(e));
	ASSERT_TRUE(e.has_raise_event());
	EXPECT_EQ(e.raise_event().content().size(), kCap); // the first frame: the refused one never went

	// Codes past the custom range are the service's own: refused here, the last custom one sent.
	EXPECT_FALSE(client().opRaiseEvent(true, 1, LB::MAX_CUSTOM_EVENT_CODE + 1));
	EXPECT_TRUE(client().opRaiseEvent(true, 1, LB::MAX_CUSTOM_EVENT_CODE));
	ASSERT_TRUE(readFrame(e));
	EXPECT_EQ(e.raise_event().code(), LB::MAX_CUSTOM_EVENT_CODE);
}

// Room properties of a new room hold 128 entries and 8 KiB, a join-random filter 32 entries:
// one past each is refused before anything is sent, and the client can still ask.
TEST_F(PhotonClientInLobby, RoomTablesUpToTheirCaps)
{
	const std::size_t kBytes = TarnPhoton::Limits::kMaxRoomPropertiesBytes;
	struct Case
	{
		const char* what;
		bool random;
		EG::Hashtable table;
		bool sent;
	};
	const Case cases[] = {
		{"129 room properties", false, tableOf(129), false},
		{"room properties of 8 KiB and a byte", false, tableOf(1, kBytes + 1), false},
		{"33 filter entries", true, tableOf(33), false},
		{"a filter of 8 KiB and a byte", true, tableOf(1, kBytes + 1), false},
		{"128 room properties", false, tableOf(128), true},
		{"room properties of 8 KiB", false, tableOf(1, kBytes), true},
		{"32 filter entries", true, tableOf(32), true},
		{"a filter of 8 KiB", true, tableOf(1, kBytes), true},
	};
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		const bool taken = c.random ? client().opJoinRandomRoom(c.table)
									: client().opCreateRoom("capped", LB::RoomOptions().setCustomRoomProperties(c.table));
		EXPECT_EQ(taken, c.sent);
		if(!c.sent)
		{
			EXPECT_EQ(client().getState(), LB::PeerStates::JoinedLobby);
			continue;
		}
		tarnroom::Envelope e;
		ASSERT_TRUE(readFrame(e));
		EXPECT_EQ(c.random ? e.has_join_random_room() : e.has_create_room(), true);
		// The service refuses, and the client is back in its lobby for the next case.
		tarnroom::Envelope refused;
		refused.mutable_room_result()->set_error_code(LB::ErrorCode::GAME_FULL);
		writeEnvelope(refused);
		ASSERT_TRUE(pumpUntil([&] { return client().getState() == LB::PeerStates::JoinedLobby; }, {&mPeer}));
	}
}
// Names travel up to 128 bytes of UTF-8: a room name or a user name of exactly that is sent,
// one byte more (or bytes that are not UTF-8) is refused before anything goes out.
TEST_F(PhotonClientInLobby, NamesUpToTheirCap)
{
	const std::string longest(TarnPhoton::Limits::kMaxNameBytes, 'n');
	EXPECT_FALSE(client().opCreateRoom(EG::JString(longest + "n")));
	EXPECT_FALSE(client().opJoinRoom(EG::JString(longest + "n")));
	EXPECT_FALSE(client().opJoinRoom(EG::JString(std::string("\xC3", 1))));
	EXPECT_EQ(client().getState(), LB::PeerStates::JoinedLobby);
	ASSERT_TRUE(client().opJoinRoom(EG::JString(longest)));
	tarnroom::Envelope e;
	ASSERT_TRUE(readFrame(e));
	ASSERT_TRUE(e.has_join_room()); // the first frame: none of the refused went
	EXPECT_EQ(e.join_room().name(), longest);

	Peer other;
	EXPECT_FALSE(other.connect(longest + "n", "127.0.0.1:1"));
	EXPECT_TRUE(other.connect(longest, "127.0.0.1:1"));
}
} // namespace
