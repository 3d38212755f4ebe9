/*
 * Runs a real chat server inside the test process and talks to it over loopback sockets, checking
 * which bytes come back, which connections are closed and what the counters say. A test gets its
 * server from StartChatServer under a slot number no other test here uses, because the port is
 * fixed and only the address can keep servers apart. It then connects its peers and waits on the
 * server's stats before sending, since a frame reaches only the connections the server already
 * has. Tests about deadlines replace the clock with one they move by hand, and wait until the
 * server has checked its deadlines at that time before they read a counter. A frame is echoed to
 * its sender too, so a connection has to read its own lines before a later exact read can match.
 */
#include "TarnChat/ChatServer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChatServerTestSupport.h"
#include "LoopbackSocket.h"
#include "TestEncoding.h"
#include "Waiting.h"

namespace
{

using chat_test::ChatFrame;
using chat_test::LengthPrefix;
using chat_test::StartChatServer;
using chat_test::TestClock;
using funapi_test::Concat;
using funapi_test::PeerConnection;
using funapi_test::WaitUntil;
using TarnChat::ChatServer;
using TarnChat::ChatServerConfig;
using TarnChat::kChatPort;
using Bytes = std::vector<uint8_t>;

// Waits until the server has checked its deadlines at the clock's time `t`.
bool SweptAt(const ChatServer& server, std::int64_t t)
{
    // The match is exact, so the clock has to stand still at `t` while this waits. Without this
    // wait, a check that nothing was dropped could pass merely because the server had not looked
    // yet. Empty stats count as not there yet.
    return WaitUntil([&] {
        auto stats = server.stats();
        return stats && stats->checkedDeadlinesAt == t;
    });
}

// Waits until the server has taken `n` connections, so that what is sent next reaches them all.
bool ConnectionsReach(const ChatServer& server, std::size_t n)
{
    // The count must be exactly `n`: a connection too many, or an old one not yet removed, keeps
    // this waiting as much as a missing one does.
    return WaitUntil([&] {
        auto stats = server.stats();
        return stats && stats->connections == n;
    });
}

TEST(ChatServer, RelaysEveryFrameToEveryConnectionInOrder)
{
    auto running = StartChatServer(20);
    ASSERT_TRUE(running.server);
    PeerConnection a = PeerConnection::ConnectTo(running.host, kChatPort);
    PeerConnection b = PeerConnection::ConnectTo(running.host, kChatPort);
    PeerConnection c = PeerConnection::ConnectTo(running.host, kChatPort);
    ASSERT_TRUE(a.valid() && b.valid() && c.valid());
    ASSERT_TRUE(ConnectionsReach(*running.server, 3));

    // Lengths at both ends of the range; one frame byte by byte, two in one write.
    const Bytes first = ChatFrame("x");
    // 4098 is 0x1002, the longest body accepted; BadLengthClosesThatConnectionOnly sends 0x1003
    // and is refused.
    const Bytes longest = ChatFrame(std::string(4098, 'L'));
    // Three writes, two for the length and one for the body, so the server may see half a length
    // on its own and has to keep it until the rest comes.
    for (uint8_t byte : first) ASSERT_TRUE(a.Write({byte}));
    ASSERT_TRUE(a.Write(Concat({longest, ChatFrame("a3")})));
    const Bytes from_a = Concat({first, longest, ChatFrame("a3")});
    for (PeerConnection* reader : {&a, &b, &c})
    {
        auto got = reader->ReadExactly(from_a.size());
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, from_a);
    }

    ASSERT_TRUE(b.Write(ChatFrame("b1")));
    for (PeerConnection* reader : {&a, &b, &c})
    {
        // Two bytes of length and two of body. Since the bytes of `from_a` were read exactly,
        // anything sent twice or out of turn would show up here.
        auto got = reader->ReadExactly(4);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, ChatFrame("b1"));
    }
    // Counts frames and not deliveries: "x", the longest, "a3" and "b1" make 4, though each went
    // to three connections.
    EXPECT_EQ(running.server->stats()->relayedFrames, 4u);
}

TEST(ChatServer, LinesArrivingWhileManyReadersAreWrittenReachThemAll)
{
    ChatServerConfig config;
    // All 200 readers come from one address, which by default may hold only 64; without this the
    // later ones would push out the earlier.
    config.maxClientsPerAddress = 200;
    auto running = StartChatServer(29, config);
    ASSERT_TRUE(running.server);
    std::vector<PeerConnection> readers;
    for (int i = 0; i < 200; ++i) readers.push_back(PeerConnection::ConnectTo(running.host, kChatPort));
    ASSERT_TRUE(ConnectionsReach(*running.server, 200));
    // Many reads' worth at once, so that lines arrive while the server is still writing the
    // earlier ones to the others.
    Bytes all;
    for (int i = 0; i < 4000; ++i)
    {
        // Numbering from 10000 keeps each number at five digits, so each frame is 24 bytes and the
        // whole is 96000.
        const Bytes frame = ChatFrame("line " + std::to_string(10000 + i) + " of the many");
        all.insert(all.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(readers.front().Write(all));
    // Readers are drained one after another, so what is meant for the later ones waits in socket
    // buffers or in the server until their turn.
    for (PeerConnection& reader : readers)
    {
        auto got = reader.ReadExactly(all.size());
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, all);
    }
}

TEST(ChatServer, BadLengthClosesThatConnectionOnly)
{
    auto running = StartChatServer(21);
    ASSERT_TRUE(running.server);
    PeerConnection good = PeerConnection::ConnectTo(running.host, kChatPort);
    ASSERT_TRUE(good.valid());
    std::size_t expected_bad = 0;
    // Zero is below the range, 0x1003 is 4099 and so one past the longest body, and the last two
    // set the top bit of the 16-bit length.
    for (std::size_t length : {0x0000u, 0x1003u, 0x8000u, 0xFFFFu})
    {
        SCOPED_TRACE(length);
        PeerConnection bad = PeerConnection::ConnectTo(running.host, kChatPort);
        ASSERT_TRUE(bad.valid());
        ASSERT_TRUE(ConnectionsReach(*running.server, 2));
        // A well-formed frame follows the bad length in the same write. Had the server skipped the
        // length and read on, `good` would receive "hidden" ahead of "still" and the comparison
        // below would fail.
        ASSERT_TRUE(bad.Write(Concat({LengthPrefix(length), ChatFrame("hidden")})));
        EXPECT_TRUE(bad.WaitForClose());
        // Read without waiting, so the server has to count the bad frame before the peer can see
        // the close.
        EXPECT_EQ(running.server->stats()->badFrames, ++expected_bad);

        ASSERT_TRUE(good.Write(ChatFrame("still")));
        auto got = good.ReadExactly(7);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, ChatFrame("still"));
    }
}

TEST(ChatServer, StalledWriteDropsThatReaderAfterItsDeadline)
{
    // Shared between the test and the server's copy of the clock function, and atomic because the
    // server may read it while the test moves it.
    auto now = std::make_shared<std::atomic<std::int64_t>>(0);
    ChatServerConfig config;
    config.clock = [now] { return now->load(); };
    config.drainDeadline = std::chrono::milliseconds(1000);
    config.socketSendBufferBytes = 4096;
    auto running = StartChatServer(22, config);
    ASSERT_TRUE(running.server);
    PeerConnection stalled = PeerConnection::ConnectTo(running.host, kChatPort, /*receive_buffer=*/4096);
    PeerConnection writer = PeerConnection::ConnectTo(running.host, kChatPort);
    ASSERT_TRUE(stalled.valid() && writer.valid());
    ASSERT_TRUE(ConnectionsReach(*running.server, 2));

    // Far more than the stalled reader's buffers hold, far less than its queue may.
    const Bytes frame = ChatFrame(std::string(4000, 'w'));
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(writer.Write(frame));
    // The writer takes all 40 × 4002 = 160080 bytes while the clock still stands at 0. That leaves
    // the stalled reader as the only one owed anything when the deadline comes.
    auto echoed = writer.ReadExactly(frame.size() * kFrames);
    ASSERT_TRUE(echoed.has_value()) << "the stalled reader held up the writer";
    EXPECT_EQ(running.server->stats()->droppedReaders, 0u);

    // One millisecond short of the 1000 allowed: the reader must still be there at 999 and be
    // dropped at exactly 1000.
    now->fetch_add(999);
    ASSERT_TRUE(SweptAt(*running.server, 999));
    EXPECT_EQ(running.server->stats()->droppedReaders, 0u);
    now->fetch_add(1);
    EXPECT_TRUE(WaitUntil([&] { return running.server->stats()->droppedReaders == 1; }));
    EXPECT_TRUE(stalled.WaitForClose());
    EXPECT_EQ(running.server->stats()->connections, 1u);
}

// Reads one frame's echo on `reader`: the server still serves it.
void ExpectServed(PeerConnection& writer, PeerConnection& reader, const std::string& body)
{
    // A fatal failure in here ends only this helper, and the calling test goes on. Only `reader`
    // is read: the other connections, the writer included when it is a different one, still hold
    // the frame and must read it before their next exact read.
    ASSERT_TRUE(writer.Write(ChatFrame(body)));
    auto got = reader.ReadExactly(body.size() + 2);
    ASSERT_TRUE(got.has_value()) << body;
    EXPECT_EQ(*got, ChatFrame(body));
}

TEST(ChatServer, NewcomerPastACapTakesThePlaceOfTheQuietest)
{
    ChatServerConfig config;
    config.maxClients = 4;
    config.maxClientsPerAddress = 2;
    auto running = StartChatServer(23, config);
    ASSERT_TRUE(running.server);
    const std::string a = "127.0.23.101", b = "127.0.23.102", c = "127.0.23.103";

    // At both caps: two from each of two addresses (the second from a has spoken).
    PeerConnection quiet = chat_test::ConnectFrom(a, running.host);
    // Waiting after each connect fixes the order in which the server sees them, which a row of
    // connects alone would not.
    ASSERT_TRUE(ConnectionsReach(*running.server, 1));
    PeerConnection talker = chat_test::ConnectFrom(a, running.host);
    ASSERT_TRUE(ConnectionsReach(*running.server, 2));
    ExpectServed(talker, talker, "hello");
    PeerConnection other = chat_test::ConnectFrom(b, running.host);
    ASSERT_TRUE(ConnectionsReach(*running.server, 3));
    PeerConnection other2 = chat_test::ConnectFrom(b, running.host);
    ASSERT_TRUE(ConnectionsReach(*running.server, 4));
    // "hello" is 2 + 5 bytes. `quiet` was connected when it was sent and has a copy; `other` and
    // `other2` came later and have none.
    ASSERT_EQ(quiet.ReadExactly(7)->size(), 7u);
    EXPECT_EQ(running.server->stats()->evictedConnections, 0u);

    // Past the address's cap: its quietest goes, not the talker and not the other address.
    PeerConnection newcomer = chat_test::ConnectFrom(a, running.host);
    EXPECT_TRUE(quiet.WaitForClose());
    ASSERT_TRUE(ConnectionsReach(*running.server, 4));
    ExpectServed(newcomer, talker, "in");
    for (PeerConnection* reader : {&other, &other2, &newcomer}) ASSERT_TRUE(reader->ReadExactly(4).has_value());

    // Past the total from a third address: an address holding the most gives up its quietest
    // (the talker spoke before the newcomer did).
    PeerConnection third = chat_test::ConnectFrom(c, running.host);
    // Addresses a and b both hold two connections at this point, and the one expected to go is a's
    // `talker`, last heard at "hello", while `newcomer` has since said "in".
    EXPECT_TRUE(talker.WaitForClose());
    ASSERT_TRUE(ConnectionsReach(*running.server, 4));
    ExpectServed(third, other, "third");
    for (PeerConnection* reader : {&other2, &newcomer}) ASSERT_TRUE(reader->ReadExactly(7).has_value());
    // One eviction for the address cap and one for the total.
    EXPECT_EQ(running.server->stats()->evictedConnections, 2u);
}

TEST(ChatServer, HalfFrameIsCutAtItsDeadline)
{
    TestClock clock;
    ChatServerConfig config;
    config.clock = clock.function();
    config.frameDeadline = std::chrono::milliseconds(1000);
    auto running = StartChatServer(25, config);
    ASSERT_TRUE(running.server);
    PeerConnection good = PeerConnection::ConnectTo(running.host, kChatPort);
    PeerConnection header = PeerConnection::ConnectTo(running.host, kChatPort);
    PeerConnection body = PeerConnection::ConnectTo(running.host, kChatPort);
    ASSERT_TRUE(ConnectionsReach(*running.server, 3));
    // One byte of the two-byte length: a frame counts as begun before its length is even known.
    ASSERT_TRUE(header.Write({5}));
    ASSERT_TRUE(body.Write(Concat({ChatFrame("done"), LengthPrefix(10), Bytes{'h', 'a'}})));
    // The clock stays at 0 until "done" and "x" have come back, giving the server time to take
    // both half frames before any time passes. Comparing with an optional makes a failed read an
    // ordinary mismatch.
    ASSERT_EQ(good.ReadExactly(6), std::optional(ChatFrame("done")));
    ExpectServed(good, good, "x");

    // Dripping more of the frame does not start its deadline again.
    clock.advance(std::chrono::milliseconds(500));
    // Completes the length as 5 with no body yet. If this byte started the deadline again at 500,
    // `header` would live until 1500 and only one late frame would be counted at 1000.
    ASSERT_TRUE(header.Write({0}));
    ExpectServed(good, good, "y");
    clock.advance(std::chrono::milliseconds(499));
    ASSERT_TRUE(SweptAt(*running.server, 999));
    EXPECT_EQ(running.server->stats()->lateFrames, 0u);
    EXPECT_EQ(running.server->stats()->connections, 3u);

    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(SweptAt(*running.server, 1000));
    EXPECT_EQ(running.server->stats()->lateFrames, 2u);
    EXPECT_TRUE(header.WaitForClose());
    EXPECT_TRUE(body.WaitForClose());
    // A connection between frames has no deadline.
    clock.advance(std::chrono::milliseconds(60000));
    ASSERT_TRUE(SweptAt(*running.server, 61000));
    ExpectServed(good, good, "still");
}

TEST(ChatServer, SenderHeldByBackPressureIsNotLateWithItsFrame)
{
    TestClock clock;
    ChatServerConfig config;
    config.clock = clock.function();
    config.frameDeadline = std::chrono::milliseconds(1000);
    // Far beyond the 5000 the clock is moved below, so that the readers who take nothing are not
    // dropped for that and only the frame deadline is tested.
    config.drainDeadline = std::chrono::milliseconds(60000);
    config.readerHighMarkBytes = 1024;
    config.readerLowMarkBytes = 512;
    config.socketSendBufferBytes = 4096;
    auto running = StartChatServer(28, config);
    ASSERT_TRUE(running.server);
    PeerConnection stalled = PeerConnection::ConnectTo(running.host, kChatPort, /*receive_buffer=*/4096);
    PeerConnection writer = PeerConnection::ConnectTo(running.host, kChatPort);
    ASSERT_TRUE(ConnectionsReach(*running.server, 2));

    // One read far past the mark (and past what the readers' sockets take), ending in half a
    // frame: the writer is held with it.
    Bytes frames;
    // Numbers 1000 to 2289 keep each frame at 12 bytes, 15480 in all. With the four bytes of the
    // half frame that is 15484, just under 16 KiB and about fifteen times the high mark.
    for (int i = 0; i < 1290; ++i)
    {
        const Bytes frame = ChatFrame("frame " + std::to_string(1000 + i));
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(writer.Write(Concat({frames, LengthPrefix(4), Bytes{'l', 'a'}})));
    // The clock may move only once the sender is held; before that, the half frame would rightly
    // be late at 5000.
    ASSERT_TRUE(WaitUntil([&] {
        auto stats = running.server->stats();
        return stats && stats->readingPaused && stats->heldSenders == 1;
    }));
    clock.advance(std::chrono::milliseconds(5000));
    ASSERT_TRUE(SweptAt(*running.server, 5000));
    EXPECT_EQ(running.server->stats()->lateFrames, 0u);

    // Once the readers drain, the writer is read again and its frame completes.
    ASSERT_TRUE(writer.Write({'s', 't'}));
    const Bytes all = Concat({frames, ChatFrame("last")});
    std::optional<Bytes> got[2];
    // Both are read at the same time because each waits for the other: the end of the stream
    // arrives only after the writer is read again, and a reader left undrained can keep it held.
    // The join comes before `got[0]` is looked at.
    std::thread other([&] { got[0] = stalled.ReadExactly(all.size()); });
    got[1] = writer.ReadExactly(all.size());
    other.join();
    for (const std::optional<Bytes>& g : got) EXPECT_TRUE(g == all);
    EXPECT_EQ(running.server->stats()->lateFrames, 0u);
    EXPECT_EQ(running.server->stats()->connections, 2u);
}

TEST(ChatServer, ThousandIdleConnectionsAndHalfFramesLeaveRoomForANewcomer)
{
    constexpr int kIdle = 1000, kHalf = 50;
    // Both ends of each connection live in this process, hence twice 1050, plus 256 to spare:
    // 2356. It has to come before the server is made, since the server cuts its total to the
    // descriptor limit.
    ASSERT_TRUE(chat_test::RaiseDescriptorLimit(2 * (kIdle + kHalf) + 256));
    auto running = StartChatServer(26);
    ASSERT_TRUE(running.server);
    // Each from an address of its own, as a crowd would come: all fit under the total.
    std::vector<PeerConnection> crowd;
    for (int i = 0; i < kIdle + kHalf; ++i)
    {
        crowd.push_back(chat_test::ConnectFrom(
            "127.26." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200), running.host));
        ASSERT_TRUE(crowd.back().valid()) << i;
        if (i >= kIdle)
        {
            ASSERT_TRUE(crowd.back().Write(Concat({LengthPrefix(100), Bytes{'h'}})));
        }
    }
    ASSERT_TRUE(ConnectionsReach(*running.server, kIdle + kHalf));

    PeerConnection newcomer = PeerConnection::ConnectTo(running.host, kChatPort);
    ASSERT_TRUE(ConnectionsReach(*running.server, kIdle + kHalf + 1));
    ExpectServed(newcomer, newcomer, "served");
    // An idle connection must get the newcomer's line as well: 2 + 6 bytes.
    auto got = crowd.front().ReadExactly(8);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, ChatFrame("served"));
    EXPECT_EQ(running.server->stats()->evictedConnections, 0u);
}

TEST(ChatServer, BurstManyTimesTheMarksReachesEveryDrainingReaderInOrder)
{
    ChatServerConfig config;
    config.readerHighMarkBytes = 16 * 1024;
    config.readerLowMarkBytes = 8 * 1024;
    config.senderHighMarkBytes = 8 * 1024;
    config.senderLowMarkBytes = 4 * 1024;
    config.socketSendBufferBytes = 4096;
    auto running = StartChatServer(27, config);
    ASSERT_TRUE(running.server);
    PeerConnection burster = PeerConnection::ConnectTo(running.host, kChatPort);
    PeerConnection fast = PeerConnection::ConnectTo(running.host, kChatPort);
    // A reader with little buffering: the one the others wait for.
    PeerConnection slow = PeerConnection::ConnectTo(running.host, kChatPort, /*receive_buffer=*/4096);
    ASSERT_TRUE(ConnectionsReach(*running.server, 3));

    constexpr int kLines = 20000;
    Bytes burst;
    for (int i = 0; i < kLines; ++i)
    {
        std::string line = "line " + std::to_string(i) + " from the burster";
        // Pads each line to the same length, so a frame is 38 bytes and the burst 760000, more
        // than forty times the reader's high mark.
        line.resize(36, '.');
        const Bytes frame = ChatFrame(line);
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    std::vector<std::optional<Bytes>> got(3);
    std::vector<std::thread> readers;
    PeerConnection* all[] = {&burster, &fast, &slow};
    // `r` is captured by value because the loop changes it while the threads run. Each thread
    // fills its own element of `got`, so no lock is needed.
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&, r] { got[r] = all[r]->ReadExactly(burst.size(), std::chrono::seconds(60)); });
    // The readers have to be running by now: the burster gets its own lines back, and unread
    // echoes would hold up the very write that causes them.
    const bool written = burster.Write(burst);
    for (std::thread& t : readers) t.join();
    // Checked only after the joins, because leaving the test with a thread still joinable would
    // end the process.
    ASSERT_TRUE(written);
    for (int r = 0; r < 3; ++r)
    {
        ASSERT_TRUE(got[r].has_value()) << r;
        EXPECT_TRUE(*got[r] == burst) << r;
    }
    auto stats = running.server->stats();
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(stats->connections, 3u);
    EXPECT_EQ(stats->droppedReaders, 0u);
    EXPECT_EQ(stats->relayedFrames, static_cast<std::uint64_t>(kLines));
    // Held, never more than one read past the mark.
    EXPECT_GT(stats->peakHeldBytes, config.readerHighMarkBytes);
    // 16384 for the mark, 16384 for one read and 4100 for the longest frame with its length: at
    // most 36868 bytes.
    EXPECT_LE(stats->peakHeldBytes, config.readerHighMarkBytes + 16 * 1024 + 4100);
    // What waits for a reader leaves together, not a write per frame.
    EXPECT_LT(stats->writes, static_cast<std::uint64_t>(kLines));
}

TEST(ChatServer, ArgumentsNameTheAddressCapsAndDeadlines)
{
    using std::chrono::milliseconds;
    struct Case
    {
        std::vector<std::string> args;
        bool ok;
        // The settings read: bind, total, per address, drain and frame deadlines.
        std::string bind = "127.0.0.1";
        std::size_t total = 4096, perAddress = 64;
        long drainMs = 5000, frameMs = 5000;
    };
    // The empty case pins the defaults. The limits are tried on both sides: 1048576 clients pass
    // and 1048577 do not, 86400000 ms pass and 86400001 do not. "-1" must not wrap to a huge
    // count, nor "5s" be read as 5.
    const Case cases[] = {
        {{}, true},
        {{"--bind", "127.0.0.5"}, true, "127.0.0.5"},
        {{"--bind"}, false},
        {{"--bind", ""}, false},
        {{"--port", "10111"}, false},
        {{"--max-clients", "1048576", "--max-clients-per-address", "1"}, true, "127.0.0.1", 1048576, 1},
        {{"--max-clients", "1048577"}, false},
        {{"--max-clients", "0"}, false},
        {{"--max-clients-per-address", "-1"}, false},
        {{"--drain-deadline-ms", "86400000", "--frame-deadline-ms", "1"}, true, "127.0.0.1", 4096, 64, 86400000, 1},
        {{"--drain-deadline-ms", "86400001"}, false},
        {{"--frame-deadline-ms", "5s"}, false},
        {{"--frame-deadline-ms"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.empty() ? "" : c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
        ChatServerConfig config;
        std::string error;
        EXPECT_EQ(TarnChat::parseChatServerArguments(c.args, config, error), c.ok) << error;
        // The settings are compared only on success; a refusal promises nothing about `config`,
        // just a message.
        if (c.ok)
        {
            EXPECT_EQ(config.bindAddress, c.bind);
            EXPECT_EQ(config.maxClients, c.total);
            EXPECT_EQ(config.maxClientsPerAddress, c.perAddress);
            EXPECT_EQ(config.drainDeadline, milliseconds(c.drainMs));
            EXPECT_EQ(config.frameDeadline, milliseconds(c.frameMs));
        }
        else
        {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ChatServer, TotalIsCutToWhatTheDescriptorLimitAllows)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Lowers only the soft limit, which the process may raise again up to the hard one.
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // 32 descriptors stay for the listener, the log and the process.
    for (auto [asked, cap] : {std::pair<std::size_t, std::size_t>{4096, 224}, {224, 224}, {100, 100}})
    {
        ChatServerConfig config;
        config.maxClients = asked;
        ChatServer server(config);
        // The server was never started: the cap is settled by the time the constructor returns.
        EXPECT_EQ(server.stats()->maxClients, cap) << asked;
    }
    // The limit belongs to the whole process, so tests that run later would otherwise be left with
    // 256 descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

TEST(ChatServer, AddressInUseIsReported)
{
    auto running = StartChatServer(24);
    ASSERT_TRUE(running.server);
    ChatServerConfig config;
    // The same address with the same fixed port is what makes the two collide. StartChatServer
    // would move on to another address, so the second server is built by hand.
    config.bindAddress = running.host;
    ChatServer second(config);
    std::string error;
    EXPECT_FALSE(second.listen(&error));
    EXPECT_NE(error.find(running.host + ":10111"), std::string::npos) << error;
}

} // namespace
