// tarn-relay [--port N] [--bind ADDRESS]: the least a room service can do, done as cheaply as we
// know how, as the yardstick of the room service's benchmark. It forwards every length-prefixed
// frame it reads to every other connection, and nothing else.
//
// One round is one epoll_wait: each connection that became readable is read until the kernel has
// nothing more, the complete frames it brought are appended to every other connection's output in
// one piece, and once the round's reads are done every connection with output gets one write.
// What a write leaves behind waits for the socket to take more.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "RelayOptions.h"

namespace
{
constexpr std::size_t MaxFrame = 1 << 20;
constexpr std::size_t ReadChunk = 64 * 1024;
// A buffer that grew in a burst is not kept for good.
constexpr std::size_t KeptBuffer = 1 << 20;

// Bytes in [Begin, End) of Data; Data only grows, so appending never clears memory.
struct FBuffer
{
    std::vector<char> Data;
    std::size_t Begin = 0, End = 0;

    std::size_t Size() const { return End - Begin; }
    const char* Front() const { return Data.data() + Begin; }
    // Room for at least N bytes after End.
    char* Reserve(std::size_t N)
    {
        if (Begin > 0 && (Begin == End || Data.size() - End < N))
        {
            std::memmove(Data.data(), Data.data() + Begin, End - Begin);
            End -= Begin;
            Begin = 0;
        }
        if (Data.size() - End < N) Data.resize(std::max(Data.size() * 2, End + N));
        return Data.data() + End;
    }
    void Append(const char* P, std::size_t N)
    {
        std::memcpy(Reserve(N), P, N);
        End += N;
    }
    void Consume(std::size_t N)
    {
        Begin += N;
        if (Begin == End)
        {
            Begin = End = 0;
            if (Data.size() > KeptBuffer) std::vector<char>().swap(Data);
        }
    }
};

struct FConnection
{
    int Fd = -1;
    std::size_t Index = 0; // its place in Connections
    FBuffer In, Out;
    bool bOpen = true;
    bool bQueued = false;  // in this round's write list
    bool bBlocked = false; // the last write left bytes: wait until the socket takes more
};

int Epoll = -1;
int Listener = -1;
std::vector<std::unique_ptr<FConnection>> Connections;
std::vector<FConnection*> ToWrite;
std::vector<FConnection*> ToClose;

void Close(FConnection* C)
{
    if (!C->bOpen) return;
    C->bOpen = false;
    close(C->Fd);
    ToClose.push_back(C);
}

void QueueWrite(FConnection* C)
{
    if (C->bQueued || C->bBlocked) return;
    C->bQueued = true;
    ToWrite.push_back(C);
}

void AcceptAll()
{
    for (;;)
    {
        const int Fd = accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (Fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return; // EAGAIN, or out of descriptors: the next connection tries again
        }
        const int One = 1;
        setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof(One));
        auto C = std::make_unique<FConnection>();
        C->Fd = Fd;
        C->Index = Connections.size();
        epoll_event E{};
        E.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        E.data.ptr = C.get();
        if (epoll_ctl(Epoll, EPOLL_CTL_ADD, Fd, &E) != 0)
        {
            close(Fd);
            continue;
        }
        Connections.push_back(std::move(C));
    }
}

// Reads until the socket is empty, then hands the complete frames to every other connection.
void ReadAll(FConnection* C)
{
    for (;;)
    {
        const ssize_t N = read(C->Fd, C->In.Reserve(ReadChunk), ReadChunk);
        if (N > 0)
        {
            C->In.End += static_cast<std::size_t>(N);
            continue;
        }
        if (N < 0 && errno == EINTR) continue;
        if (N < 0 && errno == EAGAIN) break;
        return Close(C); // closed by the peer, or broken
    }
    std::size_t Complete = 0;
    const std::size_t Available = C->In.Size();
    const auto* P = reinterpret_cast<const unsigned char*>(C->In.Front());
    while (Available - Complete >= 4)
    {
        const unsigned char* H = P + Complete;
        const std::size_t Length =
            (std::size_t(H[0]) << 24) | (std::size_t(H[1]) << 16) | (std::size_t(H[2]) << 8) | H[3];
        if (Length > MaxFrame) return Close(C);
        if (Available - Complete - 4 < Length) break;
        Complete += 4 + Length;
    }
    if (Complete == 0) return;
    for (const auto& Other : Connections)
    {
        if (Other.get() == C || !Other->bOpen) continue;
        Other->Out.Append(C->In.Front(), Complete);
        QueueWrite(Other.get());
    }
    C->In.Consume(Complete);
}

// One write; what it leaves waits for the socket's next EPOLLOUT.
void WriteOnce(FConnection* C)
{
    C->bQueued = false;
    if (!C->bOpen || C->Out.Size() == 0) return;
    const ssize_t N = send(C->Fd, C->Out.Front(), C->Out.Size(), MSG_NOSIGNAL);
    if (N < 0)
    {
        if (errno == EAGAIN || errno == EINTR)
        {
            C->bBlocked = true;
            return;
        }
        return Close(C);
    }
    C->Out.Consume(static_cast<std::size_t>(N));
    C->bBlocked = C->Out.Size() > 0;
}

// Removes the round's closed connections from the list, moving the last one into each hole.
void Reap()
{
    for (FConnection* C : ToClose)
    {
        const std::size_t I = C->Index;
        if (I + 1 != Connections.size())
        {
            Connections[I] = std::move(Connections.back());
            Connections[I]->Index = I;
        }
        Connections.pop_back();
    }
    ToClose.clear();
}
} // namespace

int main(int Argc, char** Argv)
{
    const FRelayOptions Options(Argc, Argv);
    const std::string& Bind = Options.Bind;
    const unsigned short Port = Options.Port;
    signal(SIGPIPE, SIG_IGN);
    sockaddr_in At{};
    At.sin_family = AF_INET;
    At.sin_port = htons(Port);
    if (inet_pton(AF_INET, Bind.c_str(), &At.sin_addr) != 1)
    {
        std::fprintf(stderr, "tarn-relay: not an IPv4 address: %s\n", Bind.c_str());
        return 2;
    }
    Listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int One = 1;
    setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
    socklen_t Length = sizeof(At);
    if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&At), sizeof(At)) != 0 ||
        listen(Listener, SOMAXCONN) != 0 || getsockname(Listener, reinterpret_cast<sockaddr*>(&At), &Length) != 0)
    {
        std::fprintf(stderr, "tarn-relay: cannot listen on %s:%u: %s\n", Bind.c_str(), Port, std::strerror(errno));
        return 1;
    }
    Epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event E{};
    E.events = EPOLLIN | EPOLLET;
    E.data.ptr = nullptr; // the listener
    if (Epoll < 0 || epoll_ctl(Epoll, EPOLL_CTL_ADD, Listener, &E) != 0)
    {
        std::fprintf(stderr, "tarn-relay: epoll: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("relay listening on %s:%u\n", Bind.c_str(), ntohs(At.sin_port));
    std::fflush(stdout);

    std::vector<epoll_event> Events(1024);
    for (;;)
    {
        const int N = epoll_wait(Epoll, Events.data(), static_cast<int>(Events.size()), -1);
        if (N < 0)
        {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "tarn-relay: epoll_wait: %s\n", std::strerror(errno));
            return 1;
        }
        for (int I = 0; I < N; ++I)
        {
            auto* C = static_cast<FConnection*>(Events[I].data.ptr);
            if (!C)
            {
                AcceptAll();
                continue;
            }
            if (!C->bOpen) continue;
            if (Events[I].events & EPOLLOUT && C->bBlocked)
            {
                C->bBlocked = false;
                QueueWrite(C);
            }
            if (Events[I].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) ReadAll(C);
        }
        // The list may grow while it is walked (a write that fails closes, which only marks).
        for (std::size_t I = 0; I < ToWrite.size(); ++I) WriteOnce(ToWrite[I]);
        ToWrite.clear();
        Reap();
    }
}
