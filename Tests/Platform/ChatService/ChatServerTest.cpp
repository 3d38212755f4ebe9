/*
 * Runs the chat relay over real loopback sockets, apart from one test that only parses arguments.
 * The socket tests start a server on an address slot of their own, because the port is fixed, then
 * connect peers and compare relayed bytes, closes and the counters from stats(). A TCP connect can
 * succeed before the server has registered the peer, so tests wait for the connection count before
 * they rely on who is connected. Expected bytes are built with the same helpers that build the
 * input.
 */
#include "TarnChat/ChatServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ChatServerTestSupport.h"
#include "LoopbackSocket.h"
#include "TestEncoding.h"
#include "Waiting.h"

namespace {

using chat_test::ChatFrame;
using chat_test::LengthPrefix;
using chat_test::StartChatServer;
using funapi_test::Concat;
using funapi_test::PeerConnection;
using funapi_test::WaitUntil;
using TarnChat::ChatServer;
using TarnChat::ChatServerConfig;
using TarnChat::kChatPort;
using Bytes = std::vector<uint8_t>;

// Waits until the server has taken `n` connections, so that what is sent next reaches them all.
bool ConnectionsReach(const ChatServer& server, std::size_t n) {
  // An empty stats() result counts as "not yet". The test is for equality, so a connection left
  // over from an earlier step also keeps it waiting.
  return WaitUntil([&] {
    auto stats = server.stats();
    return stats && stats->connections == n;
  });
}

TEST(ChatServer, RelaysEveryFrameToEveryConnectionInOrder) {
  auto running = StartChatServer(20);
  ASSERT_TRUE(running.server);
  PeerConnection a = PeerConnection::ConnectTo(running.host, kChatPort);
  PeerConnection b = PeerConnection::ConnectTo(running.host, kChatPort);
  PeerConnection c = PeerConnection::ConnectTo(running.host, kChatPort);
  ASSERT_TRUE(a.valid() && b.valid() && c.valid());
  ASSERT_TRUE(ConnectionsReach(*running.server, 3));

  // Lengths at both ends of the range; one frame byte by byte, two in one write.
  const Bytes first = ChatFrame("x");
  // 4098 is 0x1002, the longest body accepted; the next test shows 0x1003 being refused.
  const Bytes longest = ChatFrame(std::string(4098, 'L'));
  // Even the two length bytes are written separately, so the server has to keep a partial header
  // until the rest arrives.
  for (uint8_t byte : first) ASSERT_TRUE(a.Write({byte}));
  ASSERT_TRUE(a.Write(Concat({longest, ChatFrame("a3")})));
  const Bytes from_a = Concat({first, longest, ChatFrame("a3")});
  // The sender is among the readers: a frame comes back to the connection that wrote it. Each
  // reads 3 + 4100 + 4 = 4107 bytes.
  for (PeerConnection* reader : {&a, &b, &c}) {
    auto got = reader->ReadExactly(from_a.size());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, from_a);
  }

  ASSERT_TRUE(b.Write(ChatFrame("b1")));
  for (PeerConnection* reader : {&a, &b, &c}) {
    auto got = reader->ReadExactly(4);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, ChatFrame("b1"));
  }
  // Counts frames taken in, not deliveries: three from a and one from b, although each went to
  // three readers.
  EXPECT_EQ(running.server->stats()->relayedFrames, 4u);
}

TEST(ChatServer, BadLengthClosesThatConnectionOnly) {
  auto running = StartChatServer(21);
  ASSERT_TRUE(running.server);
  PeerConnection good = PeerConnection::ConnectTo(running.host, kChatPort);
  ASSERT_TRUE(good.valid());
  std::size_t expected_bad = 0;
  // Zero, one above the longest body, the sign bit of a 16-bit value, and the largest value the
  // prefix can hold.
  for (std::size_t length : {0x0000u, 0x1003u, 0x8000u, 0xFFFFu}) {
    SCOPED_TRACE(length);
    PeerConnection bad = PeerConnection::ConnectTo(running.host, kChatPort);
    ASSERT_TRUE(bad.valid());
    // The good connection plus this one. Reaching exactly 2 also shows that the previous bad
    // connection has been removed.
    ASSERT_TRUE(ConnectionsReach(*running.server, 2));
    // A valid frame follows the bad length. If the server resynchronised and relayed it, the good
    // reader would get "hidden" before "still".
    ASSERT_TRUE(bad.Write(Concat({LengthPrefix(length), ChatFrame("hidden")})));
    EXPECT_TRUE(bad.WaitForClose());
    EXPECT_EQ(running.server->stats()->badFrames, ++expected_bad);

    ASSERT_TRUE(good.Write(ChatFrame("still")));
    auto got = good.ReadExactly(7);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, ChatFrame("still"));
  }
}

TEST(ChatServer, StalledWriteDropsThatReaderAfterItsDeadline) {
  // The server's clock is this counter, so the write deadline passes when the test says so and not
  // on a slow machine. The lambda shares ownership, and the atomic allows the test to advance it
  // while the server reads it.
  auto now = std::make_shared<std::atomic<std::int64_t>>(0);
  ChatServerConfig config;
  config.clock = [now] { return now->load(); };
  config.writeTimeout = std::chrono::milliseconds(1000);
  // Small buffers at both ends make the unread frames pile up in the server's queue instead of in
  // the kernel.
  config.socketSendBufferBytes = 4096;
  auto running = StartChatServer(22, config);
  ASSERT_TRUE(running.server);
  PeerConnection stalled = PeerConnection::ConnectTo(running.host, kChatPort, /*receive_buffer=*/4096);
  PeerConnection writer = PeerConnection::ConnectTo(running.host, kChatPort);
  ASSERT_TRUE(stalled.valid() && writer.valid());
  ASSERT_TRUE(ConnectionsReach(*running.server, 2));

  // Far more than the stalled reader's buffers hold, far less than its queue may.
  const Bytes frame = ChatFrame(std::string(4000, 'w'));
  // 40 frames of 4002 bytes come to 160,080 bytes for each reader.
  constexpr int kFrames = 40;
  for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(writer.Write(frame));
  auto echoed = writer.ReadExactly(frame.size() * kFrames);
  ASSERT_TRUE(echoed.has_value()) << "the stalled reader held up the writer";
  EXPECT_EQ(running.server->stats()->droppedReaders, 0u);

  // Moves the clock from 0 to exactly writeTimeout, so the drop must come at the deadline and not
  // just after it.
  now->fetch_add(1000);
  EXPECT_TRUE(WaitUntil([&] { return running.server->stats()->droppedReaders == 1; }));
  EXPECT_TRUE(stalled.WaitForClose());
  EXPECT_EQ(running.server->stats()->connections, 1u);
}

TEST(ChatServer, RefusesConnectionsBeyondItsLimit) {
  ChatServerConfig config;
  config.maxClients = 1;
  auto running = StartChatServer(23, config);
  ASSERT_TRUE(running.server);
  PeerConnection first = PeerConnection::ConnectTo(running.host, kChatPort);
  // Without this wait the second peer might be registered first and take the only place.
  ASSERT_TRUE(ConnectionsReach(*running.server, 1));
  PeerConnection second = PeerConnection::ConnectTo(running.host, kChatPort);
  // Refusal shows as a close after connecting, not as a failed connect.
  EXPECT_TRUE(second.WaitForClose());
  EXPECT_EQ(running.server->stats()->refusedConnections, 1u);

  ASSERT_TRUE(first.Write(ChatFrame("ok")));
  auto got = first.ReadExactly(4);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, ChatFrame("ok"));
}

TEST(ChatServer, ArgumentsNameOnlyTheBindAddress) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string bind;
  };
  // No arguments keep the default address. A flag without a value, an empty value and an unknown
  // flag are refused, and each refusal must leave an error text.
  const Case cases[] = {
      {{}, true, "127.0.0.1"},
      {{"--bind", "127.0.0.5"}, true, "127.0.0.5"},
      {{"--bind"}, false, ""},
      {{"--bind", ""}, false, ""},
      {{"--port", "10111"}, false, ""},
  };
  for (const Case& c : cases) {
    ChatServerConfig config;
    std::string error;
    EXPECT_EQ(TarnChat::parseChatServerArguments(c.args, config, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(config.bindAddress, c.bind);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(ChatServer, AddressInUseIsReported) {
  auto running = StartChatServer(24);
  ASSERT_TRUE(running.server);
  ChatServerConfig config;
  config.bindAddress = running.host;
  // Takes the address the first server really got, which may not be the slot's first choice, so
  // the clash is certain.
  ChatServer second(config);
  std::string error;
  EXPECT_FALSE(second.listen(&error));
  EXPECT_NE(error.find(running.host + ":10111"), std::string::npos) << error;
}

}  // namespace
