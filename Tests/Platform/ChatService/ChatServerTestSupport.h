#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackSocket.h"
#include "TarnChat/ChatServer.h"

namespace chat_test {

// A chat server on the first free address of the case's slot (the port is fixed).
struct RunningServer {
  std::unique_ptr<TarnChat::ChatServer> server;
  std::string host;
};

inline RunningServer StartChatServer(int slot, TarnChat::ChatServerConfig config = {}) {
  for (int attempt = 0; attempt < funapi_test::kAddressAttempts; ++attempt) {
    config.bindAddress = funapi_test::LoopbackAddress(slot, attempt);
    auto server = std::make_unique<TarnChat::ChatServer>(config);
    if (server->start()) return {std::move(server), config.bindAddress};
  }
  return {};
}

// A 2-byte little-endian length, then the body.
inline std::vector<uint8_t> LengthPrefix(std::size_t length) {
  return {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>((length >> 8) & 0xFF)};
}

inline std::vector<uint8_t> ChatFrame(const std::string& body) {
  std::vector<uint8_t> frame(2 + body.size());
  frame[0] = static_cast<uint8_t>(body.size() & 0xFF);
  frame[1] = static_cast<uint8_t>((body.size() >> 8) & 0xFF);
  std::copy(body.begin(), body.end(), frame.begin() + 2);
  return frame;
}

}  // namespace chat_test
