// The movement sample's two paths through the realtime game mode, each beside its baseline:
// sending (struct, JSON, compress, message, raise to the socket) against zlib's compress2 at
// level 9 of the same JSON, once with the bytes queued behind a write in flight and once with
// the socket write itself against compress2 and one write(2) of as many bytes; and receiving
// (message, parse, inflate, JSON, struct, event) against uncompress and a plain nlohmann parse
// of the same bytes.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "BenchGame.h"
#include "PhotonGameMode.h"
#include "ZOLPayload.h"

namespace
{
const FUserMovement& Sample()
{
    static const FUserMovement M = BenchSample(1234, 1.f);
    return M;
}

const std::string& SampleJson()
{
    static const std::string Json = UserMovementToJson(Sample());
    return Json;
}

} // namespace

double Compress2Batch(int64 Ops)
{
    const std::string& Json = SampleJson();
    static std::vector<Bytef> Out(compressBound(static_cast<uLong>(Json.size())));
    return TimeBatch(Ops, [&] {
        uLongf Size = static_cast<uLongf>(Out.size());
        compress2(Out.data(), &Size, reinterpret_cast<const Bytef*>(Json.data()), static_cast<uLong>(Json.size()),
                  Z_BEST_COMPRESSION);
        benchmark::DoNotOptimize(Out.data());
        benchmark::ClobberMemory();
    });
}

namespace
{
// A loopback TCP connection with the options of the game's (no delay on the writer), read as
// the room service reads its clients: a thread waiting in epoll reads until the kernel has
// nothing more. A write then wakes its reader, as the game's wakes the service.
class FLoopbackPair
{
public:
    FLoopbackPair()
    {
        const int Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Length = sizeof(Address);
        if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 ||
            listen(Listener, 1) != 0 || getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
        {
            if (Listener >= 0) close(Listener);
            return;
        }
        Writer = socket(AF_INET, SOCK_STREAM, 0);
        if (Writer >= 0 && connect(Writer, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0)
            Reader = accept4(Listener, nullptr, nullptr, SOCK_NONBLOCK);
        close(Listener);
        const int One = 1;
        if (Writer >= 0) setsockopt(Writer, IPPROTO_TCP, TCP_NODELAY, &One, sizeof(One));
        Poll = epoll_create1(0);
        epoll_event Event{};
        Event.events = EPOLLIN;
        if (Reader < 0 || Poll < 0 || epoll_ctl(Poll, EPOLL_CTL_ADD, Reader, &Event) != 0) return;
        ReaderThread = std::thread([this] { Read(); });
    }
    ~FLoopbackPair()
    {
        // The reader sees the end of the stream and stops.
        if (Writer >= 0) shutdown(Writer, SHUT_WR);
        if (ReaderThread.joinable()) ReaderThread.join();
        for (int Fd : {Writer, Reader, Poll})
            if (Fd >= 0) close(Fd);
    }
    FLoopbackPair(const FLoopbackPair&) = delete;
    FLoopbackPair& operator=(const FLoopbackPair&) = delete;

    bool Ok() const { return ReaderThread.joinable(); }

    void Write(const std::string& Bytes)
    {
        const ssize_t Written = write(Writer, Bytes.data(), Bytes.size());
        if (Written > 0) Sent += static_cast<uint64_t>(Written);
    }

    // Until the reader has everything written so far (bounded), outside the clock.
    void Settle() const
    {
        for (int I = 0; I < 1000000 && Received.load(std::memory_order_acquire) < Sent; ++I) std::this_thread::yield();
    }

private:
    void Read()
    {
        char Buffer[16 * 1024];
        for (;;)
        {
            epoll_event Event{};
            if (epoll_wait(Poll, &Event, 1, -1) < 0 && errno != EINTR) return;
            for (;;)
            {
                const ssize_t Got = recv(Reader, Buffer, sizeof(Buffer), 0);
                if (Got == 0 || (Got < 0 && errno != EAGAIN && errno != EINTR)) return;
                if (Got < 0) break;
                Received.fetch_add(static_cast<uint64_t>(Got), std::memory_order_release);
            }
        }
    }

    int Writer = -1, Reader = -1, Poll = -1;
    uint64_t Sent = 0;
    std::atomic<uint64_t> Received{0};
    std::thread ReaderThread;
};

// What the wire send cannot do without: compress2 of the JSON and one write of a frame as long
// as the game's (the message under a 4-byte length and the envelope around it, 21 bytes), the
// previous frame read before each, outside the clock.
FLoopbackPair& WirePair()
{
    static FLoopbackPair Pair;
    return Pair;
}

double Compress2WriteBatch(int64 Ops)
{
    FLoopbackPair& Pair = WirePair();
    const std::string& Json = SampleJson();
    static std::vector<Bytef> Out(compressBound(static_cast<uLong>(Json.size())));
    static const std::string Frame(MovementMessage(Sample()).size() + 21, 'x');
    double Seconds = 0;
    for (int64 I = 0; I < Ops; ++I)
    {
        Pair.Settle();
        Seconds += TimeBatch(1, [&] {
            uLongf Size = static_cast<uLongf>(Out.size());
            compress2(Out.data(), &Size, reinterpret_cast<const Bytef*>(Json.data()), static_cast<uLong>(Json.size()),
                      Z_BEST_COMPRESSION);
            benchmark::DoNotOptimize(Out.data());
            Pair.Write(Frame);
        });
    }
    return Seconds;
}

// The figure ends where the bytes are handed to the connection: behind a write in flight, as
// on a busy connection, the raise queues them. The kernel's loopback TCP, which would also run
// the receiving side inline, is not the game's and is left out: after each batch the network is
// serviced and one send re-opens a write, both outside the clock.
void MovementSend(benchmark::State& State)
{
    FBenchGame& Game = BenchGame();
    if (!Game.ConnectToRoom())
    {
        State.SkipWithError("the room was not reached");
        return;
    }
    APhotonGameMode* Mode = Game.Mode();
    const FUserMovement& M = Sample();
    Mode->SendUserMovement(M);
    RunPaired(
        State, "MovementSend", 16,
        [&](int64 Ops) {
            const double Seconds = TimeBatch(Ops, [&] { Mode->SendUserMovement(M); });
            Game.ServiceNetwork();
            Mode->SendUserMovement(M);
            return Seconds;
        },
        16, Compress2Batch);
    Game.ServiceNetwork();
}

// On an idle connection, as in play at 5 samples a second: the service has read the previous
// sample and waits again, and the previous write is done (both outside the clock), so the
// raise writes to the socket at once.
void MovementSendWire(benchmark::State& State)
{
    FBenchGame& Game = BenchGame();
    if (!Game.ConnectToRoom())
    {
        State.SkipWithError("the room was not reached");
        return;
    }
    if (!WirePair().Ok())
    {
        State.SkipWithError("no loopback connection for the baseline");
        return;
    }
    APhotonGameMode* Mode = Game.Mode();
    const FUserMovement& M = Sample();
    Game.ServiceNetwork();
    RunPaired(
        State, "MovementSendWire", 16,
        [&](int64 Ops) {
            double Seconds = 0;
            for (int64 I = 0; I < Ops; ++I)
            {
                Game.SettleService();
                Game.ServiceNetwork();
                Seconds += TimeBatch(1, [&] { Mode->SendUserMovement(M); });
            }
            return Seconds;
        },
        16, Compress2WriteBatch);
    Game.ServiceNetwork();
}

void MovementReceive(benchmark::State& State)
{
    FBenchGame& Game = BenchGame();
    APhotonGameMode* Mode = Game.Mode();
    const std::string Message = MovementMessage(Sample());
    const auto* Data = reinterpret_cast<const uint8*>(Message.data());
    const auto Length = static_cast<int32>(Message.size());

    const std::string& Json = SampleJson();
    std::vector<Bytef> Packed(compressBound(static_cast<uLong>(Json.size())));
    uLongf PackedSize = static_cast<uLongf>(Packed.size());
    compress2(Packed.data(), &PackedSize, reinterpret_cast<const Bytef*>(Json.data()), static_cast<uLong>(Json.size()),
              Z_BEST_COMPRESSION);
    std::vector<char> Text(64 * 1024);
    // uncompress and a plain nlohmann parse of the same bytes.
    auto Baseline = [&](int64 Ops) {
        return TimeBatch(Ops, [&] {
            uLongf Size = static_cast<uLongf>(Text.size());
            uncompress(reinterpret_cast<Bytef*>(Text.data()), &Size, Packed.data(), PackedSize);
            nlohmann::json Parsed = nlohmann::json::parse(Text.data(), Text.data() + Size);
            benchmark::DoNotOptimize(Parsed);
        });
    };
    FBenchGame::LastReceivedCount = 0;
    // No avatar of this sender: only the path itself is timed.
    RunPaired(
        State, "MovementReceive", 16,
        [&](int64 Ops) { return TimeBatch(Ops, [&] { Mode->OnCustomEvent(65, Data, Length); }); }, 16, Baseline);
    if (FBenchGame::LastReceivedCount != Sample().Count) State.SkipWithError("the sample did not arrive");
}
} // namespace

void RegisterMovementBenchmarks(const FBenchOptions& Options)
{
    auto Configure = [&](benchmark::internal::Benchmark* B) {
        B->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(Options.bSmoke ? 2 : 2000);
    };
    Configure(benchmark::RegisterBenchmark("Pair/MovementSend", MovementSend));
    Configure(benchmark::RegisterBenchmark("Pair/MovementSendWire", MovementSendWire));
    Configure(benchmark::RegisterBenchmark("Pair/MovementReceive", MovementReceive));
}
