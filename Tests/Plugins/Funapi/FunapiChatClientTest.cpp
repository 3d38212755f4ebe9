#include "FunapiChatClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChatServerTestSupport.h"
#include "ChatTestSupport.h"
#include "FunapiChatClientTesting.h"
#include "FunapiLog.h"
#include "FunapiSessionTesting.h"
#include "FunapiTasks.h"
#include "LoopbackSocket.h"
#include "TestEncoding.h"
#include "Waiting.h"

namespace {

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
using funapi_test::LoopbackListener;
using funapi_test::Concat;
using funapi_test::PeerConnection;
using funapi_test::PumpUntil;
using funapi_test::WaitUntil;
using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::string>;

// The chat against a bare socket that stands where the chat server would, on the case's own
// loopback address at the chat port.
class FunapiChatClientTest : public ::testing::Test {
 protected:
  void SetUp() override { FChatClientTesting::Reset(); }
  void TearDown() override { FChatClientTesting::Reset(); }

  void BindServer(int slot) {
    for (int attempt = 0; attempt < funapi_test::kAddressAttempts; ++attempt) {
      const std::string address = funapi_test::LoopbackAddress(slot, attempt);
      server_ = std::make_unique<LoopbackListener>(true, 16, address, FChatClient::ChatPort);
      if (server_->bound()) {
        FChatClient::SetServerAddress(address);
        return;
      }
    }
    FAIL() << "no loopback address free for slot " << slot;
  }

  // Connects the client and returns the accepted connection once the listener heard "joined".
  std::unique_ptr<PeerConnection> Join(const std::string& tag) {
    client_->Connect(&listener_, tag);
    auto peer = std::make_unique<PeerConnection>(server_->Accept());
    EXPECT_TRUE(peer->valid());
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

TEST_F(FunapiChatClientTest, SendsTaggedLinesOnlyWhileJoined) {
  BindServer(2);
  listener_.client = client_;
  client_->Send("no session");
  client_->Connect(&listener_, "p1");
  client_->Send("not joined yet");
  PeerConnection peer(server_->Accept());
  ASSERT_TRUE(PumpUntil([&] { return listener_.Has("joined"); }));
  EXPECT_EQ(listener_.joined_at_call, std::vector<bool>{true});

  client_->Send("hi");
  auto wire = peer.ReadExactly(23);
  ASSERT_TRUE(wire.has_value());
  EXPECT_EQ(*wire, (Bytes{0x15, 0x00, 0x08, 0xC1, 0x86, 0xBD, 0xEA, 0x04, 0x10, 0x01, 0x1A, 0x02,
                          0x70, 0x31, 0x22, 0x07, 0x5B, 0x70, 0x31, 0x5D, 0x20, 0x68, 0x69}));

  // An empty name tag still frames the text.
  auto second = Join("");
  client_->Send("hi");
  auto body = ReadFrame(*second);
  ASSERT_TRUE(body.has_value());
  std::string nickname = "unset";
  EXPECT_EQ(MessageOf(*body, &nickname), "[] hi");
  EXPECT_EQ(nickname, "");
}

TEST_F(FunapiChatClientTest, LineThatDoesNotFitAFrameIsDroppedAndTheConnectionStays) {
  BindServer(3);
  auto peer = Join("p1");
  // The text lengths whose message is exactly 4098 and 4099 bytes.
  auto message_bytes = [](std::size_t text) { return ChatBody("p1", "[p1] " + std::string(text, 't')).size(); };
  std::size_t fits = 0;
  while (message_bytes(fits + 1) <= fun::kBoostChatMaxBody) ++fits;
  ASSERT_EQ(message_bytes(fits), 4098u);
  ASSERT_EQ(message_bytes(fits + 1), 4099u);

  client_->Send(std::string(fits + 1, 't'));
  client_->Send(std::string(0x8000, 't'));
  client_->Send(std::string(fits, 't'));
  auto body = ReadFrame(*peer);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->size(), 4098u);
  EXPECT_EQ(MessageOf(*body), "[p1] " + std::string(fits, 't'));
  EXPECT_TRUE(client_->IsJoined());
}

TEST_F(FunapiChatClientTest, ReceivedLinesReachTheListenerOnePerDrainInOrder) {
  BindServer(4);
  auto peer = Join("p1");
  const std::string longest = ChatBody("p2", "[p2] " + std::string(4078, 'l'));
  ASSERT_EQ(longest.size(), 4098u);
  ZOLChatMessage incomplete;  // lacks the required fields but carries a message
  incomplete.set_message("[p2] c");
  const Bytes last = ChatFrame(ChatBody("p2", "[p2] d"));

  // Several frames in one write: a plain line, a line with a zero byte, bytes that are no
  // message (a text field that claims more bytes than it has: what the parser took of it), a
  // message whose text is followed by a broken field (the text read before the break), a body
  // broken before any text (an empty line), an incomplete message, the longest.
  ASSERT_TRUE(peer->Write(Concat({ChatFrame(ChatBody("p2", "[p2] a")),
                                  ChatFrame(ChatBody("p2", std::string("[p2] b\0hidden", 13))),
                                  ChatFrame(std::string("\x22\x10x", 3)),
                                  ChatFrame(ChatBody("p2", "[p2] e") + std::string("\x2a\x10x", 3)),
                                  ChatFrame(std::string("\x08", 1)),
                                  ChatFrame(incomplete.SerializePartialAsString()), ChatFrame(longest)})));
  // Then a frame byte by byte.
  for (uint8_t byte : last) ASSERT_TRUE(peer->Write({byte}));
  ASSERT_TRUE(PumpUntil([] { return FChatClientTesting::QueuedLines() == 8; }));

  const Log expected{"joined",      "line:[p2] a", "line:[p2] b", "line:x", "line:[p2] e", "line:", "line:[p2] c",
                     "line:[p2] " + std::string(4078, 'l'), "line:[p2] d"};
  for (std::size_t drained = 1; drained <= 9; ++drained) {
    client_->DrainReceived();
    EXPECT_EQ(listener_.log.size(), std::min<std::size_t>(drained + 1, expected.size()));
  }
  EXPECT_EQ(listener_.log, expected);
}

TEST_F(FunapiChatClientTest, LengthPrefixOutsideTheRangeStopsTheSession) {
  BindServer(5);
  std::size_t queued = 0;
  for (std::size_t length : {0x0000u, 0x1003u, 0x8000u}) {
    SCOPED_TRACE(length);
    listener_.log.clear();
    auto peer = Join("p1");
    ASSERT_TRUE(peer->Write(Concat({ChatFrame(ChatBody("p2", "[p2] before")), LengthPrefix(length),
                                    ChatFrame(ChatBody("p2", "[p2] forged"))})));
    ASSERT_TRUE(PumpUntil([&] { return listener_.Has("error:1:kStopped"); }));
    EXPECT_TRUE(peer->WaitForClose());
    EXPECT_EQ(FChatClientTesting::Session(), nullptr);
    EXPECT_FALSE(client_->IsJoined());
    client_->Send("after");  // no session: nothing happens
    EXPECT_EQ(FChatClientTesting::QueuedLines(), ++queued) << "only the line before the bad length";
  }
}

TEST_F(FunapiChatClientTest, TransportEventsMapToChatCodesByName) {
  BindServer(6);
  listener_.client = client_;
  auto peer = Join("p1");
  listener_.log.clear();
  listener_.joined_at_call.clear();
  const auto session = FChatClientTesting::Session();
  for (TransportEventType event :
       {TransportEventType::kReconnecting, TransportEventType::kStarted, TransportEventType::kConnectionTimedOut,
        TransportEventType::kDisconnected, TransportEventType::kConnectionFailed, TransportEventType::kStarted,
        TransportEventType::kStopped}) {
    FunapiSessionTesting::InjectTransportEvent(session, TransportProtocol::kTcp, event);
  }
  FunapiTasks::UpdateSessions();
  EXPECT_EQ(listener_.log, (Log{"error:5:kReconnecting", "joined", "error:3:kConnectionTimedOut",
                                "error:4:kDisconnected", "error:2:kConnectionFailed", "joined", "error:1:kStopped"}));
  EXPECT_EQ(listener_.joined_at_call, (std::vector<bool>{false, true, false, false, false, true, false}));
  EXPECT_EQ(FChatClientTesting::Session(), nullptr);
}

TEST_F(FunapiChatClientTest, ReconnectFromInsideTheStoppedCallbackKeepsTheNewSession) {
  BindServer(7);
  auto first = Join("p1");
  const auto stopped = FChatClientTesting::Session();
  listener_.on_error = [&](int32_t code) {
    if (code == 1) client_->Connect(&listener_, "p1-again");
  };
  stopped->Stop();
  ASSERT_TRUE(PumpUntil([&] { return listener_.Has("error:1:kStopped"); }));
  const auto replacement = FChatClientTesting::Session();
  ASSERT_NE(replacement, nullptr);
  EXPECT_NE(replacement, stopped);

  PeerConnection second(server_->Accept());
  ASSERT_TRUE(PumpUntil([&] { return listener_.log.back() == "joined"; }));
  client_->Send("back");
  auto body = ReadFrame(second);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(MessageOf(*body), "[p1-again] back");
}

TEST_F(FunapiChatClientTest, NoEventReachesADetachedListenerOrADroppedClient) {
  BindServer(8);
  auto peer = Join("p1");
  const Log joined{"joined"};

  // Detached, with the client alive: the flag still follows the session, the listener hears nothing.
  FChatClient::DetachListener(&listener_);
  FunapiSessionTesting::InjectTransportEvent(FChatClientTesting::Session(), TransportProtocol::kTcp,
                                             TransportEventType::kReconnecting);
  FunapiTasks::UpdateSessions();
  EXPECT_FALSE(client_->IsJoined());
  EXPECT_EQ(listener_.log, joined);

  // Dropped client: its listener goes with it, the session stays and keeps queuing lines.
  client_->Connect(&listener_, "p1");
  PeerConnection again(server_->Accept());
  ASSERT_TRUE(PumpUntil([&] { return listener_.log.size() == 2; }));
  std::weak_ptr<FChatClient> weak = client_;
  // Queued while the client lives, delivered after it went.
  FunapiSessionTesting::InjectTransportEvent(FChatClientTesting::Session(), TransportProtocol::kTcp,
                                             TransportEventType::kReconnecting);
  client_.reset();
  EXPECT_TRUE(weak.expired());
  ASSERT_TRUE(again.Write(ChatFrame(ChatBody("p2", "[p2] while away"))));
  FunapiSessionTesting::InjectTransportEvent(FChatClientTesting::Session(), TransportProtocol::kTcp,
                                             TransportEventType::kReconnecting);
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
  EXPECT_EQ(next.log, (Log{"joined", "line:[p2] while away"}));
  EXPECT_EQ(listener_.log, (Log{"joined", "joined"}));
}

TEST_F(FunapiChatClientTest, QueueKeepsTheNewestLinesAndLogsWhatItDrops) {
  BindServer(9);
  auto peer = Join("p1");
  static_assert(FChatClient::MaxQueuedLines == 1024);
  struct Case {
    std::size_t received;
    std::size_t first_kept;
    std::size_t log_lines;
  };
  // Exactly the 1,024 the queue keeps, then three past them: the first drop is logged.
  for (const Case c : {Case{1024, 0, 0}, Case{1027, 3, 1}}) {
    SCOPED_TRACE(c.received);
    std::vector<std::string> logged;
    fun::SetLogHandler([&logged](const std::string& line) { logged.push_back(line); });
    for (std::size_t i = 0; i < c.received; ++i) {
      const std::string body = ChatBody("p2", "line " + std::to_string(i));
      FChatClient::OnReceive(nullptr, TransportProtocol::kTcp, Bytes(body.begin(), body.end()));
    }
    fun::SetLogHandler(nullptr);
    EXPECT_EQ(FChatClientTesting::QueuedLines(), 1024u);
    ASSERT_EQ(logged.size(), c.log_lines);
    if (c.log_lines > 0) {
      EXPECT_NE(logged[0].find("1 of the oldest dropped"), std::string::npos) << logged[0];
    }

    client_->DrainReceived();
    EXPECT_EQ(listener_.log.back(), "line:line " + std::to_string(c.first_kept));
    while (FChatClientTesting::QueuedLines() > 0) client_->DrainReceived();
    EXPECT_EQ(listener_.log.back(), "line:line " + std::to_string(c.received - 1));
  }
}

}  // namespace
