#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FunapiEncoding.h"

// A tiny encoding for the transport tests: one length byte (1 to 255), then the body. The
// decoder consumes the length byte as soon as it has it and keeps the length until the body is
// complete, the way a header/body decoder does.
namespace funapi_test
{

constexpr fun::FunEncoding kTestEncoding = static_cast<fun::FunEncoding>(100);

class ByteLengthEncoder : public fun::FunapiEncoder
{
public:
    bool Encode(const std::vector<uint8_t>& message, std::vector<uint8_t>& wire) override
    {
        if (message.empty() || message.size() > 255) return false;
        wire.push_back(static_cast<uint8_t>(message.size()));
        wire.insert(wire.end(), message.begin(), message.end());
        return true;
    }

    fun::FunapiDecodeResult Decode(const uint8_t* data, std::size_t size, std::size_t& consumed,
                                   std::vector<uint8_t>& body, std::string& error) override
    {
        consumed = 0;
        if (!have_length_)
        {
            if (size == 0) return fun::FunapiDecodeResult::kNeedMore;
            if (data[0] == 0)
            {
                error = "zero length";
                return fun::FunapiDecodeResult::kFramingError;
            }
            length_ = data[0];
            have_length_ = true;
            consumed = 1;
            ++data;
            --size;
        }
        if (size < length_) return fun::FunapiDecodeResult::kNeedMore;
        body.assign(data, data + length_);
        consumed += length_;
        have_length_ = false;
        return fun::FunapiDecodeResult::kBody;
    }

private:
    bool have_length_ = false;
    std::size_t length_ = 0;
};

inline void RegisterTestEncoding()
{
    fun::FunapiEncodingRegistry::Register(kTestEncoding, "TestLength8",
                                          [] { return std::make_unique<ByteLengthEncoder>(); });
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

inline std::vector<uint8_t> Frame(const std::string& body)
{
    std::vector<uint8_t> wire(body.size() + 1);
    wire[0] = static_cast<uint8_t>(body.size());
    std::copy(body.begin(), body.end(), wire.begin() + 1);
    return wire;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace funapi_test
