/*
 * Drives the chat client over real loopback connections. In the first fixture a bare socket plays
 * the server, so a case can read raw bytes and write broken frames; in the second the chat server
 * itself relays between the client and another participant. Session events reach the listener
 * while a case pumps or updates the sessions, whereas received lines wait in a queue until
 * DrainReceived hands them out one at a time. Session, queue and server address are shared by the
 * whole process, so both fixtures reset them around each case, and the address must be set before
 * Connect.
 */
#include "FunapiChatClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChatServerTestSupport.h"
#include "ChatTestSupport.h"
#include "FunapiChatClientTesting.h"
#include "FunapiLog.h"
#include "FunapiSession.h"
#include "FunapiSessionTesting.h"
#include "FunapiTasks.h"
#include "LoopbackSocket.h"
#include "TarnChat/ChatServer.h"
#include "TestEncoding.h"
#include "Waiting.h"

namespace
{

using chat_test::ChatBody;
using chat_test::ChatFrame;
using chat_test::LengthPrefix;
using chat_test::MessageOf;
using chat_test::ReadFrame;
using chat_test::RecordingChatListener;
using fun::FunapiSessionTesting;
using fun::FunapiTasks;
using fun::TransportEventType;
using fun::TransportProtocol;
using funapi_test::Concat;
using funapi_test::LoopbackListener;
using funapi_test::PeerConnection;
using funapi_test::PumpUntil;
using funapi_test::WaitUntil;
using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::string>;

// The chat against a bare socket that stands where the chat server would, on the case's own
// loopback address at the chat port.
class FunapiChatClientTest : public ::testing::Test
{
protected:
    void SetUp() override { FChatClientTesting::Reset(); }
    // Runs before the fixture's members are destroyed, so the shared state is reset while the
    // listener and the client still exist.
    void TearDown() override { FChatClientTesting::Reset(); }

    // The chat port is fixed, so the address is what varies: each attempt tries another one of the
    // slot. Every case uses a slot number of its own, which keeps cases from competing for the
    // same address and port.
    void BindServer(int slot)
    {
        for (int attempt = 0; attempt < funapi_test::kAddressAttempts; ++attempt)
        {
            const std::string address = funapi_test::LoopbackAddress(slot, attempt);
            server_ = std::make_unique<LoopbackListener>(true, 16, address, FChatClient::ChatPort);
            if (server_->bound())
            {
                // The client learns the address only once the listener holds it, so a later
                // Connect finds this case's own socket.
                FChatClient::SetServerAddress(address);
                return;
            }
        }
        FAIL() << "no loopback address free for slot " << slot;
    }

    // Connects the client and returns the accepted connection once the listener heard "joined".
    std::unique_ptr<PeerConnection> Join(const std::string& tag)
    {
        client_->Connect(&listener_, tag);
        auto peer = std::make_unique<PeerConnection>(server_->Accept());
        EXPECT_TRUE(peer->valid());
        // Joins already in the log are counted first, so that Join also works for a second
        // connection in the same case: with one "joined" logged, it waits for two.
        const std::size_t joins = std::count(listener_.log.begin(), listener_.log.end(), "joined");
        EXPECT_TRUE(PumpUntil([&] {
            return static_cast<std::size_t>(std::count(listener_.log.begin(), listener_.log.end(), "joined")) > joins;
        }));
        return peer;
    }

    std::unique_ptr<LoopbackListener> server_;
    std::shared_ptr<FChatClient> client_ = FChatClient::Create();
    RecordingChatListener listener_;
};

TEST_F(FunapiChatClientTest, SendsTaggedLinesOnlyWhileJoined)
{
    BindServer(2);
    listener_.client = client_;
    // Neither this line nor the one sent before the join may reach the wire. That is shown below,
    // where the first bytes the peer reads are already the frame of "hi".
    client_->Send("no session");
    client_->Connect(&listener_, "p1");
    client_->Send("not joined yet");
    PeerConnection peer(server_->Accept());
    ASSERT_TRUE(PumpUntil([&] { return listener_.Has("joined"); }));
    // The flag is already set when the listener hears "joined", so a listener may send from inside
    // that callback. The single entry also shows that there was just one notification.
    EXPECT_EQ(listener_.joined_at_call, std::vector<bool>{true});

    client_->Send("hi");
    // 23 bytes are the two of the length prefix and the 21 (0x15) of the body.
    auto wire = peer.ReadExactly(23);
    ASSERT_TRUE(wire.has_value());
    EXPECT_EQ(*wire, (Bytes{0x15, 0x00, 0x08, 0xC1, 0x86, 0xBD, 0xEA, 0x04, 0x10, 0x01, 0x1A, 0x02,
                            0x70, 0x31, 0x22, 0x07, 0x5B, 0x70, 0x31, 0x5D, 0x20, 0x68, 0x69}));

    // An empty name tag still frames the text.
    auto second = Join("");
    client_->Send("hi");
    auto body = ReadFrame(*second);
    ASSERT_TRUE(body.has_value());
    // A start value that no message carries here, so the check below proves the nickname was
    // really taken from the body.
    std::string nickname = "unset";
    EXPECT_EQ(MessageOf(*body, &nickname), "[] hi");
    EXPECT_EQ(nickname, "");
}

TEST_F(FunapiChatClientTest, LineThatDoesNotFitAFrameIsDroppedAndTheConnectionStays)
{
    BindServer(3);
    auto peer = Join("p1");
    // The text lengths whose message is exactly 4098 and 4099 bytes.
    auto message_bytes = [](std::size_t text) { return ChatBody("p1", "[p1] " + std::string(text, 't')).size(); };
    // Found by trial because the message also holds protobuf tags and lengths. Here these and the
    // nickname take 15 bytes and the "[p1] " tag five, so the loop ends at 4078: 15 + 5 + 4078 =
    // 4098.
    std::size_t fits = 0;
    while (message_bytes(fits + 1) <= fun::kBoostChatMaxBody) ++fits;
    ASSERT_EQ(message_bytes(fits), 4098u);
    ASSERT_EQ(message_bytes(fits + 1), 4099u);

    // The two lines that are too long go first. If any part of them were sent, the frame read next
    // would not be the fitting line.
    client_->Send(std::string(fits + 1, 't'));
    client_->Send(std::string(0x8000, 't'));
    client_->Send(std::string(fits, 't'));
    auto body = ReadFrame(*peer);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->size(), 4098u);
    EXPECT_EQ(MessageOf(*body), "[p1] " + std::string(fits, 't'));
    EXPECT_TRUE(client_->IsJoined());
}

TEST_F(FunapiChatClientTest, ReceivedLinesReachTheListenerOnePerDrainInOrder)
{
    BindServer(4);
    auto peer = Join("p1");
    // The same sum as for the longest line sent: 15 bytes around the text, 5 for the tag and 4078
    // letters make 4098.
    const std::string longest = ChatBody("p2", "[p2] " + std::string(4078, 'l'));
    ASSERT_EQ(longest.size(), 4098u);
    ZOLChatMessage incomplete; // lacks the required fields but carries a message
    // Required fields are missing, so this one has to be written with SerializePartialAsString.
    incomplete.set_message("[p2] c");
    const Bytes last = ChatFrame(ChatBody("p2", "[p2] d"));

    // Several frames in one write: a plain line, a line with a zero byte, bytes that are no
    // message (a text field that claims more bytes than it has: what the parser took of it), a
    // message whose text is followed by a broken field (the text read before the break), a body
    // broken before any text (an empty line), an incomplete message, the longest.
    ASSERT_TRUE(peer->Write(Concat(
        {ChatFrame(ChatBody("p2", "[p2] a")), ChatFrame(ChatBody("p2", std::string("[p2] b\0hidden", 13))),
         ChatFrame(std::string("\x22\x10x", 3)), ChatFrame(ChatBody("p2", "[p2] e") + std::string("\x2a\x10x", 3)),
         ChatFrame(std::string("\x08", 1)), ChatFrame(incomplete.SerializePartialAsString()), ChatFrame(longest)})));
    // Then a frame byte by byte.
    for (uint8_t byte : last) ASSERT_TRUE(peer->Write({byte}));
    // Seven frames from the single write and the one sent byte by byte. All of them wait in the
    // queue, and the listener has heard none yet.
    ASSERT_TRUE(PumpUntil([] { return FChatClientTesting::QueuedLines() == 8; }));

    // The second line was sent with 13 bytes, but the listener gets the six before its zero byte.
    const Log expected{"joined",      "line:[p2] a", "line:[p2] b", "line:x",
                       "line:[p2] e", "line:",       "line:[p2] c", "line:[p2] " + std::string(4078, 'l'),
                       "line:[p2] d"};
    // Eight lines but nine drains: after drain n the log holds n + 1 entries, "joined" included,
    // and the ninth finds the queue empty and adds nothing.
    for (std::size_t drained = 1; drained <= 9; ++drained)
    {
        client_->DrainReceived();
        EXPECT_EQ(listener_.log.size(), std::min<std::size_t>(drained + 1, expected.size()));
    }
    EXPECT_EQ(listener_.log, expected);
}

TEST_F(FunapiChatClientTest, LengthPrefixOutsideTheRangeStopsTheSession)
{
    BindServer(5);
    // Nothing drains the queue in this case, so it grows by one line a round, to 1, 2 and 3.
    std::size_t queued = 0;
    // Zero, 0x1003 (4099, one past the longest body) and 0x8000.
    for (std::size_t length : {0x0000u, 0x1003u, 0x8000u})
    {
        SCOPED_TRACE(length);
        // Without this the error left by the round before would satisfy the wait below at once.
        listener_.log.clear();
        auto peer = Join("p1");
        // A valid frame stands on each side of the bad length. The first must be delivered; the
        // second must not, since after a bad length there is no telling where a frame begins.
        ASSERT_TRUE(peer->Write(Concat({ChatFrame(ChatBody("p2", "[p2] before")), LengthPrefix(length),
                                        ChatFrame(ChatBody("p2", "[p2] forged"))})));
        ASSERT_TRUE(PumpUntil([&] { return listener_.Has("error:1:kStopped"); }));
        EXPECT_TRUE(peer->WaitForClose());
        // A stopped session is let go altogether, so the next round's Join starts with a new one.
        EXPECT_EQ(FChatClientTesting::Session(), nullptr);
        EXPECT_FALSE(client_->IsJoined());
        client_->Send("after"); // no session: nothing happens
        EXPECT_EQ(FChatClientTesting::QueuedLines(), ++queued) << "only the line before the bad length";
    }
}

TEST_F(FunapiChatClientTest, TransportEventsMapToChatCodesByName)
{
    BindServer(6);
    listener_.client = client_;
    auto peer = Join("p1");
    // Drops the entries made by the join itself, so that the lists below match the injected events
    // one to one.
    listener_.log.clear();
    listener_.joined_at_call.clear();
    // Keeps a reference of its own, because the client lets go of the session when kStopped is
    // handled.
    const auto session = FChatClientTesting::Session();
    for (TransportEventType event :
         {TransportEventType::kReconnecting, TransportEventType::kStarted, TransportEventType::kConnectionTimedOut,
          TransportEventType::kDisconnected, TransportEventType::kConnectionFailed, TransportEventType::kStarted,
          TransportEventType::kStopped})
    {
        FunapiSessionTesting::InjectTransportEvent(session, TransportProtocol::kTcp, event);
    }
    // The injected events have been waiting until now; this one call delivers them in the order
    // they were put in.
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(listener_.log, (Log{"error:5:kReconnecting", "joined", "error:3:kConnectionTimedOut",
                                  "error:4:kDisconnected", "error:2:kConnectionFailed", "joined", "error:1:kStopped"}));
    // The flag is true exactly at the two "joined" entries, and each error finds it already false.
    // A start after a failed connection sets it again.
    EXPECT_EQ(listener_.joined_at_call, (std::vector<bool>{false, true, false, false, false, true, false}));
    EXPECT_EQ(FChatClientTesting::Session(), nullptr);
}

TEST_F(FunapiChatClientTest, ReconnectFromInsideTheStoppedCallbackKeepsTheNewSession)
{
    BindServer(7);
    auto first = Join("p1");
    // Holding the old session also keeps its memory from being reused, so the comparison of
    // pointers below really tells two sessions apart.
    const auto stopped = FChatClientTesting::Session();
    // Connect runs while the stop is still being reported. The client must have dropped the old
    // session before it calls the listener; clearing it afterwards would throw the new one away.
    listener_.on_error = [&](int32_t code) {
        if (code == 1) client_->Connect(&listener_, "p1-again");
    };
    stopped->Stop();
    ASSERT_TRUE(PumpUntil([&] { return listener_.Has("error:1:kStopped"); }));
    const auto replacement = FChatClientTesting::Session();
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, stopped);

    PeerConnection second(server_->Accept());
    // Looks at the last entry, because the log already holds the "joined" of the first connection.
    ASSERT_TRUE(PumpUntil([&] { return listener_.log.back() == "joined"; }));
    client_->Send("back");
    auto body = ReadFrame(second);
    ASSERT_TRUE(body.has_value());
    // The line carries the tag given to the second Connect.
    EXPECT_EQ(MessageOf(*body), "[p1-again] back");
}

TEST_F(FunapiChatClientTest, NoEventReachesADetachedListenerOrADroppedClient)
{
    BindServer(8);
    auto peer = Join("p1");
    const Log joined{"joined"};

    // Detached, with the client alive: the flag still follows the session, the listener hears nothing.
    FChatClient::DetachListener(&listener_);
    FunapiSessionTesting::InjectTransportEvent(FChatClientTesting::Session(), TransportProtocol::kTcp,
                                               TransportEventType::kReconnecting);
    FunapiTasks::UpdateSessions();
    // The detached listener is skipped, yet the event was still handled.
    EXPECT_FALSE(client_->IsJoined());
    EXPECT_EQ(listener_.log, joined);

    // Dropped client: its listener goes with it, the session stays and keeps queuing lines.
    client_->Connect(&listener_, "p1");
    PeerConnection again(server_->Accept());
    // The new Connect attaches the listener again, so this is its second "joined".
    ASSERT_TRUE(PumpUntil([&] { return listener_.log.size() == 2; }));
    std::weak_ptr<FChatClient> weak = client_;
    // Queued while the client lives, delivered after it went.
    FunapiSessionTesting::InjectTransportEvent(FChatClientTesting::Session(), TransportProtocol::kTcp,
                                               TransportEventType::kReconnecting);
    client_.reset();
    // The fixture held the last owning reference, so neither the session nor the event still
    // waiting keeps the client alive.
    EXPECT_TRUE(weak.expired());
    ASSERT_TRUE(again.Write(ChatFrame(ChatBody("p2", "[p2] while away"))));
    // This event comes after the client went, the one above while it still lived; neither may
    // reach the old listener.
    FunapiSessionTesting::InjectTransportEvent(FChatClientTesting::Session(), TransportProtocol::kTcp,
                                               TransportEventType::kReconnecting);
    // Lines are queued for the process and not for one client, which is why this one arrives with
    // no client there.
    ASSERT_TRUE(PumpUntil([] { return FChatClientTesting::QueuedLines() == 1; }));
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(listener_.log, (Log{"joined", "joined"}));

    // The next client and listener get the waiting line once joined.
    client_ = FChatClient::Create();
    RecordingChatListener next;
    client_->Connect(&next, "p1");
    PeerConnection third(server_->Accept());
    ASSERT_TRUE(PumpUntil([&] { return next.Has("joined"); }));
    client_->DrainReceived();
    // The line that waited is not handed over by joining; it takes the drain.
    EXPECT_EQ(next.log, (Log{"joined", "line:[p2] while away"}));
    EXPECT_EQ(listener_.log, (Log{"joined", "joined"}));
}

TEST_F(FunapiChatClientTest, QueueKeepsTheNewestLinesAndLogsWhatItDrops)
{
    BindServer(9);
    auto peer = Join("p1");
    // The numbers in the cases below are worked out for this size.
    static_assert(FChatClient::MaxQueuedLines == 1024);
    struct Case
    {
        std::size_t received;
        std::size_t first_kept;
        std::size_t log_lines;
    };
    // Exactly the 1,024 the queue keeps, then three past them: the first drop is logged.
    for (const Case c : {Case{1024, 0, 0}, Case{1027, 3, 1}})
    {
        SCOPED_TRACE(c.received);
        std::vector<std::string> logged;
        // The handler refers to a vector local to this round, so it is taken out again before the
        // round ends.
        fun::SetLogHandler([&logged](const std::string& line) { logged.push_back(line); });
        for (std::size_t i = 0; i < c.received; ++i)
        {
            const std::string body = ChatBody("p2", "line " + std::to_string(i));
            // Lines are handed straight to the receive callback, with no session and no socket, so
            // that their number is exact.
            FChatClient::OnReceive(nullptr, TransportProtocol::kTcp, Bytes(body.begin(), body.end()));
        }
        fun::SetLogHandler(nullptr);
        EXPECT_EQ(FChatClientTesting::QueuedLines(), 1024u);
        ASSERT_EQ(logged.size(), c.log_lines);
        if (c.log_lines > 0)
        {
            // Of the three drops in the second case only the first writes a log line, hence the
            // count of 1 in its text.
            EXPECT_NE(logged[0].find("1 of the oldest dropped"), std::string::npos) << logged[0];
        }

        client_->DrainReceived();
        EXPECT_EQ(listener_.log.back(), "line:line " + std::to_string(c.first_kept));
        while (FChatClientTesting::QueuedLines() > 0) client_->DrainReceived();
        // The newest line is kept: 1026 in the second case. The loop also leaves the queue empty
        // for the next round.
        EXPECT_EQ(listener_.log.back(), "line:line " + std::to_string(c.received - 1));
    }
}

using chat_test::StartChatServer;
using fun::FunapiSession;

// A second participant in the same process: the chat state is one per process, so this one
// speaks "BoostChat" through a session of its own.
struct OtherParticipant
{
    std::shared_ptr<FunapiSession> session;
    std::vector<std::string> lines;
    bool started = false;

    explicit OtherParticipant(const std::string& host)
    {
        auto option = fun::FunapiSessionOption::Create();
        option->SetSessionReliability(false);
        session = FunapiSession::Create(host, option);
        // Both callbacks are registered before Connect so that no event is missed. They capture
        // this, so the object has to stay where it was built while the session can still call
        // them.
        session->AddTransportEventCallback(
            [this](const std::shared_ptr<FunapiSession>&, TransportProtocol, TransportEventType event) {
                // Once set, it stays set, whatever events follow.
                started = started || event == TransportEventType::kStarted;
            });
        session->AddBoostChatRecvCallback(
            [this](const std::shared_ptr<FunapiSession>&, TransportProtocol, const std::vector<uint8_t>& body) {
                // A body that cannot be parsed is recorded as a line of its own, so it shows up in
                // the comparisons instead of vanishing.
                lines.push_back(MessageOf(body).value_or("<not a message>"));
            });
        session->Connect(TransportProtocol::kTcp, FChatClient::ChatPort, fun::FunEncoding::kBoostChat);
    }

    void Say(const std::string& text)
    {
        // The tag is written into the text here, in the same form the client gives its own lines.
        const std::string body = ChatBody("p2", "[p2] " + text);
        session->Send(std::vector<uint8_t>(body.begin(), body.end()));
    }
};

// Lines of `from` in `lines`, in their order.
Log LinesFrom(const Log& lines, const std::string& tag)
{
    Log out;
    for (const std::string& line : lines)
        if (line.rfind("[" + tag + "] ", 0) == 0) out.push_back(line);
    return out;
}

// The chat against the chat server itself.
class FunapiChatServerTest : public ::testing::Test
{
protected:
    void SetUp() override { FChatClientTesting::Reset(); }
    void TearDown() override { FChatClientTesting::Reset(); }

    void Start(int slot, TarnChat::ChatServerConfig config = {})
    {
        running_ = StartChatServer(slot, config);
        ASSERT_TRUE(running_.server);
        FChatClient::SetServerAddress(running_.host);
    }

    bool ServerConnections(std::size_t n)
    {
        return WaitUntil([&] {
            // stats() can come back empty, which counts as not there yet.
            auto stats = running_.server->stats();
            return stats && stats->connections == n;
        });
    }

    // Drains one line per pump until the listener holds `n` lines.
    bool DrainUntilLines(std::size_t n)
    {
        return PumpUntil([&] {
            client_->DrainReceived();
            // Only lines tagged p1 or p2 are counted, so any other text cannot end the wait early.
            return LinesFrom(Lines(), "p1").size() + LinesFrom(Lines(), "p2").size() >= n;
        });
    }

    Log Lines() const
    {
        Log out;
        // Keeps the received lines and cuts off the five characters of "line:", leaving joins and
        // errors out.
        for (const std::string& entry : listener_.log)
            if (entry.rfind("line:", 0) == 0) out.push_back(entry.substr(5));
        return out;
    }

    chat_test::RunningServer running_;
    std::shared_ptr<FChatClient> client_ = FChatClient::Create();
    RecordingChatListener listener_;
};

TEST_F(FunapiChatServerTest, TwoParticipantsSeeEachOthersLinesInOrder)
{
    Start(10);
    client_->Connect(&listener_, "p1");
    OtherParticipant other(running_.host);
    ASSERT_TRUE(PumpUntil([&] { return listener_.Has("joined") && other.started; }));
    // A participant can count as started before the server has registered it. Lines sent that
    // early might be relayed to one side only, and the five expected would never come.
    ASSERT_TRUE(ServerConnections(2));

    for (const char* text : {"one", "two", "three"}) client_->Send(text);
    for (const char* text : {"uno", "dos"}) other.Say(text);
    ASSERT_TRUE(DrainUntilLines(5));
    // No drain is needed here: this participant gets its lines from its own session's callback.
    ASSERT_TRUE(PumpUntil([&] { return other.lines.size() >= 5; }));

    // Every line exactly once on each side (the server relays to the sender too), each sender's in order.
    const Log mine{"[p1] one", "[p1] two", "[p1] three"};
    const Log theirs{"[p2] uno", "[p2] dos"};
    // The total of five together with the lists per sender rules out duplicates. How the two
    // senders' lines interleave is left open.
    EXPECT_EQ(Lines().size(), 5u);
    EXPECT_EQ(LinesFrom(Lines(), "p1"), mine);
    EXPECT_EQ(LinesFrom(Lines(), "p2"), theirs);
    EXPECT_EQ(other.lines.size(), 5u);
    EXPECT_EQ(LinesFrom(other.lines, "p1"), mine);
    EXPECT_EQ(LinesFrom(other.lines, "p2"), theirs);
}

TEST_F(FunapiChatServerTest, StoppedServerReportsDisconnected)
{
    Start(11);
    client_->Connect(&listener_, "p1");
    ASSERT_TRUE(PumpUntil([&] { return listener_.Has("joined"); }));
    running_.server->stop();
    ASSERT_TRUE(PumpUntil([&] { return listener_.log.size() == 2; }));
    // A connection closed by the server is code 4; a session stopped on the client's own side
    // gives code 1.
    EXPECT_EQ(listener_.log, (Log{"joined", "error:4:kDisconnected"}));
    EXPECT_FALSE(client_->IsJoined());
}

TEST_F(FunapiChatServerTest, NothingListeningReportsConnectionFailed)
{
    // Held without listening, so nobody else can listen there meanwhile.
    std::unique_ptr<funapi_test::LoopbackListener> held;
    // Stops at the first address that could be bound, trying the slot's others only while binding
    // fails.
    for (int attempt = 0; attempt < funapi_test::kAddressAttempts && !(held && held->bound()); ++attempt)
    {
        held = std::make_unique<funapi_test::LoopbackListener>(false, 0, funapi_test::LoopbackAddress(12, attempt),
                                                               FChatClient::ChatPort);
        if (held->bound()) FChatClient::SetServerAddress(funapi_test::LoopbackAddress(12, attempt));
    }
    ASSERT_TRUE(held && held->bound());
    client_->Connect(&listener_, "p1");
    ASSERT_TRUE(PumpUntil([&] { return !listener_.log.empty(); }));
    // A single entry: the failure is reported once, and "joined" is never heard.
    EXPECT_EQ(listener_.log, Log{"error:2:kConnectionFailed"});
    EXPECT_FALSE(client_->IsJoined());
}

TEST_F(FunapiChatServerTest, SlowReaderDoesNotSlowTheOthers)
{
    TarnChat::ChatServerConfig config;
    // The readers are held once 64 KiB wait for the slow one, which goes after its deadline.
    config.readerHighMarkBytes = 64 * 1024;
    // Each low mark is half its high mark.
    config.readerLowMarkBytes = 32 * 1024;
    config.senderHighMarkBytes = 32 * 1024;
    config.senderLowMarkBytes = 16 * 1024;
    config.drainDeadline = std::chrono::milliseconds(300);
    // Small socket buffers on both ends keep the system from absorbing much for the slow reader,
    // so its backlog soon builds up in the server.
    config.socketSendBufferBytes = 4096;
    Start(13, config);
    funapi_test::PeerConnection slow =
        funapi_test::PeerConnection::ConnectTo(running_.host, FChatClient::ChatPort, /*receive_buffer=*/4096);
    ASSERT_TRUE(slow.valid());
    client_->Connect(&listener_, "p1");
    OtherParticipant other(running_.host);
    ASSERT_TRUE(PumpUntil([&] { return listener_.Has("joined") && other.started; }));
    // The slow reader must be connected before the first round, or it would miss the lines meant
    // to pile up.
    ASSERT_TRUE(ServerConnections(3));

    // Round by round, each round's lines reach both readers while the slow one reads nothing; in
    // all, far more than its buffers and its queue hold.
    constexpr std::size_t kRounds = 60;
    // Sixty rounds of two lines with over 2000 bytes each make more than 240000 bytes, over three
    // times the 64 KiB mark.
    const std::string filler(2000, 'f');
    Log mine, theirs;
    for (std::size_t i = 0; i < kRounds; ++i)
    {
        client_->Send(std::to_string(i) + filler);
        other.Say(std::to_string(i) + filler);
        mine.push_back("[p1] " + std::to_string(i) + filler);
        theirs.push_back("[p2] " + std::to_string(i) + filler);
        // After round i each reader holds 2 * (i + 1) lines: 2, then 4, up to 120. Waiting every
        // round means a stall shows in the round where it happens.
        ASSERT_TRUE(DrainUntilLines(2 * (i + 1))) << "round " << i;
        ASSERT_TRUE(PumpUntil([&] { return other.lines.size() >= 2 * (i + 1); })) << "round " << i;
    }
    EXPECT_EQ(LinesFrom(Lines(), "p1"), mine);
    EXPECT_EQ(LinesFrom(Lines(), "p2"), theirs);
    EXPECT_EQ(LinesFrom(other.lines, "p1"), mine);
    EXPECT_EQ(LinesFrom(other.lines, "p2"), theirs);

    auto stats = running_.server->stats();
    ASSERT_TRUE(stats.has_value());
    // Just the slow reader was dropped; the two that kept reading are the connections that remain.
    EXPECT_EQ(stats->droppedReaders, 1u);
    EXPECT_EQ(stats->connections, 2u);
    EXPECT_TRUE(slow.WaitForClose());
    EXPECT_TRUE(client_->IsJoined());
}

} // namespace
