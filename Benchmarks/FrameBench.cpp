// One client frame of a room as it grows: 1, 8, 63 (a full room of 64) and 255 remote avatars,
// each sending 5 samples a second, at 60 frames a second. A frame takes the samples due in it
// (5.25 on average for 63 avatars) through the realtime game mode's receiver to their avatars,
// then ticks the engine. Each frame is timed on its own beside its baseline, so the table
// reports the mean and the 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "BenchGame.h"
#include "PhotonGameMode.h"

namespace
{
constexpr int32 FullRoom = 63;
constexpr int32 MostRemotes = 255;

struct FPending
{
    int32 PlayerNr;
    std::string Bytes;
};

void ClientFrame(benchmark::State& State, int32 Remotes)
{
    FBenchGame& Game = BenchGame();
    Game.SetRemotes(Remotes);
    APhotonGameMode* Mode = Game.Mode();
    const double SamplesPerFrame = Remotes * 5.0 / 60.0;

    // The frames' samples, made before the clock runs; each avatar's count keeps rising from
    // one run to the next, so every sample is applied.
    static std::vector<int32> Counts(MostRemotes, 1);
    static int64_t Sent = 0;
    const int64_t Frames = static_cast<int64_t>(State.max_iterations);
    std::vector<std::vector<FPending>> PerFrame(static_cast<size_t>(Frames));
    for (int64_t F = 0; F < Frames; ++F)
    {
        const auto Due = static_cast<int64_t>(std::floor((F + 1) * SamplesPerFrame) - std::floor(F * SamplesPerFrame));
        for (int64_t I = 0; I < Due; ++I, ++Sent)
        {
            const auto Sender = static_cast<int32>(Sent % Remotes);
            const int32 Count = ++Counts[static_cast<size_t>(Sender)];
            PerFrame[static_cast<size_t>(F)].push_back(
                {Sender + 2, MovementMessage(BenchSample(Count, static_cast<float>(Sender) + 0.2f * Count))});
        }
    }

    // Each frame beside a few compress2 calls of its own.
    size_t Frame = 0;
    // The full room keeps its key; the others are keyed by their avatars.
    const std::string Key = Remotes == FullRoom ? "ClientFrame" : "ClientFrame" + std::to_string(Remotes);
    RunPaired(
        State, Key, 1,
        [&](int64) {
            const auto Start = std::chrono::steady_clock::now();
            for (const FPending& P : PerFrame[Frame])
                Mode->OnCustomEvent(P.PlayerNr, reinterpret_cast<const uint8*>(P.Bytes.data()),
                                    static_cast<int32>(P.Bytes.size()));
            Game.Step(1.f / 60.f);
            ++Frame;
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        },
        4, Compress2Batch);
}
} // namespace

void RegisterFrameBenchmarks(const FBenchOptions& Options)
{
    const struct
    {
        const char* Name;
        int32 Remotes;
    } Rooms[] = {{"Pair/ClientFrame1", 1},
                 {"Pair/ClientFrame8", 8},
                 {"Pair/ClientFrame", FullRoom},
                 {"Pair/ClientFrame255", MostRemotes}};
    for (const auto& Room : Rooms)
        benchmark::RegisterBenchmark(Room.Name, ClientFrame, Room.Remotes)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(Options.bSmoke ? 2 : 1200);
}
