#include <gtest/gtest.h>

#include <string>

#include <asio.hpp>

#include "Framing.h"
#include "PhotonTestSupport.h"

namespace
{
using namespace PhotonTest;

// A bare TCP connection to the service, for frames no client would send.
class RawConnection
{
public:
	enum class Got
	{
		Frame,
		Closed,
		Timeout
	};

	explicit RawConnection(std::uint16_t port)
	{
		asio::error_code ec;
		mSocket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
		EXPECT_FALSE(ec) << ec.message();
	}

	void writeBytes(const std::string& bytes) { asio::write(mSocket, asio::buffer(bytes)); }

	void writeEnvelope(const tarnroom::Envelope& e)
	{
		std::string frame;
		ASSERT_TRUE(TarnPhoton::Framing::appendFrame(e, TarnPhoton::Limits::kMaxClientFrameBytes, frame));
		writeBytes(frame);
	}

	static std::string header(std::uint32_t n)
	{
		return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
	}

	// Waits at most two seconds for the next frame.
	Got read(tarnroom::Envelope& out)
	{
		for(int i = 0; i < 100; ++i)
		{
			std::string frame;
			if(mReader.next(frame) == TarnPhoton::Framing::FrameReader::Result::Frame)
				return out.ParseFromString(frame) ? Got::Frame : Got::Closed;
			bool done = false;
			asio::error_code error;
			std::size_t n = 0;
			mSocket.async_read_some(asio::buffer(mBuffer), [&](const asio::error_code& ec, std::size_t got) {
				done = true, error = ec, n = got;
			});
			mIo.restart();
			mIo.run_for(std::chrono::seconds(2));
			if(!done)
			{
				mSocket.cancel();
				mIo.restart();
				mIo.run();
				return Got::Timeout;
			}
			if(error)
				return Got::Closed;
			mReader.feed(mBuffer.data(), n);
		}
		return Got::Timeout;
	}

private:
	asio::io_context mIo;
	asio::ip::tcp::socket mSocket{mIo};
	std::array<char, 4096> mBuffer{};
	TarnPhoton::Framing::FrameReader mReader{TarnPhoton::Limits::kMaxServiceFrameBytes};
};

tarnroom::Envelope hello()
{
	tarnroom::Envelope e;
	e.mutable_hello()->set_app_id(TarnPhoton::kDevelopmentAppId);
	e.mutable_hello()->set_app_version("1.0");
	e.mutable_hello()->set_user_name("raw");
	return e;
}

class PhotonMalformedFrames : public ServiceTest
{
};

TEST_F(PhotonMalformedFrames, UnreadableFramesAreDroppedAndTheConnectionLives)
{
	tarnroom::Envelope bodyless;
	tarnroom::Envelope earlyEvent;
	earlyEvent.mutable_raise_event()->set_code(112);
	const struct
	{
		const char* what;
		std::string bytes;
	} cases[] = {
		{"garbage", RawConnection::header(5) + "\xff\xff\xff\xff\xff"},
		{"empty frame", RawConnection::header(0)},
		{"envelope without a body", RawConnection::header(0) + RawConnection::header(2) + std::string("\x08\x01", 2)},
	};
	for(const auto& c : cases)
	{
		RawConnection raw(service->port());
		raw.writeBytes(c.bytes);
		raw.writeEnvelope(hello());
		tarnroom::Envelope reply;
		ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame) << c.what;
		EXPECT_TRUE(reply.has_hello_reply()) << c.what;
		EXPECT_EQ(reply.hello_reply().error_code(), LB::ErrorCode::OK) << c.what;
	}
	EXPECT_GE(stats().malformedFrames, 3u);

	// A request out of order is answered with an error, not a crash.
	RawConnection raw(service->port());
	raw.writeEnvelope(earlyEvent);
	tarnroom::Envelope reply;
	ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame);
	ASSERT_TRUE(reply.has_server_error());
	EXPECT_EQ(reply.server_error().error_code(), LB::ErrorCode::OPERATION_INVALID);
}

TEST_F(PhotonMalformedFrames, UnreadableEventContentIsRefused)
{
	Peer a;
	connect(a, "alice");
	createRoom(a, "plaza");

	RawConnection raw(service->port());
	tarnroom::Envelope e = hello();
	raw.writeEnvelope(e);
	e.Clear();
	e.mutable_select_region()->set_region("kr");
	raw.writeEnvelope(e);
	e.Clear();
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
}

TEST_F(PhotonMalformedFrames, OversizedFrameClosesOnlyThatConnection)
{
	Peer a;
	connect(a, "alice");
	for(const std::uint32_t length : {0xFFFFFFFFu, static_cast<std::uint32_t>(TarnPhoton::Limits::kMaxClientFrameBytes + 1)})
	{
		RawConnection raw(service->port());
		raw.writeBytes(RawConnection::header(length) + "abc");
		tarnroom::Envelope reply;
		EXPECT_EQ(raw.read(reply), RawConnection::Got::Closed) << length;
	}
	{
		// Half a frame, then gone.
		RawConnection raw(service->port());
		raw.writeBytes(RawConnection::header(100) + "abc");
	}
	EXPECT_GE(stats().droppedConnections, 2u);
	createRoom(a, "still-serving");
	EXPECT_EQ(a.listener.roomReturns.back().code, LB::ErrorCode::OK);
}
} // namespace
