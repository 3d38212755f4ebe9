#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fun
{

// Wire encoding of a session's transport. The numbers are fixed; 1 to 3 are the plug-in's
// named encodings. Any other value may be used for an encoding registered at run time.
enum class FunEncoding : int
{
    kNone = 0,
    kJson = 1,
    kProtobuf = 2,
    kBoostChat = 3,
};

// "BoostChat" (encoding 3): each message is a 2-byte little-endian body length, then the body,
// with no envelope. Both directions accept bodies of these sizes only; a received length outside
// them is a framing error, and a body outside them is refused by the encoder.
inline constexpr std::size_t kBoostChatMinBody = 1;
inline constexpr std::size_t kBoostChatMaxBody = 4098;

enum class FunapiDecodeResult
{
    kNeedMore,     // no body can be produced from the bytes given; wait for more
    kBody,         // one body was produced
    kFramingError, // the stream cannot be decoded any further
};

// One encoder object per transport connection, created when the transport is made and used only
// on the network thread, so it may keep decoding state (a parsed header, for instance) between
// calls.
//
// An encoding registers a factory under its number (see FunapiEncodingRegistry), usually from a
// static initialiser in its own source file; the library itself registers "BoostChat" (3).
// Connect with an unregistered encoding reports ConnectionFailed.
//
// The transport carries no message envelope of its own: whatever Decode returns is the body that
// the session hands to its receive callbacks.
class FunapiEncoder
{
public:
    virtual ~FunapiEncoder() = default;

    // Appends the wire form of one outgoing message to `wire`. Messages are encoded one after
    // another in send order. Returning false drops this message (it is logged) and keeps the
    // connection.
    virtual bool Encode(const std::vector<uint8_t>& message, std::vector<uint8_t>& wire) = 0;

    // Decodes from the front of the received bytes [data, data + size). Whatever the result, the
    // first `consumed` bytes (0 <= consumed <= size) are removed from the receive buffer before the
    // next call, so a decoder may consume a header and still return kNeedMore while it waits for the
    // body. The transport calls Decode again as long as it returns kBody or consumes bytes, so every
    // complete frame in the buffer is delivered in order. A kBody result must consume at least one
    // byte. On kFramingError, `error` may carry a short text for the log; the transport then stops
    // with the Stopped event.
    virtual FunapiDecodeResult Decode(const uint8_t* data, std::size_t size, std::size_t& consumed,
                                      std::vector<uint8_t>& body, std::string& error) = 0;
};

class FunapiEncodingRegistry
{
public:
    using Factory = std::function<std::unique_ptr<FunapiEncoder>()>;

    // Registers (or replaces) the encoding under `encoding`. Safe to call from static
    // initialisers (see FunapiEncodingRegistrar) and from any thread.
    static void Register(FunEncoding encoding, std::string name, Factory factory);
    static void Unregister(FunEncoding encoding);
    static bool IsRegistered(FunEncoding encoding);

    // A new encoder for `encoding`, or null when none is registered.
    static std::unique_ptr<FunapiEncoder> MakeEncoder(FunEncoding encoding);

    // The name used in log lines: the registered name, else "JSON", "Protobuf" or "BoostChat" for
    // 1 to 3, else "Encoding(N)".
    static std::string Name(FunEncoding encoding);
};

// Registers an encoding when it is constructed: a static one in the encoding's own source file
// registers it as the library loads.
struct FunapiEncodingRegistrar
{
    FunapiEncodingRegistrar(FunEncoding encoding, std::string name, FunapiEncodingRegistry::Factory factory)
    {
        FunapiEncodingRegistry::Register(encoding, std::move(name), std::move(factory));
    }
};

} // namespace fun
