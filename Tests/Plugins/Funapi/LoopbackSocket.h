#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// Plain blocking sockets on 127.0.0.1 for the tests, every wait bounded by a timeout.
namespace funapi_test {

using namespace std::chrono_literals;

// A TCP socket bound to 127.0.0.1 on an ephemeral port. With `listen` false nothing listens on
// the port while the object lives, so a connect to it is refused.
class LoopbackListener {
 public:
  explicit LoopbackListener(bool listen = true, int backlog = 16);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  // Accepts one connection; -1 on timeout.
  int Accept(std::chrono::milliseconds timeout = 3s);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One accepted connection.
class PeerConnection {
 public:
  explicit PeerConnection(int fd) : fd_(fd) {}
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  bool valid() const { return fd_ >= 0; }
  bool Write(const std::vector<uint8_t>& bytes);
  // Exactly `n` bytes, or nullopt on timeout or end of stream.
  std::optional<std::vector<uint8_t>> ReadExactly(std::size_t n, std::chrono::milliseconds timeout = 3s);
  // True when the other side closes within the timeout (bytes that arrive first are discarded).
  bool WaitForClose(std::chrono::milliseconds timeout = 3s);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace funapi_test
