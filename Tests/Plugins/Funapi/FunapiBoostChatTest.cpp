/*
 * Checks the "BoostChat" wire format, a two-byte length with the low byte first and then the body,
 * from both ends. Encoding is compared with fixed bytes, while decoding goes through Receiver,
 * which collects bytes in a buffer and calls the decoder until it yields nothing more. Prefixed
 * builds frames whose announced length need not match the bytes that follow. Together the cases
 * pin the range of body lengths, frames cut at any byte and several frames in one read.
 */
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FunapiEncoding.h"
#include "ZOLChatMessage.pb.h"
#include "ZOLMessageMagic.h"

namespace
{

using fun::FunapiDecodeResult;
using fun::FunapiEncoder;
using fun::FunapiEncodingRegistry;
using fun::FunEncoding;
using Bytes = std::vector<uint8_t>;

// Gives a new encoder on each call, so no case inherits decoding state from another.
std::unique_ptr<FunapiEncoder> BoostChat() { return FunapiEncodingRegistry::MakeEncoder(FunEncoding::kBoostChat); }

// The length announced and the bytes that follow are separate, so a frame can claim a length it
// does not carry. For example 4098, which is 0x1002, goes out as 0x02 0x10.
Bytes Prefixed(std::size_t length, std::size_t body_bytes)
{
    Bytes wire{static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
    wire.resize(2 + body_bytes, 'b');
    return wire;
}

// Receives bytes the way the transport does: appends them, then decodes while bodies come or
// bytes are consumed, dropping what was consumed.
struct Receiver
{
    // One encoder serves every Feed, so whatever it keeps between calls belongs to this one
    // stream.
    std::unique_ptr<FunapiEncoder> encoder = BoostChat();
    Bytes buffer;
    std::vector<std::string> bodies;
    bool failed = false;

    void Feed(const Bytes& bytes)
    {
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        for (;;)
        {
            std::size_t consumed = 0;
            Bytes body;
            std::string error;
            const FunapiDecodeResult result = encoder->Decode(buffer.data(), buffer.size(), consumed, body, error);
            // Consumed bytes go before the result is looked at; otherwise the next call would
            // decode them again.
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
            if (result == FunapiDecodeResult::kFramingError)
            {
                failed = true;
                return;
            }
            if (result == FunapiDecodeResult::kBody) bodies.emplace_back(body.begin(), body.end());
            // After a body the loop always tries again, as another frame may already be waiting.
            // It ends when a call neither gives a body nor consumes a byte, since the same buffer
            // would then give the same answer forever.
            if (result != FunapiDecodeResult::kBody && consumed == 0) return;
        }
    }
};

TEST(FunapiBoostChat, IsRegisteredAsEncodingThree)
{
    EXPECT_TRUE(FunapiEncodingRegistry::IsRegistered(FunEncoding::kBoostChat));
    EXPECT_EQ(FunapiEncodingRegistry::Name(FunEncoding::kBoostChat), "BoostChat");
    ASSERT_NE(BoostChat(), nullptr);
    // Generated protobuf code registers its schema under the .proto file's name, so this finds it
    // only when that code is linked in.
    EXPECT_NE(google::protobuf::DescriptorPool::generated_pool()->FindFileByName("ZOLChatMessage.proto"), nullptr);
}

TEST(FunapiBoostChat, GoldenFrameOfTheChatLine)
{
    ZOLChatMessage message;
    message.set_magic(ZOLMessageMagic);
    message.set_cmd(ZOLChatMessage::kCmdChat);
    message.set_nickname("p1");
    message.set_message("[p1] hi");
    std::string body;
    ASSERT_TRUE(message.SerializeToString(&body));
    const Bytes golden{0x08, 0xC1, 0x86, 0xBD, 0xEA, 0x04, 0x10, 0x01, 0x1A, 0x02, 0x70,
                       0x31, 0x22, 0x07, 0x5B, 0x70, 0x31, 0x5D, 0x20, 0x68, 0x69};
    EXPECT_EQ(Bytes(body.begin(), body.end()), golden);

    Bytes wire;
    ASSERT_TRUE(BoostChat()->Encode(golden, wire));
    // The body is 21 bytes, 0x15, so the prefix is 0x15 0x00.
    Bytes expected{0x15, 0x00};
    expected.insert(expected.end(), golden.begin(), golden.end());
    EXPECT_EQ(wire, expected);
}

TEST(FunapiBoostChat, BodyLengthsOutsideOneTo4098AreRefusedBothWays)
{
    struct Case
    {
        std::size_t length;
        bool accepted;
    };
    // The two bounds and their neighbours outside, then two large values: 0x8000 has just the top
    // bit of the 16-bit length set, and 0xFFFF is the largest the prefix can express.
    const Case cases[] = {{1, true}, {4098, true}, {0, false}, {4099, false}, {0x8000, false}, {0xFFFF, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        // Sending: a refused body leaves the wire as it was.
        Bytes wire{0xAA};
        // Encode appends, so the 0xAA already in the buffer must stay in front of the new frame.
        EXPECT_EQ(BoostChat()->Encode(Bytes(c.length, 'b'), wire), c.accepted);
        Bytes expected{0xAA};
        if (c.accepted)
        {
            const Bytes frame = Prefixed(c.length, c.length);
            expected.insert(expected.end(), frame.begin(), frame.end());
        }
        EXPECT_EQ(wire, expected);

        // Receiving: a refused length is a framing error, whatever follows it.
        Receiver receiver;
        // A refused length is followed by 16 bytes, so the refusal is tested with data waiting
        // behind the prefix.
        receiver.Feed(Prefixed(c.length, c.accepted ? c.length : 16));
        EXPECT_EQ(receiver.failed, !c.accepted);
        EXPECT_EQ(receiver.bodies.size(), c.accepted ? 1u : 0u);
    }
}

TEST(FunapiBoostChat, FrameSplitByteByByteIsDecodedOnceAfterItsLastByte)
{
    Receiver receiver;
    const Bytes frame = Prefixed(3, 3);
    receiver.Feed({frame[0]});
    EXPECT_EQ(receiver.buffer.size(), 1u) << "one length byte alone is not a header";
    // The frame has five bytes; this feeds those at index 1 to 3 and leaves the last one out.
    for (std::size_t i = 1; i + 1 < frame.size(); ++i) receiver.Feed({frame[i]});
    EXPECT_TRUE(receiver.bodies.empty());
    receiver.Feed({frame.back()});
    EXPECT_EQ(receiver.bodies, std::vector<std::string>{"bbb"});
    EXPECT_TRUE(receiver.buffer.empty());
    EXPECT_FALSE(receiver.failed);
}

TEST(FunapiBoostChat, SeveralFramesInOneReadComeOutInOrder)
{
    Receiver receiver;
    const Bytes third{0x04, 0x00, 't', 'h'};
    Bytes read{0x03, 0x00, 'o', 'n', 'e', 0x03, 0x00, 't', 'w', 'o'};
    // The third frame announces four bytes but brings two, so it has to wait without holding back
    // the two whole frames before it.
    read.insert(read.end(), third.begin(), third.end());
    receiver.Feed(read);
    EXPECT_EQ(receiver.bodies, (std::vector<std::string>{"one", "two"}));
    receiver.Feed({'r', 'd'});
    EXPECT_EQ(receiver.bodies, (std::vector<std::string>{"one", "two", "thrd"}));
    EXPECT_TRUE(receiver.buffer.empty());
}

} // namespace
