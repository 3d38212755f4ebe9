// What the chat server has relayed and some reader has yet to take, and the back-pressure it
// puts on the senders. Every frame goes to every reader in one order, so each reader's queue is
// the tail of one stream from that reader's cursor: a frame is stored once for all its readers,
// and what waits for one reader is a few contiguous spans, written in one gathered write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <asio/buffer.hpp>

namespace TarnChat
{
struct RelayMarks
{
    // Bytes the slowest reader has yet to take: past the high mark no sender is read, until
    // they are below the low mark.
    std::size_t readerHigh = 1024 * 1024;
    std::size_t readerLow = 512 * 1024;
    // One sender's bytes that some reader has yet to take: past the high mark that sender is not
    // read, until they are below the low mark. Lower than the readers' marks, so that a fast
    // sender is held before the others are.
    std::size_t senderHigh = 256 * 1024;
    std::size_t senderLow = 128 * 1024;
};

class RelayStream
{
public:
    using Id = std::uint64_t;
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    explicit RelayStream(RelayMarks marks);

    // A reader (every connection is one, and a sender too) starts at the stream's end.
    void add(Id id);
    // Its unread tail no longer holds anyone back.
    void remove(Id id);

    // Whole frames from one sender, in the order they are to be delivered.
    void append(Id sender, const char* bytes, std::size_t n);

    // Bytes waiting for the reader, as at most `max` spans into out; returns how many.
    std::size_t waitingSpans(Id reader, asio::const_buffer* out, std::size_t max) const;
    std::size_t waitingBytes(Id reader) const;
    // The reader's socket took n of its waiting bytes.
    void taken(Id reader, std::size_t n);

    bool readingPaused() const { return mReadingPaused; }
    bool senderPaused(Id sender) const;
    // True once after a pause was lifted (the caller resumes the connections it holds).
    bool takeResumed();

    // Bytes kept for the slowest reader, and at most so far.
    std::size_t heldBytes() const { return static_cast<std::size_t>(mEnd - minCursor()); }
    std::size_t peakHeldBytes() const { return mPeakHeld; }
    // Memory the stream's blocks take now (spares included).
    std::size_t blockMemory() const { return (mBlocks.size() + mSpare.size()) * kBlockBytes; }

private:
    struct Reader
    {
        std::uint64_t cursor = 0;
        // Its bytes as a sender that the slowest reader has yet to take.
        std::size_t unsent = 0;
        bool paused = false;
    };
    // Consecutive bytes of one sender, ending at `end`.
    struct Run
    {
        Id sender;
        std::uint64_t end;
    };

    std::uint64_t minCursor() const { return mCursors.empty() ? mEnd : mCursors.begin()->first; }
    // Settles what the slowest reader's move released: runs, blocks and pauses.
    void released();

    RelayMarks mMarks;
    std::deque<std::unique_ptr<char[]>> mBlocks;
    std::vector<std::unique_ptr<char[]>> mSpare;
    // Stream positions of the first block's first byte and of the end.
    std::uint64_t mBase = 0;
    std::uint64_t mEnd = 0;
    std::unordered_map<Id, Reader> mReaders;
    std::set<std::pair<std::uint64_t, Id>> mCursors;
    std::deque<Run> mRuns;
    // Runs are settled up to here.
    std::uint64_t mSettled = 0;
    std::size_t mPeakHeld = 0;
    bool mReadingPaused = false;
    bool mResumed = false;
};
} // namespace TarnChat
