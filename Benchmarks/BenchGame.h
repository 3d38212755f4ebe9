// What the benchmarks share: the options of the run, a game on a realtime level whose content
// applies received movement to remote avatars, the local room service on a thread, and the
// movement samples and messages as they travel.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/CoreTypes.h"
#include "ZOLDefinedStruct.h"

class APhotonGameMode;
class AZOLOtherGamePlayerCharacter;
class FEngineLoop;
namespace TarnPhoton
{
class RoomService;
}

struct FBenchOptions
{
    // Every benchmark runs a couple of iterations only: CI keeps them building and running.
    bool bSmoke = false;
};

// A sample as an avatar walking a circle sends it.
FUserMovement BenchSample(int32 Count, float Angle);

// The message bytes SendUserMovement puts on the wire for Sample.
std::string MovementMessage(const FUserMovement& Sample);

// One game process on a realtime level. Its content: a game mode that hands received samples
// to the sender's remote avatar, remote avatars that walk, and the local avatar.
class FBenchGame
{
public:
    FBenchGame();
    ~FBenchGame();
    FBenchGame(const FBenchGame&) = delete;
    FBenchGame& operator=(const FBenchGame&) = delete;

    APhotonGameMode* Mode() const { return GameMode; }
    void Step(float DeltaSeconds = 1.f / 60.f);

    // Exactly Count remote avatars, for the players 2 to Count + 1, each placed by a first
    // sample: the missing ones are spawned, those past Count destroyed.
    void SetRemotes(int32 Count);

    // Starts the local room service on a thread, connects the mode and creates a room; false
    // when the room is not reached within a bounded number of frames.
    bool ConnectToRoom();
    // Runs the client's network handlers once (what the mode's tick does each frame).
    void ServiceNetwork();
    // Waits for a round trip to the room service's thread: what was sent before has been read,
    // and the service goes back to waiting, as between two samples in play.
    void SettleService();

    // What the content's movement handler saw last: keeps the work observable.
    static int32 LastReceivedCount;

private:
    std::string SaveDirectory;
    std::unique_ptr<FEngineLoop> Loop;
    std::unique_ptr<TarnPhoton::RoomService> Service;
    APhotonGameMode* GameMode = nullptr;
    std::vector<AZOLOtherGamePlayerCharacter*> Remotes;
};

// The process's one game: the engine has one world.
FBenchGame& BenchGame();
void ShutdownBenchGame();

namespace benchmark
{
class State;
} // namespace benchmark

// A batch of operations of a path or a baseline: runs Ops of them and returns the seconds that
// count (a path may leave work outside its clock).
using FTimedBatch = std::function<double(int64 Ops)>;

// Times Path and Baseline in turns within every iteration, PathOps of one and BaseOps of the
// other, the order swapping from one iteration to the next, and keeps each iteration's time per
// operation of both under Key for the table: a ratio is only ever taken between neighbours in
// time, so the machine's moods touch both sides of it alike. Register it with UseManualTime.
void RunPaired(benchmark::State& State, const std::string& Key, int64 PathOps, const FTimedBatch& Path, int64 BaseOps,
               const FTimedBatch& Baseline);

// Seconds Ops calls of Fn take.
template <typename F>
double TimeBatch(int64 Ops, F&& Fn)
{
    const auto Start = std::chrono::steady_clock::now();
    for (int64 I = 0; I < Ops; ++I) Fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The baseline of most rows: zlib's compress2 at level 9 of a movement sample's JSON, Ops times.
double Compress2Batch(int64 Ops);

void RegisterMovementBenchmarks(const FBenchOptions& Options);
void RegisterFrameBenchmarks(const FBenchOptions& Options);
