#include "RelayStream.h"

#include <algorithm>
#include <cstring>

namespace TarnChat
{
namespace
{
// A burst's blocks go back to the system; a couple are kept for the next lines.
constexpr std::size_t kSpareBlocks = 2;
} // namespace

RelayStream::RelayStream(RelayMarks marks) : mMarks(marks)
{
    // A low mark at or above its high mark would never lift a pause it set.
    mMarks.readerHigh = std::max<std::size_t>(mMarks.readerHigh, 1);
    mMarks.readerLow = std::clamp<std::size_t>(mMarks.readerLow, 1, mMarks.readerHigh);
    mMarks.senderHigh = std::max<std::size_t>(mMarks.senderHigh, 1);
    mMarks.senderLow = std::clamp<std::size_t>(mMarks.senderLow, 1, mMarks.senderHigh);
}

void RelayStream::add(Id id)
{
    auto [it, added] = mReaders.try_emplace(id);
    if (!added) return;
    it->second.cursor = mEnd;
    mCursors.emplace(mEnd, id);
}

void RelayStream::remove(Id id)
{
    auto it = mReaders.find(id);
    if (it == mReaders.end()) return;
    mCursors.erase({it->second.cursor, id});
    mReaders.erase(it);
    released();
}

void RelayStream::append(Id sender, const char* bytes, std::size_t n)
{
    auto from = mReaders.find(sender);
    if (n == 0 || from == mReaders.end()) return;
    for (std::size_t done = 0; done < n;)
    {
        std::size_t fill =
            mBlocks.empty() ? kBlockBytes : static_cast<std::size_t>(mEnd - mBase) - (mBlocks.size() - 1) * kBlockBytes;
        if (fill == kBlockBytes)
        {
            if (mBlocks.empty()) mBase = mEnd;
            if (!mSpare.empty())
            {
                mBlocks.push_back(std::move(mSpare.back()));
                mSpare.pop_back();
            }
            else mBlocks.push_back(std::unique_ptr<char[]>(new char[kBlockBytes]));
            fill = 0;
        }
        const std::size_t part = std::min(kBlockBytes - fill, n - done);
        std::memcpy(mBlocks.back().get() + fill, bytes + done, part);
        done += part;
        mEnd += part;
    }
    if (!mRuns.empty() && mRuns.back().sender == sender) mRuns.back().end = mEnd;
    else mRuns.push_back({sender, mEnd});
    Reader& r = from->second;
    r.unsent += n;
    if (r.unsent > mMarks.senderHigh) r.paused = true;
    const std::size_t held = heldBytes();
    mPeakHeld = std::max(mPeakHeld, held);
    if (held > mMarks.readerHigh) mReadingPaused = true;
}

std::size_t RelayStream::waitingSpans(Id reader, asio::const_buffer* out, std::size_t max) const
{
    auto it = mReaders.find(reader);
    if (it == mReaders.end()) return 0;
    std::size_t count = 0;
    for (std::uint64_t at = it->second.cursor; count < max && at < mEnd;)
    {
        const auto offset = static_cast<std::size_t>(at - mBase);
        const std::size_t block = offset / kBlockBytes, inBlock = offset % kBlockBytes;
        const std::size_t length = std::min<std::uint64_t>(kBlockBytes - inBlock, mEnd - at);
        out[count++] = asio::const_buffer(mBlocks[block].get() + inBlock, length);
        at += length;
    }
    return count;
}

std::size_t RelayStream::waitingBytes(Id reader) const
{
    auto it = mReaders.find(reader);
    return it == mReaders.end() ? 0 : static_cast<std::size_t>(mEnd - it->second.cursor);
}

void RelayStream::taken(Id reader, std::size_t n)
{
    auto it = mReaders.find(reader);
    if (it == mReaders.end() || n == 0) return;
    Reader& r = it->second;
    const bool wasSlowest = r.cursor == minCursor();
    auto node = mCursors.extract({r.cursor, reader});
    r.cursor = std::min<std::uint64_t>(r.cursor + n, mEnd);
    node.value().first = r.cursor;
    mCursors.insert(std::move(node));
    if (wasSlowest) released();
}

bool RelayStream::senderPaused(Id sender) const
{
    auto it = mReaders.find(sender);
    return it != mReaders.end() && it->second.paused;
}

bool RelayStream::takeResumed() { return std::exchange(mResumed, false); }

void RelayStream::released()
{
    const std::uint64_t slowest = minCursor();
    while (!mRuns.empty() && mSettled < slowest)
    {
        const Run& run = mRuns.front();
        const std::uint64_t upTo = std::min(run.end, slowest);
        if (auto it = mReaders.find(run.sender); it != mReaders.end())
        {
            Reader& sender = it->second;
            sender.unsent -= static_cast<std::size_t>(upTo - mSettled);
            if (sender.paused && sender.unsent < mMarks.senderLow)
            {
                sender.paused = false;
                mResumed = true;
            }
        }
        mSettled = upTo;
        if (run.end <= slowest) mRuns.pop_front();
    }
    while (!mBlocks.empty() && mBase + kBlockBytes <= slowest)
    {
        if (mSpare.size() < kSpareBlocks) mSpare.push_back(std::move(mBlocks.front()));
        mBlocks.pop_front();
        mBase += kBlockBytes;
    }
    if (mReadingPaused && heldBytes() < mMarks.readerLow)
    {
        mReadingPaused = false;
        mResumed = true;
    }
}
} // namespace TarnChat
