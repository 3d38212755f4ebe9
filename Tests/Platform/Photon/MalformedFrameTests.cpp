#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "PhotonTestSupport.h"
#include "RawConnection.h"
#include "ValueCodec.h"

namespace
{
using namespace PhotonTest;

// Log lines as the service's log thread hands them over.
struct CapturedLog
{
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<std::string> lines;

	std::function<void(const std::string&)> sink()
	{
		return [this](const std::string& line) {
			std::lock_guard lock(mutex);
			lines.push_back(line);
			changed.notify_all();
		};
	}
	std::vector<std::string> waitFor(std::size_t count)
	{
		// Returns a copy made under the lock. After five seconds it returns whatever has arrived,
		// so callers must still check the size.
		std::unique_lock lock(mutex);
		changed.wait_for(lock, std::chrono::seconds(5), [&] { return lines.size() >= count; });
		return lines;
	}
};

class PhotonMalformedFrames : public ServiceTest
{
};

TEST_F(PhotonMalformedFrames, UnreadableFrameIsAnsweredThenTheConnectionCloses)
{
	// Well formed and parseable, but its body is one that the service sends, not one it accepts.
	tarnroom::Envelope replyAsRequest;
	replyAsRequest.mutable_leave_result()->set_error_code(0);
	std::string replyBytes;
	ASSERT_TRUE(TarnPhoton::Framing::appendFrame(replyAsRequest, TarnPhoton::Limits::kMaxClientFrameBytes, replyBytes));
	const struct
	{
		const char* what;
		std::string bytes;
	} cases[] = {
		{"garbage", RawConnection::header(5) + "\xff\xff\xff\xff\xff"},
		{"empty frame", RawConnection::header(0)},
		{"envelope without a body", RawConnection::header(2) + std::string("\x08\x01", 2)},
		{"a reply sent as a request", replyBytes},
		{"oversized", RawConnection::header(0xFFFFFFFFu) + "abc"},
		{"just past the frame limit",
			RawConnection::header(static_cast<std::uint32_t>(TarnPhoton::Limits::kMaxClientFrameBytes + 1)) + "abc"},
	};
	for(const auto& c : cases)
	{
		RawConnection raw(service->port());
		raw.writeBytes(c.bytes);
		// Whatever follows is not read any more.
		raw.writeEnvelope(helloEnvelope());
		// No hello was accepted yet, so the refusal comes as a hello reply carrying an error code.
		tarnroom::Envelope reply;
		ASSERT_TRUE(raw.readUntilClosed(reply)) << c.what;
		ASSERT_TRUE(reply.has_hello_reply()) << c.what;
		EXPECT_EQ(reply.hello_reply().error_code(), LB::ErrorCode::OPERATION_INVALID) << c.what;
	}
	// Six cases give six malformed frames and six drops; the hello written after each bad frame
	// adds nothing.
	const auto s = stats();
	EXPECT_EQ(s.malformedFrames, std::size(cases));
	EXPECT_EQ(s.droppedConnections, std::size(cases));

	Peer a;
	connect(a, "alice");
	createRoom(a, "still-serving");
	EXPECT_EQ(a.listener.roomReturns.back().code, LB::ErrorCode::OK);
}

TEST_F(PhotonMalformedFrames, AFloodOfBadFramesCostsOneFrameAndOneLogLine)
{
	CapturedLog captured;
	TarnPhoton::RoomServiceConfig config;
	config.log = captured.sink();
	// The log sink is part of the configuration a service is built with, so the fixture's service
	// is replaced.
	service->stop();
	startService(config);

	RawConnection raw(service->port());
	enterLobby(raw);
	std::string flood;
	// Each frame is a four-byte header and one byte, so the flood is 1,000,000 bytes.
	for(int i = 0; i < 200000; ++i)
		flood += RawConnection::header(1) + "x";
	raw.writeBytes(flood);
	tarnroom::Envelope last;
	ASSERT_TRUE(raw.readUntilClosed(last));
	// Past the lobby the refusal is a server error instead of a hello reply.
	ASSERT_TRUE(last.has_server_error());
	EXPECT_EQ(last.server_error().error_code(), LB::ErrorCode::OPERATION_INVALID);

	const auto s = stats();
	EXPECT_EQ(s.malformedFrames, 1u);
	EXPECT_EQ(s.connections, 0u);
	const auto lines = captured.waitFor(1);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_NE(lines[0].find("ended: unreadable frame"), std::string::npos) << lines[0];
	EXPECT_EQ(s.logLines, 1u);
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
	raw.writeEnvelope(e);
	e.Clear();
	e.mutable_raise_event()->set_code(112);
	e.mutable_raise_event()->set_reliable(true);
	e.mutable_raise_event()->set_content("h\x7f");
	raw.writeEnvelope(e);

	tarnroom::Envelope reply;
	bool refused = false;
	for(int i = 0; i < 10 && !refused; ++i)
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
	auto contentOf = [](std::size_t bytes) {
		std::string out;
		for(std::size_t chars = bytes - 4; out.size() != bytes && chars < bytes; ++chars)
		{
			out.clear();
			EXPECT_TRUE(TarnPhoton::Codec::encode(EG::ValueObject<EG::JString>(EG::JString(std::string(chars, 'c'))), out));
		}
		EXPECT_EQ(out.size(), bytes);
		return out;
	};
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
	for(const auto& c : cases)
	{
		e.Clear();
		e.mutable_raise_event()->set_code(c.code);
		e.mutable_raise_event()->set_reliable(true);
		e.mutable_raise_event()->set_content(contentOf(c.bytes));
		for(int i = 0; i < c.targets; ++i)
			e.mutable_raise_event()->add_target_players(1);
		raw.writeEnvelope(e);
		if(c.refusal)
		{
			ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame) << c.code;
			ASSERT_TRUE(reply.has_server_error()) << c.code;
			EXPECT_EQ(reply.server_error().error_text(), c.refusal);
		}
		else
			relayed.push_back(c.code);
	}
	ASSERT_TRUE(pumpUntil([&] { return a.listener.customs.size() == relayed.size(); }, {&a}));
	for(std::size_t i = 0; i < relayed.size(); ++i)
		EXPECT_EQ(a.listener.customs[i].code, relayed[i]);
	pumpUntil([] { return false; }, {&a}, 5);
	EXPECT_EQ(a.listener.customs.size(), relayed.size());
	EXPECT_EQ(stats().connections, 2u);
}
} // namespace
