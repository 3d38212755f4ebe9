// The movement sample's two paths through the realtime game mode, each beside its baseline:
// sending (struct, JSON, compress, message, raise to the socket) against zlib's compress2 at
// level 9 of the same JSON, once with the bytes queued behind a write in flight and once with
// the socket write itself against compress2 and one write(2) of as many bytes; and receiving
// (message, parse, inflate, JSON, struct, event) against uncompress and a plain nlohmann parse
// of the same bytes.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

void BaselineCompress2(benchmark::State& State)
{
    const std::string& Json = SampleJson();
    std::vector<Bytef> Out(compressBound(static_cast<uLong>(Json.size())));
    for (auto _ : State)
    {
        uLongf Size = static_cast<uLongf>(Out.size());
        compress2(Out.data(), &Size, reinterpret_cast<const Bytef*>(Json.data()), static_cast<uLong>(Json.size()),
                  Z_BEST_COMPRESSION);
        benchmark::DoNotOptimize(Out.data());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Json.size()));
}

// The figure ends where the bytes are handed to the connection: behind a write in flight, as
// on a busy connection, the raise queues them. The kernel's loopback TCP, which would also run
// the receiving side inline, is not the game's and is left out: every 16 sends the network is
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
    int64_t N = 0;
    for (auto _ : State)
    {
        const auto Start = std::chrono::steady_clock::now();
        Mode->SendUserMovement(M);
        const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
        State.SetIterationTime(Took.count());
        if (++N % 16 == 0)
        {
            Game.ServiceNetwork();
            Mode->SendUserMovement(M);
        }
    }
    Game.ServiceNetwork();
}

// On an idle connection, as in play at 5 samples a second: the previous write is done (its
// completion runs outside the clock), so the raise writes to the socket at once.
void MovementSendWire(benchmark::State& State)
{
    FBenchGame& Game = BenchGame();
    if (!Game.ConnectToRoom())
    {
        State.SkipWithError("the room was not reached");
        return;
    }
    APhotonGameMode* Mode = Game.Mode();
    const FUserMovement& M = Sample();
    for (auto _ : State)
    {
        Game.ServiceNetwork();
        const auto Start = std::chrono::steady_clock::now();
        Mode->SendUserMovement(M);
        const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
        State.SetIterationTime(Took.count());
    }
    Game.ServiceNetwork();
}

// A loopback TCP connection with the options of the game's: no delay on the writer; the reader
// is drained outside the clock.
struct FLoopbackPair
{
    int Writer = -1, Reader = -1;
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
            Reader = accept(Listener, nullptr, nullptr);
        close(Listener);
        const int One = 1;
        if (Writer >= 0) setsockopt(Writer, IPPROTO_TCP, TCP_NODELAY, &One, sizeof(One));
    }
    ~FLoopbackPair()
    {
        if (Writer >= 0) close(Writer);
        if (Reader >= 0) close(Reader);
    }
    bool Ok() const { return Writer >= 0 && Reader >= 0; }
    void Drain() const
    {
        char Buffer[4096];
        while (recv(Reader, Buffer, sizeof(Buffer), MSG_DONTWAIT) > 0) {}
    }
};

// What the wire send cannot do without: compress2 of the JSON and one write of a frame as long
// as the game's (the message under a 4-byte length and the envelope around it, 21 bytes).
void BaselineCompress2Write(benchmark::State& State)
{
    FLoopbackPair Pair;
    if (!Pair.Ok())
    {
        State.SkipWithError("no loopback connection");
        return;
    }
    const std::string& Json = SampleJson();
    std::vector<Bytef> Out(compressBound(static_cast<uLong>(Json.size())));
    const std::string Frame(MovementMessage(Sample()).size() + 21, 'x');
    for (auto _ : State)
    {
        Pair.Drain();
        const auto Start = std::chrono::steady_clock::now();
        uLongf Size = static_cast<uLongf>(Out.size());
        compress2(Out.data(), &Size, reinterpret_cast<const Bytef*>(Json.data()), static_cast<uLong>(Json.size()),
                  Z_BEST_COMPRESSION);
        benchmark::DoNotOptimize(Out.data());
        const ssize_t Written = write(Pair.Writer, Frame.data(), Frame.size());
        benchmark::DoNotOptimize(Written);
        const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
        State.SetIterationTime(Took.count());
    }
}

void BaselineUncompressParse(benchmark::State& State)
{
    const std::string& Json = SampleJson();
    std::vector<Bytef> Packed(compressBound(static_cast<uLong>(Json.size())));
    uLongf PackedSize = static_cast<uLongf>(Packed.size());
    compress2(Packed.data(), &PackedSize, reinterpret_cast<const Bytef*>(Json.data()), static_cast<uLong>(Json.size()),
              Z_BEST_COMPRESSION);
    std::vector<char> Text(64 * 1024);
    for (auto _ : State)
    {
        uLongf Size = static_cast<uLongf>(Text.size());
        uncompress(reinterpret_cast<Bytef*>(Text.data()), &Size, Packed.data(), PackedSize);
        nlohmann::json Parsed = nlohmann::json::parse(Text.data(), Text.data() + Size);
        benchmark::DoNotOptimize(Parsed);
    }
}

void MovementReceive(benchmark::State& State)
{
    FBenchGame& Game = BenchGame();
    APhotonGameMode* Mode = Game.Mode();
    const std::string Message = MovementMessage(Sample());
    const auto* Data = reinterpret_cast<const uint8*>(Message.data());
    const auto Length = static_cast<int32>(Message.size());
    FBenchGame::LastReceivedCount = 0;
    // No avatar of this sender: only the path itself is timed.
    for (auto _ : State) Mode->OnCustomEvent(65, Data, Length);
    if (FBenchGame::LastReceivedCount != Sample().Count) State.SkipWithError("the sample did not arrive");
}
} // namespace

void RegisterMovementBenchmarks(const FBenchOptions& Options)
{
    auto Configure = [&](benchmark::internal::Benchmark* B) {
        WithMinimum(B)->Unit(benchmark::kMicrosecond);
        if (Options.bSmoke) B->Iterations(2);
    };
    Configure(benchmark::RegisterBenchmark("Baseline/compress2", BaselineCompress2));
    Configure(benchmark::RegisterBenchmark("Path/MovementSend", MovementSend)->UseManualTime());
    Configure(benchmark::RegisterBenchmark("Baseline/compress2+write", BaselineCompress2Write)->UseManualTime());
    Configure(benchmark::RegisterBenchmark("Path/MovementSendWire", MovementSendWire)->UseManualTime());
    Configure(benchmark::RegisterBenchmark("Baseline/uncompress+nlohmann", BaselineUncompressParse));
    Configure(benchmark::RegisterBenchmark("Path/MovementReceive", MovementReceive));
}
