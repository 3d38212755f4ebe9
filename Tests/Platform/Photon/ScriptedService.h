#pragma once

#include <functional>
#include <string>

#include <asio.hpp>
#include <gtest/gtest.h>

#include "Framing.h"
#include "PhotonTestSupport.h"

namespace PhotonTest
{
// Whoever answers on the client's address: a loopback listener that lets one client connect and
// create a room, then sends it the frames a test gives, as no room service would.
class ScriptedService
{
public:
    ScriptedService() { mAcceptor.non_blocking(true); }
    std::string address() const { return "127.0.0.1:" + std::to_string(mAcceptor.local_endpoint().port()); }

    void send(const tarnroom::Envelope& e)
    {
        ASSERT_TRUE(TarnPhoton::Framing::appendFrame(e, TarnPhoton::Limits::kMaxServiceFrameBytes, mOut));
    }

    // Takes the connection, answers what arrived, writes what the socket takes without waiting.
    void pump()
    {
        asio::error_code ec;
        if (!mSocket.is_open())
        {
            mAcceptor.accept(mSocket, ec);
            if (ec) return;
            mSocket.non_blocking(true);
        }
        char buffer[4096];
        for (std::size_t n; (n = mSocket.read_some(asio::buffer(buffer), ec)) > 0 && !ec;) mReader.feed(buffer, n);
        std::string frame;
        while (mReader.next(frame) == TarnPhoton::Framing::FrameReader::Result::Frame)
        {
            tarnroom::Envelope e;
            if (e.ParseFromString(frame)) answer(e);
        }
        while (mSent < mOut.size())
        {
            const std::size_t n = mSocket.write_some(asio::buffer(mOut.data() + mSent, mOut.size() - mSent), ec);
            if (ec) break;
            mSent += n;
        }
    }

private:
    void answer(const tarnroom::Envelope& e)
    {
        tarnroom::Envelope reply;
        switch (e.body_case())
        {
        case tarnroom::Envelope::kHello: reply.mutable_hello_reply()->add_regions("kr"); break;
        case tarnroom::Envelope::kSelectRegion: reply.mutable_connect_result()->set_region("kr"); break;
        case tarnroom::Envelope::kCreateRoom:
        {
            auto* r = reply.mutable_room_result();
            r->set_operation(tarnroom::ROOM_OPERATION_CREATE);
            r->set_local_number(1);
            r->set_room_name(e.create_room().name());
            r->mutable_settings()->set_max_players(64);
            auto* actor = r->add_actors();
            actor->set_number(1);
            actor->set_name("alice");
            break;
        }
        default: return;
        }
        send(reply);
    }

    asio::io_context mIo;
    asio::ip::tcp::acceptor mAcceptor{mIo, {asio::ip::make_address("127.0.0.1"), 0}};
    asio::ip::tcp::socket mSocket{mIo};
    TarnPhoton::Framing::FrameReader mReader{TarnPhoton::Limits::kMaxClientFrameBytes};
    std::string mOut;
    std::size_t mSent = 0;
};

inline bool pumpBoth(Peer& peer, ScriptedService& service, const std::function<bool()>& done)
{
    for (int i = 0; i < 2000; ++i)
    {
        service.pump();
        TarnPhoton::ClientProbe::waitForNetwork(*peer.client, std::chrono::milliseconds(5));
        peer.client->service();
        if (done()) return true;
    }
    return false;
}
} // namespace PhotonTest
