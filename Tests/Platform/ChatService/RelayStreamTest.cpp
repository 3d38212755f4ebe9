#include "RelayStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using TarnChat::RelayMarks;
using TarnChat::RelayStream;

// What the reader has waiting, as one string.
std::string Waiting(const RelayStream& stream, RelayStream::Id reader)
{
    asio::const_buffer spans[16];
    std::string out;
    const std::size_t n = stream.waitingSpans(reader, spans, 16);
    for (std::size_t i = 0; i < n; ++i) out.append(static_cast<const char*>(spans[i].data()), spans[i].size());
    return out;
}

void Append(RelayStream& stream, RelayStream::Id sender, const std::string& bytes)
{
    stream.append(sender, bytes.data(), bytes.size());
}

TEST(RelayStream, EachReaderGetsTheStreamFromWhereItJoinedOnceStored)
{
    RelayStream stream(RelayMarks{});
    stream.add(1);
    stream.add(2);
    // Pieces that cross block boundaries.
    std::string expected;
    for (int i = 0; expected.size() < 3 * RelayStream::kBlockBytes; ++i)
    {
        const std::string piece(1 + (i * 7919) % 5000, static_cast<char>('a' + i % 26));
        Append(stream, i % 2 ? 1 : 2, piece);
        expected += piece;
    }
    stream.add(3);
    Append(stream, 3, "late");
    EXPECT_EQ(Waiting(stream, 3), "late");
    // Stored once, whatever the readers' number.
    EXPECT_EQ(stream.heldBytes(), expected.size() + 4);
    EXPECT_LE(stream.blockMemory(), 4 * RelayStream::kBlockBytes);

    // Taken in odd pieces, each reader sees every byte in order.
    std::string seen;
    while (stream.waitingBytes(1) > 0)
    {
        const std::string part = Waiting(stream, 1).substr(0, 1 + seen.size() % 70001);
        seen += part;
        stream.taken(1, part.size());
    }
    EXPECT_EQ(seen, expected + "late");
    EXPECT_EQ(Waiting(stream, 2), expected + "late");

    // Once every reader has it all, the blocks go but for a couple kept for the next lines.
    stream.taken(2, stream.waitingBytes(2));
    stream.taken(3, stream.waitingBytes(3));
    EXPECT_EQ(stream.heldBytes(), 0u);
    EXPECT_LE(stream.blockMemory(), 3 * RelayStream::kBlockBytes);
}

// One mark pair at a time: the high mark holds at it and pauses past it; the pause lifts below
// the low mark, not at it.
TEST(RelayStream, MarksPausePastTheHighAndLiftBelowTheLow)
{
    struct Case
    {
        const char* name;
        RelayMarks marks;
        bool sender; // the sender's marks, else the readers'
    };
    const Case cases[] = {
        {"readers", RelayMarks{1000, 400, 1 << 20, 1 << 20}, false},
        {"sender", RelayMarks{1 << 20, 1 << 20, 1000, 400}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RelayStream stream(c.marks);
        // 1 reads nothing for now; 2 sends and takes everything at once; 3 sends a little.
        for (RelayStream::Id id : {1, 2, 3}) stream.add(id);
        auto paused = [&] { return c.sender ? stream.senderPaused(2) : stream.readingPaused(); };
        auto drainAllBut1 = [&] {
            stream.taken(2, stream.waitingBytes(2));
            stream.taken(3, stream.waitingBytes(3));
        };

        // At the high mark: 1000 held in all, or 1000 of the sender's.
        Append(stream, 2, std::string(c.sender ? 1000 : 999, 's'));
        Append(stream, 3, "t");
        drainAllBut1();
        EXPECT_EQ(stream.heldBytes(), c.sender ? 1001u : 1000u);
        EXPECT_FALSE(paused());
        Append(stream, 2, "s");
        drainAllBut1();
        EXPECT_TRUE(paused());
        EXPECT_FALSE(stream.senderPaused(3));
        EXPECT_FALSE(stream.takeResumed());

        // One past it; taken down to the low mark still paused, then one byte more lifts it.
        stream.taken(1, 601);
        EXPECT_TRUE(paused());
        EXPECT_FALSE(stream.takeResumed());
        stream.taken(1, 1);
        EXPECT_FALSE(paused());
        EXPECT_TRUE(stream.takeResumed());
        EXPECT_FALSE(stream.takeResumed());
    }
}

TEST(RelayStream, ReaderThatGoesLiftsThePauseItHeld)
{
    RelayStream stream(RelayMarks{100, 50, 80, 40});
    stream.add(1);
    stream.add(2);
    Append(stream, 2, std::string(101, 'x'));
    stream.taken(2, 101);
    ASSERT_TRUE(stream.readingPaused());
    ASSERT_TRUE(stream.senderPaused(2));
    stream.remove(1);
    EXPECT_FALSE(stream.readingPaused());
    EXPECT_FALSE(stream.senderPaused(2));
    EXPECT_TRUE(stream.takeResumed());
    EXPECT_EQ(stream.heldBytes(), 0u);
}

} // namespace
