#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackSocket.h"
#include "TarnChat/ChatServer.h"

namespace chat_test
{

// A chat server on the first free address of the case's slot (the port is fixed).
struct RunningServer
{
    std::unique_ptr<TarnChat::ChatServer> server;
    std::string host;
};

inline RunningServer StartChatServer(int slot, TarnChat::ChatServerConfig config = {})
{
    for (int attempt = 0; attempt < funapi_test::kAddressAttempts; ++attempt)
    {
        config.bindAddress = funapi_test::LoopbackAddress(slot, attempt);
        auto server = std::make_unique<TarnChat::ChatServer>(config);
        if (server->start()) return {std::move(server), config.bindAddress};
    }
    return {};
}

// A connection from a loopback address of its own (any 127.x.y.z), as a peer elsewhere would
// come: the server caps connections per address.
inline funapi_test::PeerConnection ConnectFrom(const std::string& source, const std::string& host,
                                               int receive_buffer = 0)
{
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    to.sin_port = htons(TarnChat::kChatPort);
    if (::inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        ::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1)
        return funapi_test::PeerConnection(-1);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return funapi_test::PeerConnection(-1);
    if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    {
        ::close(fd);
        return funapi_test::PeerConnection(-1);
    }
    return funapi_test::PeerConnection(fd);
}

// Descriptors for `n` connections at both ends in this process, as far as the hard limit allows.
inline bool RaiseDescriptorLimit(rlim_t n)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur >= n) return true;
    limit.rlim_cur = std::min(n, limit.rlim_max);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= n;
}

// A clock that moves only when the test says.
class TestClock
{
public:
    void advance(std::chrono::milliseconds by) { now_->fetch_add(by.count()); }
    TarnChat::ChatClock function() const
    {
        return [now = now_] { return now->load(); };
    }

private:
    std::shared_ptr<std::atomic<std::int64_t>> now_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

// A 2-byte little-endian length, then the body.
inline std::vector<uint8_t> LengthPrefix(std::size_t length)
{
    return {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>((length >> 8) & 0xFF)};
}

inline std::vector<uint8_t> ChatFrame(const std::string& body)
{
    std::vector<uint8_t> frame(2 + body.size());
    frame[0] = static_cast<uint8_t>(body.size() & 0xFF);
    frame[1] = static_cast<uint8_t>((body.size() >> 8) & 0xFF);
    std::copy(body.begin(), body.end(), frame.begin() + 2);
    return frame;
}

} // namespace chat_test
