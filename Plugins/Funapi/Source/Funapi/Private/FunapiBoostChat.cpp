// The "BoostChat" encoding: a 2-byte little-endian body length, then the body; no envelope.

#include <charconv>
#include <map>
#include <string>

#include "FunapiEncoding.h"

namespace fun
{
namespace
{

// Where the header step leaves the decoded length for the body step, as decimal text.
constexpr const char* kBoostChatHeader = "_boost_chat_header";

bool LengthAccepted(std::size_t length) { return length >= kBoostChatMinBody && length <= kBoostChatMaxBody; }

class BoostChatEncoder : public FunapiEncoder
{
public:
    bool Encode(const std::vector<uint8_t>& message, std::vector<uint8_t>& wire) override
    {
        // A wrapped 16-bit length would let the rest of the body be read as further frames.
        if (!LengthAccepted(message.size())) return false;
        wire.push_back(static_cast<uint8_t>(message.size() & 0xFF));
        wire.push_back(static_cast<uint8_t>(message.size() >> 8));
        wire.insert(wire.end(), message.begin(), message.end());
        return true;
    }

    FunapiDecodeResult Decode(const uint8_t* data, std::size_t size, std::size_t& consumed, std::vector<uint8_t>& body,
                              std::string& error) override
    {
        consumed = 0;
        if (!header_complete_)
        {
            if (size < 2) return FunapiDecodeResult::kNeedMore;
            const std::size_t length = static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8);
            // Nothing after a bad length can be trusted to start a frame: stop rather than wait.
            if (!LengthAccepted(length))
            {
                error = "Message: body length " + std::to_string(length) + " is outside 1.." +
                        std::to_string(kBoostChatMaxBody);
                return FunapiDecodeResult::kFramingError;
            }
            header_complete_ = true;
            header_[kBoostChatHeader] = std::to_string(length);
            consumed = 2;
            data += 2;
            size -= 2;
        }

        std::size_t length = 0;
        const std::string& text = header_[kBoostChatHeader];
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
        if (ec != std::errc() || end != text.data() + text.size() || !LengthAccepted(length))
        {
            error = "Message";
            return FunapiDecodeResult::kFramingError;
        }
        if (size < length) return FunapiDecodeResult::kNeedMore;
        body.assign(data, data + length);
        consumed += length;
        header_complete_ = false;
        header_.clear();
        return FunapiDecodeResult::kBody;
    }

private:
    bool header_complete_ = false;
    std::map<std::string, std::string> header_;
};

const FunapiEncodingRegistrar kBoostChatRegistrar(FunEncoding::kBoostChat, "BoostChat",
                                                  [] { return std::make_unique<BoostChatEncoder>(); });

} // namespace
} // namespace fun
