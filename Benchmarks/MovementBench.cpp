// The movement sample's two paths through the realtime game mode, each beside its baseline:
// sending (struct, JSON, compress, message, raise to the socket) against zlib's compress2 at
// level 9 of the same JSON, and receiving (message, parse, inflate, JSON, struct, event)
// against uncompress and a plain nlohmann parse of the same bytes.
#include <benchmark/benchmark.h>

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
    Configure(benchmark::RegisterBenchmark("Pair/MovementReceive", MovementReceive));
}
