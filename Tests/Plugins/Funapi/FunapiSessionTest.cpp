/*
 * Exercises FunapiSession over loopback TCP, with a socket under the test's control as the peer.
 * Socket work goes on by itself, but events and bodies are queued and reach the callbacks only
 * when FunapiTasks::UpdateSessions pumps on the calling thread. WaitUntil merely polls, which lets
 * a test look at the state before delivery, while PumpUntil pumps as it waits. The callbacks
 * append to one log, so most checks compare that log with the exact sequence expected. The later
 * tests measure the queue and buffer limits to the byte.
 */
#include "FunapiSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FunapiSessionTesting.h"
#include "FunapiTasks.h"
#include "LoopbackSocket.h"
#include "TestEncoding.h"
#include "Waiting.h"

namespace
{

using fun::FunapiSession;
using fun::FunapiSessionOption;
using fun::FunapiSessionTesting;
using fun::FunapiTasks;
using fun::FunapiTcpTransportOption;
using fun::FunEncoding;
using fun::TransportEventType;
using fun::TransportProtocol;
using funapi_test::Bytes;
using funapi_test::Concat;
using funapi_test::Frame;
using funapi_test::kTestEncoding;
using funapi_test::LoopbackListener;
using funapi_test::PeerConnection;
using funapi_test::PumpUntil;
using funapi_test::WaitUntil;
using Log = std::vector<std::string>;
using namespace std::chrono_literals;

// The log entries and expected values below are written with these numbers, so a changed
// enumerator stops the build here instead of altering what the tests mean.
static_assert(static_cast<int>(TransportEventType::kStarted) == 0);
static_assert(static_cast<int>(TransportEventType::kStopped) == 1);
static_assert(static_cast<int>(TransportEventType::kReconnecting) == 2);
static_assert(static_cast<int>(TransportEventType::kConnectionFailed) == 3);
static_assert(static_cast<int>(TransportEventType::kConnectionTimedOut) == 4);
static_assert(static_cast<int>(TransportEventType::kDisconnected) == 5);
static_assert(static_cast<int>(TransportProtocol::kTcp) == 0);
static_assert(static_cast<int>(FunEncoding::kBoostChat) == 3);

// Gives "event:5" for kDisconnected, for example.
std::string EventText(TransportEventType event) { return "event:" + std::to_string(static_cast<int>(event)); }

// Shares log_ between all sessions a test makes. Their callbacks capture the fixture, so the
// sessions are kept in locals of the test body, which end before log_ does.
class FunapiSessionTest : public ::testing::Test
{
protected:
    // Needed before any Connect: an encoding that is not registered makes the connection fail at
    // once.
    void SetUp() override { funapi_test::RegisterTestEncoding(); }

    // A session whose callbacks append to log_: "event:N" and "body:TEXT".
    std::shared_ptr<FunapiSession> MakeSession(bool reliability = false)
    {
        auto option = FunapiSessionOption::Create();
        // Set explicitly because the option has reliability on by default, and a reliable session
        // would drop the plain frames these tests send.
        option->SetSessionReliability(reliability);
        auto session = FunapiSession::Create("127.0.0.1", option);
        // This handler is the first one added. Handlers run in the order they were added, so an
        // event is logged before any handler that a test adds gets to see it.
        session->AddTransportEventCallback(
            [this](const std::shared_ptr<FunapiSession>& s, TransportProtocol protocol, TransportEventType event) {
                EXPECT_NE(s, nullptr);
                EXPECT_EQ(protocol, TransportProtocol::kTcp);
                log_.push_back(EventText(event));
            });
        session->AddBoostChatRecvCallback([this](const std::shared_ptr<FunapiSession>&, TransportProtocol protocol,
                                                 const std::vector<uint8_t>& body) {
            EXPECT_EQ(protocol, TransportProtocol::kTcp);
            log_.push_back("body:" + std::string(body.begin(), body.end()));
        });
        return session;
    }

    // Connects `session` to `listener` and returns the accepted peer once the transport is up
    // (its Started event is then queued, not yet delivered).
    std::unique_ptr<PeerConnection> ConnectPeer(FunapiSession& session, LoopbackListener& listener,
                                                const std::shared_ptr<FunapiTcpTransportOption>& option = nullptr)
    {
        // Connect does not wait for the connection, so the same thread can go on to accept it.
        session.Connect(TransportProtocol::kTcp, listener.port(), kTestEncoding, option);
        auto peer = std::make_unique<PeerConnection>(listener.Accept());
        EXPECT_TRUE(peer->valid());
        // Polls without pumping; a pumping wait would already deliver Started and spoil the tests
        // that check what is still queued.
        EXPECT_TRUE(WaitUntil([&] { return session.IsConnected(); }));
        return peer;
    }

    bool LogHas(const std::string& entry) const { return std::find(log_.begin(), log_.end(), entry) != log_.end(); }

    Log log_;
};

TEST_F(FunapiSessionTest, BodiesAndEventsArriveInOrderOnlyThroughThePump)
{
    LoopbackListener listener;
    auto session = MakeSession();
    session->AddTransportEventCallback(
        [this](const std::shared_ptr<FunapiSession>&, TransportProtocol, TransportEventType event) {
            log_.push_back("second-" + EventText(event));
        });
    auto peer = ConnectPeer(*session, listener);

    // Two frames and a partial third in one write, the rest of the third in another, then close.
    std::vector<uint8_t> three = Frame("three");
    // Frame("three") is a length byte and 5 letters. The first write ends after the length and the
    // "t", so the decoder has to keep an unfinished frame until the other 4 bytes come.
    ASSERT_TRUE(peer->Write(Concat({Frame("one"), Frame("two"), {three.begin(), three.begin() + 2}})));
    ASSERT_TRUE(peer->Write({three.begin() + 2, three.end()}));
    peer->Close();
    ASSERT_TRUE(WaitUntil([&] { return !session->IsConnected(); })); // Disconnected is queued last

    EXPECT_TRUE(log_.empty()) << "delivered before any pump";
    // A single pump delivers all that is queued, with both handlers called for one event before
    // the next item is handed over.
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(log_,
              (Log{"event:0", "second-event:0", "body:one", "body:two", "body:three", "event:5", "second-event:5"}));

    // The transport is gone: sending is dropped, and further pumps deliver nothing.
    session->Send(Bytes("ignored"));
    FunapiTasks::UpdateSessions();
    // Still the 7 entries from before: two events through two handlers, and three bodies.
    EXPECT_EQ(log_.size(), 7u);
}

TEST_F(FunapiSessionTest, SendWritesMessagesInOrderIncludingThoseQueuedWhileConnecting)
{
    LoopbackListener listener;
    auto session = MakeSession();
    session->Connect(TransportProtocol::kTcp, listener.port(), kTestEncoding);
    // Nothing has been accepted yet and no pump runs, so these messages may have to wait for the
    // connection; they must go out ahead of those sent later.
    session->Send(Bytes("a"));
    session->Send(Bytes("bb"));
    PeerConnection peer(listener.Accept());
    ASSERT_TRUE(peer.valid());
    ASSERT_TRUE(WaitUntil([&] { return session->IsConnected(); }));
    session->Send({}); // refused by the encoding: dropped, the stream goes on
    session->Send(Bytes("ccc"));

    // 2 + 3 + 4 = 9 bytes. The empty message must leave no trace between the second and third
    // frame, not even a length byte.
    std::vector<uint8_t> expected = Concat({Frame("a"), Frame("bb"), Frame("ccc")});
    auto got = peer.ReadExactly(expected.size());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, expected);
    // The first pump of this test: the writing above did not depend on it.
    ASSERT_TRUE(PumpUntil([&] { return LogHas("event:0"); }));
}

TEST_F(FunapiSessionTest, RefusedConnectionFailsAndTheSessionCanConnectAgain)
{
    auto session = MakeSession();
    {
        // The inner scope keeps the port held, bound but not listening, until the failure has been
        // reported.
        LoopbackListener closed_port(/*listen=*/false);
        session->Connect(TransportProtocol::kTcp, closed_port.port(), kTestEncoding);
        ASSERT_TRUE(PumpUntil([&] { return !log_.empty(); }));
    }
    EXPECT_EQ(log_, Log{"event:3"});
    EXPECT_FALSE(session->IsConnected());

    LoopbackListener listener;
    // The failed attempt leaves the session usable, and its callbacks stay registered for the
    // second connection.
    auto peer = ConnectPeer(*session, listener);
    ASSERT_TRUE(PumpUntil([&] { return log_.size() == 2; }));
    EXPECT_EQ(log_, (Log{"event:3", "event:0"}));
}

TEST_F(FunapiSessionTest, ConnectThatCannotStartFails)
{
    struct Case
    {
        const char* name;
        TransportProtocol protocol;
        int port;
        FunEncoding encoding;
    };
    const Case cases[] = {
        {"port 0", TransportProtocol::kTcp, 0, kTestEncoding},
        {"port too large", TransportProtocol::kTcp, 70000, kTestEncoding},
        {"unregistered encoding", TransportProtocol::kTcp, 1234, static_cast<FunEncoding>(99)},
        {"not TCP", static_cast<TransportProtocol>(1), 1234, kTestEncoding},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A null option is accepted here, as these sessions never get as far as a connection.
        auto session = FunapiSession::Create("127.0.0.1", nullptr);
        // Collected apart from log_ because the handler of MakeSession expects TCP, while the last
        // case must get its own protocol value back.
        std::vector<std::pair<int, int>> got;
        session->AddTransportEventCallback(
            [&got](const std::shared_ptr<FunapiSession>&, TransportProtocol protocol, TransportEventType event) {
                got.emplace_back(static_cast<int>(protocol), static_cast<int>(event));
            });
        session->Connect(c.protocol, c.port, c.encoding);
        // Even an immediate failure is queued: Connect does not call the handler itself, so a
        // caller is not re-entered from its own call.
        EXPECT_TRUE(got.empty());
        FunapiTasks::UpdateSessions();
        EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{static_cast<int>(c.protocol), 3}}));
        EXPECT_FALSE(session->IsConnected());
    }
}

TEST_F(FunapiSessionTest, UndecodableStreamStopsTheTransport)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::size_t max_receive_buffer;
    };
    // Braces make this one element with the value 200, not 200 elements. Read as a length byte it
    // announces 200 bytes, and the resize adds 11 of them, more than the limit of 8 in the second
    // case.
    std::vector<uint8_t> long_partial{200};
    long_partial.resize(12, 'x');
    const Case cases[] = {
        {"framing error after a good frame", Concat({Frame("ok"), {0x00, 'z'}}), 1024},
        {"partial frame beyond the buffer limit", long_partial, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log_.clear();
        LoopbackListener listener;
        auto session = MakeSession();
        auto option = FunapiTcpTransportOption::Create();
        option->SetMaxReceiveBuffer(c.max_receive_buffer);
        auto peer = ConnectPeer(*session, listener, option);
        ASSERT_TRUE(peer->Write(c.bytes));
        // The peer sees the close before any pump, so the transport stops from its own side and
        // delivery merely reports it.
        EXPECT_TRUE(peer->WaitForClose());
        ASSERT_TRUE(PumpUntil([&] { return LogHas("event:1"); }));
        // A stream that cannot be decoded ends in Stopped, not in Disconnected, which is for a
        // peer that closed.
        EXPECT_EQ(log_.back(), "event:1");
        EXPECT_EQ(log_.front(), "event:0");
        EXPECT_FALSE(session->IsConnected());
    }
    // The log was last cleared at the start of the second case, whose frame was never completed,
    // so there is no body in it.
    EXPECT_EQ(log_, (Log{"event:0", "event:1"}));
}

TEST_F(FunapiSessionTest, BodiesPastTheReceiveQueueBoundStopASessionThatIsNotPumped)
{
    LoopbackListener listener;
    auto session = MakeSession();
    auto option = FunapiTcpTransportOption::Create();
    constexpr std::size_t kBound = 64 * 1024;
    option->SetMaxReceiveQueue(kBound);
    auto peer = ConnectPeer(*session, listener, option);

    // Four times the bound arrives while nothing pumps; the session stops on its own.
    const std::string body(200, 'b');
    std::vector<uint8_t> stream;
    // Steps by the frame size of 201 bytes up to 262,144, which makes 1305 frames.
    for (std::size_t sent = 0; sent < 4 * kBound; sent += body.size() + 1)
    {
        const auto frame = Frame(body);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(peer->Write(stream));
    EXPECT_TRUE(peer->WaitForClose());
    EXPECT_FALSE(session->IsConnected());

    // One pump hands over what fitted, in order, then Stopped.
    FunapiTasks::UpdateSessions();
    ASSERT_GE(log_.size(), 3u);
    EXPECT_EQ(log_.front(), "event:0");
    EXPECT_EQ(log_.back(), "event:1");
    // Leaves out Started at the front and Stopped at the back.
    const std::size_t bodies = log_.size() - 2;
    // A waiting body counts with its size plus a fixed overhead. The bodies kept must fit the
    // bound and leave less than 300 bytes of it unused, so the session neither overran the bound
    // nor gave up early.
    EXPECT_LE(bodies * (body.size() + FunapiTcpTransportOption::kQueuedItemOverhead), kBound);
    EXPECT_GT(bodies * (body.size() + FunapiTcpTransportOption::kQueuedItemOverhead), kBound - 300);
    // As many matches as there are entries between the two events means that no body was cut or
    // mixed up with its neighbour.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "body:" + body), static_cast<long>(bodies));
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(log_.size(), bodies + 2);
}

TEST_F(FunapiSessionTest, MessagesPastTheSendQueueBoundStopASessionWhosePeerDoesNotRead)
{
    LoopbackListener listener;
    auto session = MakeSession();
    auto option = FunapiTcpTransportOption::Create();
    constexpr std::size_t kBound = 64 * 1024;
    option->SetMaxSendQueue(kBound);
    auto peer = ConnectPeer(*session, listener, option);

    // The peer never reads: once the socket buffers are full the queue grows to its bound.
    const std::vector<uint8_t> message(250, 'm');
    int sends = 0;
    // The cap ends the loop if the bound should fail to act: 200,000 messages of 250 bytes are 50
    // million bytes. Otherwise the loop ends as soon as the session has stopped itself.
    for (; sends < 200000 && session->IsConnected(); ++sends) session->Send(message);
    EXPECT_FALSE(session->IsConnected());
    EXPECT_LT(sends, 200000);
    ASSERT_TRUE(PumpUntil([&] { return LogHas("event:1"); }));
    EXPECT_EQ(log_, (Log{"event:0", "event:1"}));
    EXPECT_TRUE(peer->WaitForClose(10s));
}

TEST_F(FunapiSessionTest, StopClosesAtOnceDiscardsPendingWorkAndReportsStopped)
{
    LoopbackListener listener;
    auto session = MakeSession();
    auto peer = ConnectPeer(*session, listener);
    // Puts a second event behind the queued Started, so that Stop has more than one item to
    // discard.
    FunapiSessionTesting::InjectTransportEvent(session, TransportProtocol::kTcp, TransportEventType::kReconnecting);

    // Takes effect without a pump: the session is disconnected on return, and what it leaves in
    // the queue is a single Stopped.
    session->Stop();
    EXPECT_FALSE(session->IsConnected());
    EXPECT_TRUE(peer->WaitForClose());
    session->Send(Bytes("dropped"));
    session->Stop(); // nothing left to stop: no second event
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(log_, Log{"event:1"}); // the queued Started and Reconnecting were discarded
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(log_, Log{"event:1"});

    // Logs into the same log_, so a stray event from this session would show as a second entry.
    auto idle = MakeSession();
    idle->Stop(); // never connected: nothing to report
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(log_, Log{"event:1"});
}

TEST_F(FunapiSessionTest, ReleasedSessionStopsItsIoAndDeliversNothing)
{
    LoopbackListener listener;
    auto session = MakeSession();
    auto peer = ConnectPeer(*session, listener);
    ASSERT_TRUE(peer->Write(Frame("unseen")));
    // Leaves work queued in the session at the moment it is released, besides the Started event
    // and perhaps the body.
    FunapiSessionTesting::InjectTransportEvent(session, TransportProtocol::kTcp, TransportEventType::kReconnecting);
    std::weak_ptr<FunapiSession> weak = session;
    session.reset();
    // Expired right after the reset, so neither the socket work nor the queued items may own the
    // session; otherwise dropping the last handle would not end it.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(peer->WaitForClose());
    for (int i = 0; i < 5; ++i) FunapiTasks::UpdateSessions();
    EXPECT_TRUE(log_.empty());
}

TEST_F(FunapiSessionTest, CallbackThatReplacesItsSessionEndsThatSessionsDelivery)
{
    // The logging handler from MakeSession runs ahead of the two added below, so "event:2" is
    // recorded before the session is replaced.
    std::shared_ptr<FunapiSession> holder = MakeSession();
    std::weak_ptr<FunapiSession> first = holder;
    int later_handler_calls = 0;
    holder->AddTransportEventCallback(
        [&](const std::shared_ptr<FunapiSession>& s, TransportProtocol, TransportEventType event) {
            if (event != TransportEventType::kReconnecting) return;
            EXPECT_EQ(s, holder);
            // The pump has to keep the session alive until this handler returns. After that, the
            // remaining handler and the second queued event must be skipped.
            holder = MakeSession(); // drops the only other reference to `s`
        });
    // Must stay uncalled: it comes after the handler that gives the session up.
    holder->AddTransportEventCallback(
        [&](const std::shared_ptr<FunapiSession>&, TransportProtocol, TransportEventType) { ++later_handler_calls; });
    FunapiSessionTesting::InjectTransportEvent(holder, TransportProtocol::kTcp, TransportEventType::kReconnecting);
    FunapiSessionTesting::InjectTransportEvent(holder, TransportProtocol::kTcp, TransportEventType::kDisconnected);

    FunapiTasks::UpdateSessions();
    // The pump has let go of its own reference as well, so the old session is gone once delivery
    // ends.
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(log_, Log{"event:2"});
    EXPECT_EQ(later_handler_calls, 0);

    // The replacement, created mid-pump, works from the next pump on.
    FunapiSessionTesting::InjectTransportEvent(holder, TransportProtocol::kTcp,
                                               TransportEventType::kConnectionTimedOut);
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(log_, (Log{"event:2", "event:4"}));
}

TEST_F(FunapiSessionTest, StopFromACallbackDiscardsTheRestOfTheBatch)
{
    LoopbackListener listener;
    auto session = MakeSession();
    session->AddTransportEventCallback(
        [](const std::shared_ptr<FunapiSession>& s, TransportProtocol, TransportEventType event) {
            if (event == TransportEventType::kStarted) s->Stop();
        });
    auto peer = ConnectPeer(*session, listener); // Started is queued
    // Sits behind Started in the same batch, and is what the Stop in the callback has to throw
    // away.
    FunapiSessionTesting::InjectTransportEvent(session, TransportProtocol::kTcp, TransportEventType::kReconnecting);

    FunapiTasks::UpdateSessions();
    // The Stopped event was queued during this pump, so it is delivered by the next one, not
    // within the same batch.
    EXPECT_EQ(log_, Log{"event:0"});
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(log_, (Log{"event:0", "event:1"}));
    EXPECT_TRUE(peer->WaitForClose());
}

TEST_F(FunapiSessionTest, ReliableSessionDropsBodiesWithoutSequenceNumbers)
{
    EXPECT_TRUE(FunapiSessionOption::Create()->GetSessionReliability());
    LoopbackListener listener;
    auto session = MakeSession(/*reliability=*/true);
    EXPECT_TRUE(session->GetSessionReliability());
    auto peer = ConnectPeer(*session, listener);
    // A plain frame has no sequence number, so the session drops it without calling the receive
    // callback.
    ASSERT_TRUE(peer->Write(Frame("lost")));
    peer->Close();
    ASSERT_TRUE(WaitUntil([&] { return !session->IsConnected(); }));
    FunapiTasks::UpdateSessions();
    // Ends in Disconnected, not Stopped: a dropped body is no stream error, and the connection
    // stays up until the peer closes it.
    EXPECT_EQ(log_, (Log{"event:0", "event:5"}));
}

TEST_F(FunapiSessionTest, InjectedEventsAreDeliveredByThePumpInOrder)
{
    auto session = MakeSession();
    // An injected event takes the same queue as a real one and needs no connection.
    FunapiSessionTesting::InjectTransportEvent(session, TransportProtocol::kTcp,
                                               TransportEventType::kConnectionTimedOut);
    FunapiSessionTesting::InjectTransportEvent(session, TransportProtocol::kTcp, TransportEventType::kReconnecting);
    EXPECT_TRUE(log_.empty());
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(log_, (Log{"event:4", "event:2"}));
}

TEST_F(FunapiSessionTest, EventQueuedByACallbackWaitsForTheNextPump)
{
    auto session = MakeSession();
    session->AddTransportEventCallback([](const std::shared_ptr<FunapiSession>& s, TransportProtocol,
                                          TransportEventType event) {
        if (event == TransportEventType::kReconnecting)
        {
            // Queued while its own session is being delivered. Were it handed over in the same
            // pump, a callback that always queues another event would keep that pump from ending.
            FunapiSessionTesting::InjectTransportEvent(s, TransportProtocol::kTcp, TransportEventType::kDisconnected);
            FunapiTasks::UpdateSessions(); // nested pump: does nothing
        }
    });
    FunapiSessionTesting::InjectTransportEvent(session, TransportProtocol::kTcp, TransportEventType::kReconnecting);
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(log_, Log{"event:2"});
    FunapiTasks::UpdateSessions();
    EXPECT_EQ(log_, (Log{"event:2", "event:5"}));
}

} // namespace

namespace
{

// Repeats one frame back to back, for count * (body size + 1) bytes in a single write.
std::vector<uint8_t> Frames(std::size_t count, const std::string& body)
{
    std::vector<uint8_t> stream;
    const auto frame = Frame(body);
    for (std::size_t i = 0; i < count; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

// What one waiting item counts against a queue bound. It differs from the size on the wire, where
// a 200-byte body takes 201 bytes.
std::size_t Cost(std::size_t body) { return body + FunapiTcpTransportOption::kQueuedItemOverhead; }

} // namespace

// Received bodies that fill the default 4 MiB exactly all wait for the pump; one byte more
// stops the transport after them. None is pumped meanwhile, so all count at once.
TEST_F(FunapiSessionTest, TheReceiveQueueHoldsExactlyItsBound)
{
    constexpr std::size_t kBound = FunapiTcpTransportOption::kDefaultMaxReceiveQueue;
    // 255 is the largest length that one length byte can announce, so the queue fills with as few
    // frames as possible.
    const std::string full(255, 'f');
    const std::size_t fulls = kBound / Cost(full.size());
    // Sized so that its own cost is exactly what the full bodies leave over. The subtraction is
    // unsigned and works only while that rest is larger than the overhead; the two asserts below
    // check the sum and that the body is not empty, since the encoding refuses empty ones.
    const std::string last(kBound - fulls * Cost(full.size()) - FunapiTcpTransportOption::kQueuedItemOverhead, 'l');
    ASSERT_EQ(fulls * Cost(full.size()) + Cost(last.size()), kBound);
    ASSERT_FALSE(last.empty());

    LoopbackListener listener;
    auto session = MakeSession();
    // No option is passed, so the transport runs with its default bound.
    auto peer = ConnectPeer(*session, listener);
    // After the last filling body nothing is left, so the one-byte frame behind it does not fit
    // and stops the transport.
    ASSERT_TRUE(peer->Write(Concat({Frames(fulls, full), Frame(last), Frame("x")})));
    EXPECT_TRUE(peer->WaitForClose(10s));
    FunapiTasks::UpdateSessions();
    // Started, the full bodies, the last one and Stopped.
    ASSERT_EQ(log_.size(), fulls + 3);
    EXPECT_EQ(log_.front(), "event:0");
    // Entry 0 is Started, so the full bodies take entries 1 to fulls, and this is the last of
    // them.
    EXPECT_EQ(log_[fulls], "body:" + full);
    EXPECT_EQ(log_[fulls + 1], "body:" + last);
    EXPECT_EQ(log_.back(), "event:1");
}

// Bounds on what waits hold only while it waits: a session that is pumped, and a peer that
// reads, move forty times each bound through the transport and stay connected. Each batch meets
// the receive bound exactly; the send bound leaves room for one message not yet seen written.
TEST_F(FunapiSessionTest, AServedSessionMovesManyTimesItsBounds)
{
    const std::string body(200, 'r');
    constexpr std::size_t kBatch = 10;
    LoopbackListener listener;
    auto session = MakeSession();
    auto option = FunapiTcpTransportOption::Create();
    option->SetMaxReceiveQueue(kBatch * Cost(body.size()));
    option->SetMaxSendQueue(2 * Cost(body.size()));
    auto peer = ConnectPeer(*session, listener, option);
    // Delivers Started beforehand, so that the rounds log nothing but bodies.
    FunapiTasks::UpdateSessions();
    ASSERT_EQ(log_, Log{"event:0"});

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        log_.clear();
        ASSERT_TRUE(peer->Write(Frames(kBatch, body)));
        // All ten bodies have to be taken out before the next batch is written, because one batch
        // already fills the receive bound.
        ASSERT_TRUE(PumpUntil([&] { return log_.size() >= kBatch; }));
        EXPECT_EQ(log_, Log(kBatch, "body:" + body));
        session->Send(Bytes(body));
        // Reading the 201 bytes back before the next round keeps messages from piling up in the
        // send queue. A failed read gives no value and so compares unequal.
        EXPECT_EQ(peer->ReadExactly(body.size() + 1), Frame(body));
        ASSERT_TRUE(session->IsConnected());
    }
}

// A message that fits the send bound exactly is written; one byte over stops the transport.
TEST_F(FunapiSessionTest, TheSendQueueTakesExactlyItsBound)
{
    const std::string body(200, 's');
    // The first bound equals the cost of the one message sent, the second is a byte smaller.
    for (const std::size_t bound : {Cost(body.size()), Cost(body.size()) - 1})
    {
        SCOPED_TRACE(bound);
        log_.clear();
        LoopbackListener listener;
        auto session = MakeSession();
        auto option = FunapiTcpTransportOption::Create();
        option->SetMaxSendQueue(bound);
        auto peer = ConnectPeer(*session, listener, option);
        session->Send(Bytes(body));
        if (bound == Cost(body.size()))
        {
            EXPECT_EQ(peer->ReadExactly(body.size() + 1), Frame(body));
            EXPECT_TRUE(session->IsConnected());
            FunapiTasks::UpdateSessions();
            EXPECT_EQ(log_, Log{"event:0"});
            continue;
        }
        // Checked straight after Send without waiting, so the message that does not fit has to
        // stop the transport within that call.
        EXPECT_FALSE(session->IsConnected());
        EXPECT_TRUE(peer->WaitForClose());
        FunapiTasks::UpdateSessions();
        EXPECT_EQ(log_, (Log{"event:0", "event:1"}));
    }
}

// A partial frame may wait with exactly the receive buffer's bytes; one more stops.
TEST_F(FunapiSessionTest, APartialFrameWaitsUpToTheReceiveBuffer)
{
    // A 200-byte body's length byte is consumed at once: the 11 bytes after it wait.
    std::vector<uint8_t> partial{200};
    // One length byte of 200 followed by 11 body bytes.
    partial.resize(12, 'p');
    struct Case
    {
        std::size_t max_receive_buffer;
        bool stays;
    };
    // With a limit of 11 the waiting bytes just fit; with 10 they are one too many.
    for (const Case c : {Case{11, true}, Case{10, false}})
    {
        SCOPED_TRACE(c.max_receive_buffer);
        log_.clear();
        LoopbackListener listener;
        auto session = MakeSession();
        auto option = FunapiTcpTransportOption::Create();
        option->SetMaxReceiveBuffer(c.max_receive_buffer);
        auto peer = ConnectPeer(*session, listener, option);
        ASSERT_TRUE(peer->Write(partial));
        if (!c.stays)
        {
            EXPECT_TRUE(peer->WaitForClose());
            ASSERT_TRUE(PumpUntil([&] { return log_.size() >= 2; }));
            EXPECT_EQ(log_, (Log{"event:0", "event:1"}));
            continue;
        }
        // 11 + 189 = 200 completes the body. It is delivered although it is far longer than the
        // limit, which applies to the bytes of an unfinished frame that are left waiting.
        ASSERT_TRUE(peer->Write(std::vector<uint8_t>(189, 'p')));
        ASSERT_TRUE(PumpUntil([&] { return log_.size() >= 2; }));
        EXPECT_EQ(log_, (Log{"event:0", "body:" + std::string(200, 'p')}));
        EXPECT_TRUE(session->IsConnected());
    }
}

// What Stop discards no longer counts: a session stopped with a full receive queue connects
// again and takes a full queue once more (nothing is pumped in between to reset it).
TEST_F(FunapiSessionTest, StopForgetsTheBodiesItDiscarded)
{
    const std::string body(200, 'q');
    constexpr std::size_t kBatch = 10;
    // One session for both rounds, since the test is about what it carries over from the first
    // connection to the second.
    auto session = MakeSession();
    auto option = FunapiTcpTransportOption::Create();
    option->SetMaxReceiveQueue(kBatch * Cost(body.size()));
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        LoopbackListener listener;
        auto peer = ConnectPeer(*session, listener, option);
        ASSERT_TRUE(peer->Write(Frames(kBatch + 1, body))); // fills the queue, then stops
        EXPECT_TRUE(peer->WaitForClose());
        // Only the first round is discarded. The second keeps its items for the pump below, and it
        // could not take ten bodies if the first ten still counted.
        if (round == 0) session->Stop();
    }
    FunapiTasks::UpdateSessions();
    Log expected{"event:0"};
    expected.insert(expected.end(), kBatch, "body:" + body);
    expected.push_back("event:1");
    // One Started, ten bodies and one Stopped, all from the second round: the events of the first
    // were discarded along with its bodies.
    EXPECT_EQ(log_, expected);
}
