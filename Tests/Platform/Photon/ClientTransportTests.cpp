// The SDK client's bounds on what waits: received items until service(), requests until written.
// The service here is a bare socket the test drives, so it can send and withhold bytes at will.
#include <string>

#include <gtest/gtest.h>

#include "BareService.h"

namespace
{
using namespace PhotonTest;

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
    for (const Case& c : cases)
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
    for (int round = 0; round < 10; ++round)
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
        for (std::size_t n = padChars;; n >>= 7)
        {
            if (n < 0x80)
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
    for (int i = 0; i < 4 && frame.size() - TarnPhoton::Limits::kFrameHeaderBytes != kCap; ++i)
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
    for (std::size_t i = 0; i + 1 < fit; ++i) ASSERT_TRUE(raise(chars)) << i;
    EXPECT_FALSE(raise(chars + 1)) << "one byte past the cap was taken";
    EXPECT_TRUE(raise(chars)) << "exactly the cap was refused";
    EXPECT_FALSE(raise(1));
    for (std::size_t i = 0; i < fit; ++i) ASSERT_TRUE(readFrame(e)) << i;

    for (int i = 0; i < 320; ++i)
    {
        ASSERT_TRUE(raise(chars)) << i;
        client().service();
        ASSERT_TRUE(readFrame(e)) << i;
    }
    expectStillInTheRoom();
}
} // namespace
