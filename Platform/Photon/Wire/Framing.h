#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TarnPhoton/Settings.h"
#include "TarnRoomProtocol.pb.h"

// Frames on the service's TCP connections: a 4-byte big-endian length, then the envelope.
namespace TarnPhoton::Framing
{
// Appends one frame; false when the envelope is larger than maxFrame.
inline bool appendFrame(const tarnroom::Envelope& envelope, std::size_t maxFrame, std::string& out)
{
    const std::size_t size = envelope.ByteSizeLong();
    if (size > maxFrame) return false;
    const auto n = static_cast<std::uint32_t>(size);
    out.push_back(static_cast<char>((n >> 24) & 0xFF));
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
    out.push_back(static_cast<char>(n & 0xFF));
    const std::size_t start = out.size();
    out.resize(start + size);
    return envelope.SerializeToArray(out.data() + start, static_cast<int>(size));
}

// Splits received bytes into frames. Holds at most one frame and one read's worth of bytes.
class FrameReader
{
public:
    enum class Result
    {
        Frame,
        NeedMore,
        // The announced length exceeds the limit: the stream cannot be trusted any further.
        Oversized
    };

    explicit FrameReader(std::size_t maxFrame) : mMaxFrame(maxFrame) {}

    void feed(const char* data, std::size_t size)
    {
        if (mOffset > 0 && mOffset >= mBuffer.size() / 2)
        {
            mBuffer.erase(0, mOffset);
            mOffset = 0;
        }
        mBuffer.append(data, size);
    }

    // Bytes of a frame not yet complete.
    std::size_t buffered() const { return mBuffer.size() - mOffset; }

    Result next(std::string& frame)
    {
        const std::size_t available = mBuffer.size() - mOffset;
        if (available < Limits::kFrameHeaderBytes) return Result::NeedMore;
        const auto* p = reinterpret_cast<const unsigned char*>(mBuffer.data() + mOffset);
        const std::size_t length =
            (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
        if (length > mMaxFrame) return Result::Oversized;
        if (available < Limits::kFrameHeaderBytes + length) return Result::NeedMore;
        frame.assign(mBuffer, mOffset + Limits::kFrameHeaderBytes, length);
        mOffset += Limits::kFrameHeaderBytes + length;
        return Result::Frame;
    }

private:
    std::size_t mMaxFrame;
    std::string mBuffer;
    std::size_t mOffset = 0;
};
} // namespace TarnPhoton::Framing
