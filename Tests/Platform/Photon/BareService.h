// A service that is a bare socket the test drives, so it can send and withhold bytes at will;
// the fixtures of the client's bounds, whichever of its parts a case is about.
#pragma once

#include <array>
#include <string>

#include <asio.hpp>
#include <gtest/gtest.h>

#include "Framing.h"
#include "PhotonTestSupport.h"
#include "RawConnection.h"
#include "TarnPhoton/Settings.h"
#include "ValueCodec.h"

namespace PhotonTest
{
using TarnPhoton::ClientProbe;
namespace Codec = TarnPhoton::Codec;

// The encoded content is somewhat larger than contentChars. The sender is number 2, the player
// SetUp puts in the room, and code is wider than a byte so that a case can send 256 or more.
inline std::string eventFrame(std::size_t contentChars, std::uint32_t code = 1)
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
    // Plays the service's side of the handshake in order: hello, region list, region choice,
    // connect result. The client can connect before accept() runs because the acceptor is already
    // listening.
    void SetUp() override
    {
        const std::string address = "127.0.0.1:" + std::to_string(mAcceptor.local_endpoint().port());
        ASSERT_TRUE(mPeer.connect("bounded", address));
        mAcceptor.accept(mService);
        // Service and client take turns on the test's thread, so a blocking write larger than the
        // socket buffers would wait for a client that nobody is running.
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
        if (mEnterRoom)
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
    // Counts warnings with events, so a total alone does not prove that events arrived; cases
    // check customs or warnings separately.
    std::size_t delivered() const { return mPeer.listener.customs.size() + mPeer.listener.warnings.size(); }

    // Writes all of bytes while the client reads, delivering only when told to.
    void writeWhileClientReads(std::string bytes, bool deliver = false)
    {
        // write_some may take only part of the bytes, or none when the socket is full, so the
        // written front is erased and the rest retried. The round limit turns a client that has
        // stopped reading into a failed assertion instead of a hang.
        for (int i = 0; i < 100000 && !bytes.empty(); ++i)
        {
            asio::error_code ec;
            const std::size_t n = mService.write_some(asio::buffer(bytes), ec);
            ASSERT_TRUE(!ec || ec == asio::error::would_block) << ec.message();
            bytes.erase(0, n);
            if (bytes.empty()) break;
            ClientProbe::waitForNetwork(client(), std::chrono::milliseconds(2));
            if (deliver) client().service();
        }
        ASSERT_TRUE(bytes.empty());
    }

    // Lets the client read until it stops asking for bytes (a paused client has no work left).
    void readUntilPaused()
    {
        // Never calls service(), so what the client has received stays queued and counts towards
        // its bounds.
        for (int i = 0; i < 100000; ++i)
            if (!ClientProbe::waitForNetwork(client(), std::chrono::milliseconds(200))) return;
    }

    // The next frame the client wrote, servicing it meanwhile.
    bool readFrame(tarnroom::Envelope& out, std::size_t* frameBytes = nullptr)
    {
        for (int i = 0; i < 2000; ++i)
        {
            std::string frame;
            const std::size_t before = mReader.buffered();
            // One read can bring several frames, so buffered ones are taken before the socket is
            // read again; the remainder stays in mReader for the next call.
            if (mReader.next(frame) == TarnPhoton::Framing::FrameReader::Result::Frame)
            {
                // The bytes the reader consumed for this frame: 50 buffered before and 20 after
                // means 30.
                if (frameBytes) *frameBytes = before - mReader.buffered();
                return out.ParseFromString(frame);
            }
            asio::error_code ec;
            const std::size_t n = mService.read_some(asio::buffer(mBuffer), ec);
            // would_block only means nothing has arrived yet; other errors, including the client
            // closing the connection, end the wait.
            if (ec && ec != asio::error::would_block) return false;
            mReader.feed(mBuffer.data(), n);
            if (n == 0)
            {
                ClientProbe::waitForNetwork(client(), std::chrono::milliseconds(2));
                client().service();
            }
        }
        return false;
    }

    // count is a running total since the fixture was built, so a later batch must add what was
    // delivered before it.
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

    // Declared before the acceptor and sockets that use it, so it is built first and destroyed
    // after them. Port 0 lets the system choose a free port, which SetUp reads back.
    asio::io_context mIo;
    asio::ip::tcp::acceptor mAcceptor{mIo, {asio::ip::make_address("127.0.0.1"), 0}};
    asio::ip::tcp::socket mService{mIo};
    // Keeps partial frames between calls, so a test that accepts a new connection must replace it
    // or old bytes would run into the new stream.
    TarnPhoton::Framing::FrameReader mReader{TarnPhoton::Limits::kMaxClientFrameBytes};
    std::array<char, 64 * 1024> mBuffer{};
    Peer mPeer;
    // SetUp reads this before the test body runs, so a derived fixture has to change it in its
    // constructor.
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
inline EG::Hashtable tableOf(int entries, std::size_t bytes = 0)
{
    EG::Hashtable table;
    for (int i = 0; i < entries; ++i) table.put(i, i);
    if (bytes == 0) return table;
    std::size_t chars = 0;
    // Each round corrects the padding by the size still missing, and repeats because a longer text
    // can also lengthen its encoded length. An overshoot works too, as unsigned arithmetic wraps:
    // with 100 wanted and 102 encoded, chars drops by 2. bytes must be no less than the size with
    // an empty pad.
    for (int round = 0; round < 6; ++round)
    {
        EG::Hashtable padded = table;
        padded.put(EG::JString("pad"), EG::JString(std::string(chars, 'p')));
        std::string encoded;
        EXPECT_TRUE(Codec::encodeTable(padded, encoded));
        if (encoded.size() == bytes) return padded;
        chars += bytes - encoded.size();
    }
    ADD_FAILURE() << "no padding gives " << bytes << " bytes";
    return table;
}

inline std::size_t encodedSize(const EG::Hashtable& table)
{
    std::string encoded;
    EXPECT_TRUE(Codec::encodeTable(table, encoded));
    return encoded.size();
}

inline std::string repeated(const std::string& frame, std::size_t times)
{
    std::string out;
    out.reserve(frame.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += frame;
    return out;
}
} // namespace PhotonTest
