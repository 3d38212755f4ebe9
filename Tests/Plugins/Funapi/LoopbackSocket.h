#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Plain blocking sockets on loopback for the tests, every wait bounded by a timeout.
namespace funapi_test
{

using namespace std::chrono_literals;

// Where a protocol fixes the port, each test case takes a slot of its own, so that cases can run in
// parallel: 127.0.<attempt>.<slot>. A case moves on to the next attempt when another process
// holds the address (another checkout running the same tests).
inline constexpr int kAddressAttempts = 8;
std::string LoopbackAddress(int slot, int attempt = 0);

// A TCP socket bound to a loopback address, 127.0.0.1 on an ephemeral port unless told
// otherwise. With `listen` false nothing listens on the port while the object lives, so a
// connect to it is refused.
class LoopbackListener
{
public:
    explicit LoopbackListener(bool listen = true, int backlog = 16, const std::string& address = "127.0.0.1",
                              std::uint16_t port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // False when the address and port could not be had (another process holds them).
    bool bound() const { return port_ != 0; }
    int port() const { return port_; }
    // Accepts one connection; -1 on timeout.
    int Accept(std::chrono::milliseconds timeout = 3s);

private:
    int fd_ = -1;
    int port_ = 0;
};

// One accepted connection.
class PeerConnection
{
public:
    explicit PeerConnection(int fd) : fd_(fd) {}
    // Connects to address:port; `receive_buffer` (bytes, 0: the system's) is set before connecting,
    // so a peer that does not read fills up soon.
    static PeerConnection ConnectTo(const std::string& address, std::uint16_t port, int receive_buffer = 0);
    PeerConnection(PeerConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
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

} // namespace funapi_test
