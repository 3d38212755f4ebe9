#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace funapi_test
{
namespace
{

bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool ToAddress(const std::string& address, std::uint16_t port, sockaddr_in& out)
{
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

} // namespace

std::string LoopbackAddress(int slot, int attempt)
{
    return "127.0." + std::to_string(attempt) + "." + std::to_string(slot);
}

LoopbackListener::LoopbackListener(bool listen, int backlog, const std::string& address, std::uint16_t port)
{
    sockaddr_in addr{};
    if (!ToAddress(address, port, addr)) return;
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    // A fixed port may still have connections of an earlier case in TIME_WAIT. A socket that only
    // holds the port goes without, so that nobody else can bind it meanwhile.
    const int on = 1;
    if (listen && port != 0) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (listen) ::listen(fd_, backlog);
}

LoopbackListener::~LoopbackListener()
{
    if (fd_ >= 0) ::close(fd_);
}

int LoopbackListener::Accept(std::chrono::milliseconds timeout)
{
    if (!WaitReadable(fd_, std::chrono::steady_clock::now() + timeout)) return -1;
    return ::accept(fd_, nullptr, nullptr);
}

PeerConnection PeerConnection::ConnectTo(const std::string& address, std::uint16_t port, int receive_buffer)
{
    sockaddr_in addr{};
    if (!ToAddress(address, port, addr)) return PeerConnection(-1);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return PeerConnection(-1);
    if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    {
        ::close(fd);
        return PeerConnection(-1);
    }
    return PeerConnection(fd);
}

PeerConnection::~PeerConnection() { Close(); }

void PeerConnection::Close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool PeerConnection::Write(const std::vector<uint8_t>& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::vector<uint8_t>> PeerConnection::ReadExactly(std::size_t n, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<uint8_t> out(n);
    std::size_t got = 0;
    while (got < n)
    {
        if (!WaitReadable(fd_, deadline)) return std::nullopt;
        ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        got += static_cast<std::size_t>(r);
    }
    return out;
}

bool PeerConnection::WaitForClose(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    uint8_t scratch[4096];
    for (;;)
    {
        if (!WaitReadable(fd_, deadline)) return false;
        ssize_t r = ::recv(fd_, scratch, sizeof scratch, 0);
        if (r == 0) return true;
        if (r < 0 && errno != EINTR) return true; // reset counts as closed
    }
}

} // namespace funapi_test
