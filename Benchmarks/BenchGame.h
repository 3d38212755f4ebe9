// What the benchmarks share: the options of the run, a game on a realtime level whose content
// applies received movement to remote avatars, the local room service on a thread, and the
// movement samples and messages as they travel.
#pragma once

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

namespace benchmark::internal
{
class Benchmark;
}
// Every benchmark also reports the minimum of its repetitions: on a shared machine that is the
// figure that counts.
benchmark::internal::Benchmark* WithMinimum(benchmark::internal::Benchmark* B);

void RegisterMovementBenchmarks(const FBenchOptions& Options);
void RegisterFrameBenchmarks(const FBenchOptions& Options);
