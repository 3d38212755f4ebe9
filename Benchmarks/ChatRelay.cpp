// tarn-chat-relay [--port N] [--bind ADDRESS]: the least a chat server can do, as the yardstick
// of the chat server's benchmark. It forwards every frame of the chat's framing (a 2-byte
// little-endian length, 1 to 4098) to every connection, the sender included, gathering what
// waits for a connection into one write, and nothing else.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <asio.hpp>

using asio::ip::tcp;

#include "RelayOptions.h"

namespace
{
// Handlers run one at a time on the thread that calls Io.run, so the connection list and buffers
// need no lock. Accept and Read each start the next asynchronous operation from their own
// completion handler. Read cuts the stream into frames and appends them to the Pending of each
// listed connection, then Flush starts the writes.
constexpr std::size_t MaxBody = 4098;

struct FConnection
{
    explicit FConnection(tcp::socket S) : Socket(std::move(S)) {}
    tcp::socket Socket;
    std::array<char, 64 * 1024> Chunk;
    // Partial keeps an unfinished frame between reads. Writing must stay untouched during a write,
    // because asio::buffer only refers to its bytes, so new frames go to Pending.
    std::string Partial, Pending, Writing;
    bool bOpen = true;
};
using FConnectionPtr = std::shared_ptr<FConnection>;
std::vector<FConnectionPtr> Connections;

// May run twice for one connection, once from each handler: the second close and erase then change
// nothing. The handlers' shared pointers keep the object alive after it leaves the list.
void Close(const FConnectionPtr& C)
{
    C->bOpen = false;
    asio::error_code Ignored;
    C->Socket.close(Ignored);
    std::erase(Connections, C);
}

void Flush(const FConnectionPtr& C)
{
    // A non-empty Writing means a write is in flight; its handler calls Flush again for what has
    // gathered since.
    if (!C->bOpen || !C->Writing.empty() || C->Pending.empty()) return;
    C->Writing.swap(C->Pending);
    asio::async_write(C->Socket, asio::buffer(C->Writing), [C](const asio::error_code& Ec, std::size_t) {
        C->Writing.clear();
        if (Ec) return Close(C);
        Flush(C);
    });
}

void Read(const FConnectionPtr& C)
{
    C->Socket.async_read_some(asio::buffer(C->Chunk), [C](const asio::error_code& Ec, std::size_t N) {
        if (Ec || !C->bOpen) return Close(C);
        C->Partial.append(C->Chunk.data(), N);
        std::size_t At = 0;
        while (C->Partial.size() - At >= 2)
        {
            const auto* P = reinterpret_cast<const unsigned char*>(C->Partial.data() + At);
            // Bytes 02 01 give 2 + 256 = 258, so the frame takes 260 bytes with its prefix.
            const std::size_t Length = std::size_t(P[0]) | (std::size_t(P[1]) << 8);
            if (Length < 1 || Length > MaxBody) return Close(C);
            if (C->Partial.size() - At - 2 < Length) break;
            for (const FConnectionPtr& Other : Connections) Other->Pending.append(C->Partial, At, 2 + Length);
            At += 2 + Length;
        }
        C->Partial.erase(0, At);
        for (const FConnectionPtr& Other : std::vector<FConnectionPtr>(Connections)) Flush(Other);
        Read(C);
    });
}

void Accept(tcp::acceptor& Acceptor)
{
    // The acceptor is captured by reference and must outlive the pending accept.
    Acceptor.async_accept([&Acceptor](const asio::error_code& Ec, tcp::socket S) {
        if (Ec) return;
        S.set_option(tcp::no_delay(true));
        Connections.push_back(std::make_shared<FConnection>(std::move(S)));
        Read(Connections.back());
        Accept(Acceptor);
    });
}
} // namespace

int main(int Argc, char** Argv)
{
    const FRelayOptions Options(Argc, Argv);
    const std::string& Bind = Options.Bind;
    const unsigned short Port = Options.Port;
    asio::io_context Io;
    tcp::acceptor Acceptor(Io, tcp::endpoint(asio::ip::make_address(Bind), Port));
    // Asks the socket for its port, so that port 0 prints the one the system chose.
    std::printf("relay listening on %s:%u\n", Bind.c_str(), Acceptor.local_endpoint().port());
    std::fflush(stdout);
    Accept(Acceptor);
    Io.run();
    return 0;
}
