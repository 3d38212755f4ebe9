/*
 * Answers HTTP requests over IPv4 with raw text looked up by path. One thread polls for
 * connections and starts a thread for each, which reads the request head, takes the path from it,
 * waits its turn if that path is held, then sends the stored bytes and closes. The reply table,
 * the hold list with its two counters and the stop flag are shared under one mutex, and one
 * condition variable wakes the held requests. Replies are looked up only after the request was
 * read, so a test sets them before it asks.
 */
#include "ScriptedHttpServer.h"

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace std::chrono_literals;

FScriptedHttpServer::FScriptedHttpServer(const std::string& InHost, uint16_t Port) : Host(InHost)
{
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int Yes = 1;
    ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof(Yes));
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_port = htons(Port);
    ::inet_pton(AF_INET, Host.c_str(), &Addr.sin_addr);
    socklen_t Len = sizeof(Addr);
    // getsockname overwrites Addr with the bound address, which is how port 0 becomes a real port
    // number for Url. If any of the three calls fails, ListenFd stays -1 and no thread is started.
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), Len) != 0 || ::listen(Fd, 16) != 0 ||
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0)
    {
        ::close(Fd);
        return;
    }
    ListenFd = Fd;
    BoundPort = ntohs(Addr.sin_port);
    Acceptor = std::thread([this] { Accept(); });
}

FScriptedHttpServer::~FScriptedHttpServer()
{
    {
        // Set under the mutex so that a held request cannot miss the change between testing its
        // condition and going to sleep.
        std::lock_guard Lock(Mutex);
        bStopping = true;
    }
    Changed.notify_all();
    // The acceptor is the only one to append to Connections, so it must have ended before that
    // vector is walked.
    if (Acceptor.joinable()) Acceptor.join();
    for (std::thread& T : Connections) T.join();
    if (ListenFd >= 0) ::close(ListenFd);
}

std::string FScriptedHttpServer::Url(const std::string& Path) const
{
    return "http://" + Host + ":" + std::to_string(BoundPort) + Path;
}

void FScriptedHttpServer::Reply(const std::string& Path, std::string Raw)
{
    std::lock_guard Lock(Mutex);
    Replies[Path] = std::move(Raw);
}

void FScriptedHttpServer::HoldUntilAllAsked(std::vector<std::string> PathsInReplyOrder)
{
    std::lock_guard Lock(Mutex);
    Held = std::move(PathsInReplyOrder);
    HeldAsked = HeldSent = 0;
}

std::string FScriptedHttpServer::Http(int Status, const std::string& Body, const std::string& ExtraHeaders,
                                      long long Announced)
{
    // Http(200, "abc", "", 10) announces ten bytes and sends three. ExtraHeaders must bring its
    // own line ending after each header.
    return "HTTP/1.1 " + std::to_string(Status) + " Scripted\r\nContent-Length: " +
           std::to_string(Announced >= 0 ? Announced : static_cast<long long>(Body.size())) + "\r\n" + ExtraHeaders +
           "Connection: close\r\n\r\n" + Body;
}

std::string FScriptedHttpServer::Chunked(const std::vector<std::string>& Chunks)
{
    char Size[32];
    std::string Raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (const std::string& C : Chunks)
    {
        // Chunk sizes are hexadecimal: 26 bytes are announced as "1a". An empty chunk would read
        // as the end of the body.
        std::snprintf(Size, sizeof(Size), "%zx\r\n", C.size());
        Raw += Size + C + "\r\n";
    }
    return Raw + "0\r\n\r\n";
}

void FScriptedHttpServer::Accept()
{
    while (true)
    {
        {
            std::lock_guard Lock(Mutex);
            if (bStopping) return;
        }
        pollfd P{ListenFd, POLLIN, 0};
        // The 20 ms limit brings the loop back to the stop flag even when nobody connects.
        if (::poll(&P, 1, 20) <= 0) continue;
        const int Fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (Fd < 0) continue;
        std::lock_guard Lock(Mutex);
        Connections.emplace_back([this, Fd] { Serve(Fd); });
    }
}

void FScriptedHttpServer::Serve(int Fd)
{
    // Bounds each recv, so a silent client cannot block the destructor's join for ever.
    timeval Timeout{5, 0};
    ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof(Timeout));
    std::string Head;
    char Buffer[1024];
    while (Head.find("\r\n\r\n") == std::string::npos && Head.size() < 8192)
    {
        const ssize_t N = ::recv(Fd, Buffer, sizeof(Buffer), 0);
        if (N <= 0) break;
        Head.append(Buffer, static_cast<size_t>(N));
    }
    // Without a space, find gives npos and adding 1 wraps to 0, hence the test for Start > 0. In
    // "GET /a HTTP/1.1" Start is 4 and End is 6, giving "/a".
    const size_t Start = Head.find(' ') + 1, End = Head.find(' ', Start);
    const std::string Path = Start > 0 && End != std::string::npos ? Head.substr(Start, End - Start) : std::string();

    std::unique_lock Lock(Mutex);
    const auto Turn = std::find(Held.begin(), Held.end(), Path);
    const bool bHeld = Turn != Held.end();
    if (bHeld)
    {
        const size_t Index = static_cast<size_t>(Turn - Held.begin());
        ++HeldAsked;
        Changed.notify_all();
        // With "/b" and "/a" held in that order, "/a" has index 1 and waits for two requests asked
        // and one reply sent. After five seconds it is answered regardless.
        Changed.wait_for(Lock, 5s, [&] { return bStopping || (HeldAsked >= Held.size() && HeldSent == Index); });
    }
    const auto Found = Replies.find(Path);
    // Copied under the lock, so that the sending below can run without it.
    const std::string Raw = Found != Replies.end() ? Found->second : Http(404, "not here");
    Lock.unlock();
    for (size_t Sent = 0; Sent < Raw.size();)
    {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test program. A short send continues from Sent.
        const ssize_t N = ::send(Fd, Raw.data() + Sent, Raw.size() - Sent, MSG_NOSIGNAL);
        if (N <= 0) break;
        Sent += static_cast<size_t>(N);
    }
    ::shutdown(Fd, SHUT_WR);
    ::close(Fd);
    Lock.lock();
    // Counted only after the close, so the next held reply starts when this one is completely out.
    if (bHeld) ++HeldSent;
    Changed.notify_all();
}
