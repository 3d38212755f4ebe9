// The "BoostChat" encoding's decoder on the bytes a chat server sends, looped as the transport
// loops it, and every body it hands over taken by the chat client's receive callback. The first
// byte gives the size of the pieces the stream arrives in (1 to 256 bytes); the rest is the
// stream. The bodies are exactly the frames the stream holds, in order, up to the first bad
// length, where decoding stops; the chat's queue of received lines stays within its bound.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FunapiChatClient.h"
#include "FunapiChatClientTesting.h"
#include "FunapiEncoding.h"
#include "FunapiLog.h"
#include "FuzzSupport.h"

namespace
{
struct FFrames
{
    std::vector<std::string_view> Bodies;
    bool bBadLength = false;
};

// The frames of the whole stream read in one go: what the decoder must find piece by piece.
FFrames FramesOf(std::string_view Stream)
{
    FFrames Out;
    while (Stream.size() >= 2)
    {
        const std::size_t Length = static_cast<std::uint8_t>(Stream[0]) | static_cast<std::uint8_t>(Stream[1]) << 8;
        if (Length < fun::kBoostChatMinBody || Length > fun::kBoostChatMaxBody)
        {
            Out.bBadLength = true;
            break;
        }
        if (Stream.size() < 2 + Length) break;
        Out.Bodies.push_back(Stream.substr(2, Length));
        Stream.remove_prefix(2 + Length);
    }
    return Out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fun::SetLogHandler([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TarnFuzz::FInput In(Data, Size);
    const std::size_t PieceSize = 1 + In.Byte();
    const std::string_view Stream = In.Rest();
    FChatClientTesting::Reset();

    std::unique_ptr<fun::FunapiEncoder> Decoder =
        fun::FunapiEncodingRegistry::MakeEncoder(fun::FunEncoding::kBoostChat);
    std::unique_ptr<fun::FunapiEncoder> Encoder =
        fun::FunapiEncodingRegistry::MakeEncoder(fun::FunEncoding::kBoostChat);
    TarnFuzz::Check(Decoder && Encoder, "BoostChat is not registered");
    const FFrames Expected = FramesOf(Stream);
    std::vector<uint8_t> Received;
    std::size_t Bodies = 0;
    bool bStopped = false;
    for (std::size_t At = 0; At < Stream.size() && !bStopped; At += PieceSize)
    {
        const std::string_view Piece = Stream.substr(At, PieceSize);
        Received.insert(Received.end(), Piece.begin(), Piece.end());
        // As the transport's loop: again while a body comes or bytes are consumed.
        std::size_t Pos = 0;
        for (std::size_t Round = 0;; ++Round)
        {
            TarnFuzz::Check(Round <= Received.size(), "the decoder goes round without consuming");
            const std::size_t Remaining = Received.size() - Pos;
            std::size_t Consumed = 0;
            std::vector<uint8_t> Body;
            std::string Error;
            const fun::FunapiDecodeResult Result =
                Decoder->Decode(Received.data() + Pos, Remaining, Consumed, Body, Error);
            TarnFuzz::Check(Consumed <= Remaining, "consumed past the received bytes");
            Pos += Consumed;
            if (Result == fun::FunapiDecodeResult::kFramingError)
            {
                bStopped = true;
                break;
            }
            if (Result == fun::FunapiDecodeResult::kBody)
            {
                TarnFuzz::Check(Consumed > 0, "a body without consuming bytes");
                TarnFuzz::Check(Bodies < Expected.Bodies.size() &&
                                    std::string_view(reinterpret_cast<const char*>(Body.data()), Body.size()) ==
                                        Expected.Bodies[Bodies],
                                "a body the stream does not hold there");
                ++Bodies;
                // What was received encodes again to the frame it came in.
                std::vector<uint8_t> Wire;
                TarnFuzz::Check(Encoder->Encode(Body, Wire) && Wire.size() == Body.size() + 2 &&
                                    Wire[0] == (Body.size() & 0xFF) && Wire[1] == Body.size() >> 8,
                                "a received body does not encode to its frame");
                FChatClient::OnReceive(nullptr, fun::TransportProtocol::kTcp, Body);
                continue;
            }
            if (Consumed == 0) break;
        }
        Received.erase(Received.begin(), Received.begin() + static_cast<std::ptrdiff_t>(Pos));
    }
    TarnFuzz::Check(Bodies == Expected.Bodies.size(), "a complete frame was not delivered");
    TarnFuzz::Check(bStopped == Expected.bBadLength, "stopped without a bad length, or went on past one");
    TarnFuzz::Check(FChatClientTesting::QueuedLines() <= std::min(Bodies, FChatClient::MaxQueuedLines),
                    "more lines queued than bodies arrived, or past the queue's bound");
    return 0;
}
