/*
 * Runs the chat client against a chat server inside the test process, over loopback TCP, with a
 * second participant and a raw socket as further peers. A test starts the server first, because
 * that also sets the address the client connects to, then connects and waits for the joins before
 * it sends. What the client receives goes from DrainReceived into the listener's log, while the
 * second participant collects lines straight from its session callback. Both move only while
 * PumpUntil pumps, so each wait for a line is a pumping wait.
 */
#include "FunapiChatClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChatServerTestSupport.h"
#include "ChatTestSupport.h"
#include "FunapiChatClientTesting.h"
#include "FunapiSession.h"
#include "LoopbackSocket.h"
#include "TarnChat/ChatServer.h"
#include "Waiting.h"

namespace {

using chat_test::ChatBody;
using chat_test::MessageOf;
using chat_test::RecordingChatListener;
using chat_test::StartChatServer;
using fun::FunapiSession;
using fun::TransportEventType;
using fun::TransportProtocol;
using funapi_test::PumpUntil;
using funapi_test::WaitUntil;
using Log = std::vector<std::string>;

// A second participant in the same process: the chat state is one per process, so this one
// speaks "BoostChat" through a session of its own.
struct OtherParticipant {
  std::shared_ptr<FunapiSession> session;
  std::vector<std::string> lines;
  bool started = false;

  // Both callbacks are added before Connect, so no event can pass unrecorded. They capture this,
  // so the object has to stay where it was built while its session lives.
  explicit OtherParticipant(const std::string& host) {
    auto option = fun::FunapiSessionOption::Create();
    // With reliability on, a session drops bodies that carry no sequence numbers, and the relayed
    // lines would not show up.
    option->SetSessionReliability(false);
    session = FunapiSession::Create(host, option);
    session->AddTransportEventCallback([this](const std::shared_ptr<FunapiSession>&, TransportProtocol,
                                              TransportEventType event) {
      started = started || event == TransportEventType::kStarted;
    });
    session->AddBoostChatRecvCallback(
        [this](const std::shared_ptr<FunapiSession>&, TransportProtocol, const std::vector<uint8_t>& body) {
          // A body that is no message still takes a place in lines, so the size checks notice it
          // although LinesFrom skips it.
          lines.push_back(MessageOf(body).value_or("<not a message>"));
        });
    session->Connect(TransportProtocol::kTcp, FChatClient::ChatPort, fun::FunEncoding::kBoostChat);
  }

  void Say(const std::string& text) {
    // The tag is put into the text here, so Say("uno") arrives as "[p2] uno", the form LinesFrom
    // looks for. FChatClient::Send is given bare text instead.
    const std::string body = ChatBody("p2", "[p2] " + text);
    session->Send(std::vector<uint8_t>(body.begin(), body.end()));
  }
};

// Lines of `from` in `lines`, in their order.
Log LinesFrom(const Log& lines, const std::string& tag) {
  Log out;
  for (const std::string& line : lines)
    if (line.rfind("[" + tag + "] ", 0) == 0) out.push_back(line);
  return out;
}

// Holds one client, its listener and the running server. Client state and server address are
// shared by the whole process, hence the reset on both sides of a test; the one in TearDown runs
// while listener_ still exists.
class FunapiChatServerTest : public ::testing::Test {
 protected:
  void SetUp() override { FChatClientTesting::Reset(); }
  void TearDown() override { FChatClientTesting::Reset(); }

  // Has to come before any Connect, since the client takes its address from SetServerAddress. The
  // tests here use different slots.
  void Start(int slot, TarnChat::ChatServerConfig config = {}) {
    running_ = StartChatServer(slot, config);
    ASSERT_TRUE(running_.server);
    FChatClient::SetServerAddress(running_.host);
  }

  // Waits for exactly n connections; a missing stats result counts as not yet. Tests call it
  // before sending, so that the relay already knows all participants.
  bool ServerConnections(std::size_t n) {
    return WaitUntil([&] {
      auto stats = running_.server->stats();
      return stats && stats->connections == n;
    });
  }

  // Drains one line per pump until the listener holds `n` lines.
  bool DrainUntilLines(std::size_t n) {
    return PumpUntil([&] {
      client_->DrainReceived();
      return LinesFrom(Lines(), "p1").size() + LinesFrom(Lines(), "p2").size() >= n;
    });
  }

  Log Lines() const {
    Log out;
    // Keeps the "line:" entries and cuts those 5 characters, so "line:[p1] one" gives "[p1] one";
    // "joined" and "error:" entries are left out.
    for (const std::string& entry : listener_.log)
      if (entry.rfind("line:", 0) == 0) out.push_back(entry.substr(5));
    return out;
  }

  chat_test::RunningServer running_;
  std::shared_ptr<FChatClient> client_ = FChatClient::Create();
  RecordingChatListener listener_;
};

TEST_F(FunapiChatServerTest, TwoParticipantsSeeEachOthersLinesInOrder) {
  Start(10);
  client_->Connect(&listener_, "p1");
  OtherParticipant other(running_.host);
  ASSERT_TRUE(PumpUntil([&] { return listener_.Has("joined") && other.started; }));
  ASSERT_TRUE(ServerConnections(2));

  for (const char* text : {"one", "two", "three"}) client_->Send(text);
  for (const char* text : {"uno", "dos"}) other.Say(text);
  ASSERT_TRUE(DrainUntilLines(5));
  ASSERT_TRUE(PumpUntil([&] { return other.lines.size() >= 5; }));

  // Every line exactly once on each side (the server relays to the sender too), each sender's in order.
  const Log mine{"[p1] one", "[p1] two", "[p1] three"};
  const Log theirs{"[p2] uno", "[p2] dos"};
  // 3 lines from p1 and 2 from p2 make 5. How the two senders interleave is left open; only the
  // order within a sender is compared.
  EXPECT_EQ(Lines().size(), 5u);
  EXPECT_EQ(LinesFrom(Lines(), "p1"), mine);
  EXPECT_EQ(LinesFrom(Lines(), "p2"), theirs);
  EXPECT_EQ(other.lines.size(), 5u);
  EXPECT_EQ(LinesFrom(other.lines, "p1"), mine);
  EXPECT_EQ(LinesFrom(other.lines, "p2"), theirs);
}

TEST_F(FunapiChatServerTest, StoppedServerReportsDisconnected) {
  Start(11);
  client_->Connect(&listener_, "p1");
  ASSERT_TRUE(PumpUntil([&] { return listener_.Has("joined"); }));
  running_.server->stop();
  // Waits for the log to hold two entries, so the comparison also shows that nothing came between
  // the join and the error.
  ASSERT_TRUE(PumpUntil([&] { return listener_.log.size() == 2; }));
  EXPECT_EQ(listener_.log, (Log{"joined", "error:4:kDisconnected"}));
  EXPECT_FALSE(client_->IsJoined());
}

TEST_F(FunapiChatServerTest, NothingListeningReportsConnectionFailed) {
  // Held without listening, so nobody else can listen there meanwhile.
  std::unique_ptr<funapi_test::LoopbackListener> held;
  // Tries further loopback addresses until the port can be bound on one, and points the client at
  // that same address. The null test covers the first pass, when nothing is held yet.
  for (int attempt = 0; attempt < funapi_test::kAddressAttempts && !(held && held->bound()); ++attempt) {
    held = std::make_unique<funapi_test::LoopbackListener>(false, 0, funapi_test::LoopbackAddress(12, attempt),
                                                            FChatClient::ChatPort);
    if (held->bound()) FChatClient::SetServerAddress(funapi_test::LoopbackAddress(12, attempt));
  }
  ASSERT_TRUE(held && held->bound());
  client_->Connect(&listener_, "p1");
  ASSERT_TRUE(PumpUntil([&] { return !listener_.log.empty(); }));
  EXPECT_EQ(listener_.log, Log{"error:2:kConnectionFailed"});
  EXPECT_FALSE(client_->IsJoined());
}

TEST_F(FunapiChatServerTest, SlowReaderDoesNotSlowTheOthers) {
  TarnChat::ChatServerConfig config;
  // The readers are held once 64 KiB wait for the slow one, which goes after its deadline.
  config.readerHighMarkBytes = 64 * 1024;
  config.readerLowMarkBytes = 32 * 1024;
  config.senderHighMarkBytes = 32 * 1024;
  config.senderLowMarkBytes = 16 * 1024;
  config.drainDeadline = std::chrono::milliseconds(300);
  // Small socket buffers here and on the slow peer make the backlog build up in the server's own
  // queue, where the marks apply, rather than in the kernel.
  config.socketSendBufferBytes = 4096;
  Start(13, config);
  funapi_test::PeerConnection slow =
      funapi_test::PeerConnection::ConnectTo(running_.host, FChatClient::ChatPort, /*receive_buffer=*/4096);
  ASSERT_TRUE(slow.valid());
  client_->Connect(&listener_, "p1");
  OtherParticipant other(running_.host);
  ASSERT_TRUE(PumpUntil([&] { return listener_.Has("joined") && other.started; }));
  // The slow socket counts too: it, the client and the other participant make three.
  ASSERT_TRUE(ServerConnections(3));

  // Round by round, each round's lines reach both readers while the slow one reads nothing; in
  // all, far more than its buffers and its queue hold.
  constexpr std::size_t kRounds = 60;
  // 60 rounds of two lines with over 2000 characters each are more than 240,000 bytes for the slow
  // peer, against a high mark of 65,536.
  const std::string filler(2000, 'f');
  Log mine, theirs;
  for (std::size_t i = 0; i < kRounds; ++i) {
    client_->Send(std::to_string(i) + filler);
    other.Say(std::to_string(i) + filler);
    mine.push_back("[p1] " + std::to_string(i) + filler);
    theirs.push_back("[p2] " + std::to_string(i) + filler);
    // Waiting for both readers before the next round keeps their own backlog to about two lines,
    // so the slow peer is the one that falls behind. Round 0 waits for 2 lines, round 59 for 120.
    ASSERT_TRUE(DrainUntilLines(2 * (i + 1))) << "round " << i;
    ASSERT_TRUE(PumpUntil([&] { return other.lines.size() >= 2 * (i + 1); })) << "round " << i;
  }
  EXPECT_EQ(LinesFrom(Lines(), "p1"), mine);
  EXPECT_EQ(LinesFrom(Lines(), "p2"), theirs);
  EXPECT_EQ(LinesFrom(other.lines, "p1"), mine);
  EXPECT_EQ(LinesFrom(other.lines, "p2"), theirs);

  auto stats = running_.server->stats();
  ASSERT_TRUE(stats.has_value());
  // Just the slow peer was dropped, which leaves the two readers of the three connections.
  EXPECT_EQ(stats->droppedReaders, 1u);
  EXPECT_EQ(stats->connections, 2u);
  EXPECT_TRUE(slow.WaitForClose());
  EXPECT_TRUE(client_->IsJoined());
}

}  // namespace
