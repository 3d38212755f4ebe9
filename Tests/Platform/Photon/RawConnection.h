#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include <asio.hpp>
#include <gtest/gtest.h>

#include "Framing.h"
#include "TarnPhoton/Settings.h"

namespace PhotonTest
{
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

    // receiveBuffer > 0: a small window, for a peer that stops reading. from: the loopback
    // address it comes from (the service keeps limits per address).
    explicit RawConnection(std::uint16_t port, int receiveBuffer = 0, const char* from = nullptr)
    {
        asio::error_code ec;
        mSocket.open(asio::ip::tcp::v4(), ec);
        if (receiveBuffer > 0) mSocket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), ec);
        if (from) mSocket.bind({asio::ip::make_address(from), 0}, ec);
        EXPECT_FALSE(ec) << ec.message();
        mSocket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        EXPECT_FALSE(ec) << ec.message();
        // Each frame leaves when written, as the service's clients send theirs.
        mSocket.set_option(asio::ip::tcp::no_delay(true), ec);
    }

    // Errors are not failures here: the service may already have closed the connection.
    void writeBytes(const std::string& bytes)
    {
        asio::error_code ignored;
        asio::write(mSocket, asio::buffer(bytes), ignored);
    }

    void writeEnvelope(const tarnroom::Envelope& e)
    {
        std::string frame;
        ASSERT_TRUE(TarnPhoton::Framing::appendFrame(e, TarnPhoton::Limits::kMaxClientFrameBytes, frame));
        writeBytes(frame);
    }

    static std::string header(std::uint32_t n)
    {
        return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                static_cast<char>(n)};
    }

    // Waits at most two seconds for the next frame.
    Got read(tarnroom::Envelope& out)
    {
        for (int i = 0; i < 100; ++i)
        {
            std::string frame;
            if (mReader.next(frame) == TarnPhoton::Framing::FrameReader::Result::Frame)
                return out.ParseFromString(frame) ? Got::Frame : Got::Closed;
            bool done = false;
            asio::error_code error;
            std::size_t n = 0;
            mSocket.async_read_some(asio::buffer(mBuffer), [&](const asio::error_code& ec, std::size_t got) {
                done = true, error = ec, n = got;
            });
            mIo.restart();
            mIo.run_for(std::chrono::seconds(2));
            if (!done)
            {
                mSocket.cancel();
                mIo.restart();
                mIo.run();
                return Got::Timeout;
            }
            if (error) return Got::Closed;
            mReader.feed(mBuffer.data(), n);
        }
        return Got::Timeout;
    }

    // Reads frames until the service closes the connection; the last frame read lands in last.
    bool readUntilClosed(tarnroom::Envelope& last, int maxFrames = 100)
    {
        for (int i = 0; i < maxFrames; ++i)
        {
            tarnroom::Envelope e;
            const Got got = read(e);
            if (got == Got::Closed) return true;
            if (got == Got::Timeout) return false;
            last = e;
        }
        return false;
    }

private:
    asio::io_context mIo;
    asio::ip::tcp::socket mSocket{mIo};
    std::array<char, 4096> mBuffer{};
    TarnPhoton::Framing::FrameReader mReader{TarnPhoton::Limits::kMaxServiceFrameBytes};
};

inline tarnroom::Envelope helloEnvelope(const std::string& user = "raw")
{
    tarnroom::Envelope e;
    e.mutable_hello()->set_app_id(TarnPhoton::kDevelopmentAppId);
    e.mutable_hello()->set_app_version("1.0");
    e.mutable_hello()->set_user_name(user);
    return e;
}

// Hello and region, then the lobby.
inline void enterLobby(RawConnection& raw)
{
    raw.writeEnvelope(helloEnvelope());
    tarnroom::Envelope e;
    e.mutable_select_region()->set_region("kr");
    raw.writeEnvelope(e);
    tarnroom::Envelope reply;
    ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame);
    ASSERT_TRUE(reply.has_hello_reply());
    ASSERT_EQ(raw.read(reply), RawConnection::Got::Frame);
    ASSERT_TRUE(reply.has_connect_result());
    ASSERT_EQ(reply.connect_result().error_code(), 0);
}
} // namespace PhotonTest
