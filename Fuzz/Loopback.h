// Blocking loopback sockets for the network fuzz targets; every wait is bounded, and a wait
// that runs out is a finding (the peer under test stopped answering).
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FuzzSupport.h"

namespace TarnFuzz
{
constexpr int kWaitMs = 10000;

inline int Connect(std::uint16_t Port)
{
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address.sin_port = htons(Port);
    Check(Fd >= 0 && ::connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0, "cannot connect");
    return Fd;
}

// A listening socket on an ephemeral loopback port.
inline int Listen(std::uint16_t& Port)
{
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    Check(Fd >= 0 && ::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 && ::listen(Fd, 64) == 0 &&
              ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length) == 0,
          "cannot listen");
    Port = ntohs(Address.sin_port);
    return Fd;
}

inline int Accept(int Listener)
{
    pollfd P{Listener, POLLIN, 0};
    Check(::poll(&P, 1, kWaitMs) == 1, "nothing connected");
    return ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Writes what the peer takes; false once it has closed. Reads and drops what comes back
// meanwhile, so neither side can stall the other.
inline bool WriteAll(int Fd, std::string_view Bytes)
{
    while (!Bytes.empty())
    {
        pollfd P{Fd, POLLOUT | POLLIN, 0};
        Check(::poll(&P, 1, kWaitMs) == 1, "the peer takes nothing and answers nothing");
        if (P.revents & POLLIN)
        {
            char Drop[16384];
            if (::recv(Fd, Drop, sizeof Drop, MSG_DONTWAIT) == 0) return false;
        }
        if (P.revents & (POLLERR | POLLHUP)) return false;
        if (P.revents & POLLOUT)
        {
            const ssize_t N = ::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (N < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (N <= 0) return false;
            Bytes.remove_prefix(static_cast<std::size_t>(N));
        }
    }
    return true;
}

// Drops whatever the peer has sent so far, without waiting.
inline void Drain(int Fd)
{
    char Drop[16384];
    while (::recv(Fd, Drop, sizeof Drop, MSG_DONTWAIT) > 0)
    {
    }
}

// Reads until the peer closes; a peer that neither closes nor sends within the wait is a finding.
inline void ReadUntilClosed(int Fd, const char* What)
{
    char Drop[16384];
    for (;;)
    {
        pollfd P{Fd, POLLIN, 0};
        Check(::poll(&P, 1, kWaitMs) == 1, What);
        const ssize_t N = ::recv(Fd, Drop, sizeof Drop, 0);
        if (N <= 0) return;
    }
}

inline std::string Frame(std::string_view Body)
{
    const auto N = static_cast<std::uint32_t>(Body.size());
    std::string Out{static_cast<char>(N >> 24), static_cast<char>(N >> 16), static_cast<char>(N >> 8),
                    static_cast<char>(N)};
    Out += Body;
    return Out;
}
} // namespace TarnFuzz
