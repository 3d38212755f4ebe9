// The benchmark program: the paths and their baselines.
//   --smoke   each benchmark a couple of iterations (CI keeps them running; nothing is judged)
//   --table   after the run, one "TABLE" line per path: the minimum over the repetitions of
//             the path and of its baseline, their ratio and the goal
// Everything else goes to Google Benchmark.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "BenchGame.h"

namespace
{
// The console output as usual, and each benchmark's fastest repetition on the side.
class FTableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& Runs) override
    {
        // Repetitions arrive one by one, or only as their aggregates (the "min" statistic
        // every benchmark computes) when only those are shown.
        for (const Run& R : Runs)
        {
            if (R.error_occurred) Failed = true;
            const bool bMin = R.run_type == Run::RT_Aggregate && R.aggregate_name == "min";
            if (R.run_type != Run::RT_Iteration && !bMin) continue;
            FBest& B = Best[R.run_name.function_name];
            B.Time = std::min(B.Time, R.GetAdjustedRealTime());
            if (auto It = R.counters.find("p99_us"); It != R.counters.end()) B.P99 = std::min(B.P99, It->second.value);
        }
        ConsoleReporter::ReportRuns(Runs);
    }

    struct FBest
    {
        double Time = std::numeric_limits<double>::infinity(); // in the benchmark's unit (us)
        double P99 = std::numeric_limits<double>::infinity();
    };
    std::map<std::string, FBest> Best;
    bool Failed = false;
};

void PrintTable(const FTableReporter& R)
{
    auto Time = [&](const char* Name) {
        auto It = R.Best.find(Name);
        return It == R.Best.end() ? 0.0 : It->second.Time;
    };
    std::printf("\n");
    auto Row = [](const char* Path, double Measured, const char* Baseline, double Base, const char* Goal) {
        std::printf("TABLE | %s | %.2f us | %s %.2f us | %.2fx | %s |\n", Path, Measured, Baseline, Base,
                    Base > 0 ? Measured / Base : 0.0, Goal);
    };
    const double Compress = Time("Baseline/compress2");
    Row("movement send", Time("Path/MovementSend"), "compress2", Compress, "<= 1.2x");
    Row("movement send with the socket write, idle connection", Time("Path/MovementSendWire"), "compress2 + write",
        Time("Baseline/compress2+write"), "<= 1.2x");
    Row("movement receive", Time("Path/MovementReceive"), "uncompress + nlohmann", Time("Baseline/uncompress+nlohmann"),
        "<= 1.0x");
    Row("client frame, mean", Time("Path/ClientFrame"), "compress2", Compress, "<= 7.5x");
    auto Frame = R.Best.find("Path/ClientFrame");
    Row("client frame, p99", Frame == R.Best.end() ? 0.0 : Frame->second.P99, "compress2", Compress, "<= 12x");
    Row("client frame, 1 remote avatar", Time("Path/ClientFrame1"), "compress2", Compress, "-");
    Row("client frame, 8 remote avatars", Time("Path/ClientFrame8"), "compress2", Compress, "-");
    Row("client frame, 255 remote avatars", Time("Path/ClientFrame255"), "compress2", Compress, "-");
    // Four times the avatars bring four times the samples: the frame may grow that much, no more.
    Row("client frame, 255 against 63 remote avatars", Time("Path/ClientFrame255"), "client frame of 63",
        Time("Path/ClientFrame"), "<= 4x");
}
} // namespace

benchmark::internal::Benchmark* WithMinimum(benchmark::internal::Benchmark* B)
{
    return B->ComputeStatistics("min", [](const std::vector<double>& V) { return *std::min_element(V.begin(), V.end()); });
}

int main(int Argc, char** Argv)
{
    // A long-running game's heap keeps what it frees. Without this, which benchmark ran before
    // decides whether zlib's few hundred kilobytes go back to the system on every free, and
    // compress2, the baseline, then costs ten times as much.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    FBenchOptions Options;
    bool bTable = false;
    std::vector<char*> Args;
    for (int I = 0; I < Argc; ++I)
    {
        if (I > 0 && std::strcmp(Argv[I], "--smoke") == 0) Options.bSmoke = true;
        else if (I > 0 && std::strcmp(Argv[I], "--table") == 0) bTable = true;
        else Args.push_back(Argv[I]);
    }
    int Count = static_cast<int>(Args.size());
    Args.push_back(nullptr);
    benchmark::Initialize(&Count, Args.data());
    if (benchmark::ReportUnrecognizedArguments(Count, Args.data())) return 2;
    RegisterMovementBenchmarks(Options);
    RegisterFrameBenchmarks(Options);
    // Every benchmark, baselines too, runs in the game's process as it is once the game is up
    // and in a room: an allocation costs what it costs there.
    if (!BenchGame().ConnectToRoom())
    {
        std::fprintf(stderr, "bench: the room was not reached\n");
        return 1;
    }
    FTableReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    ShutdownBenchGame();
    if (bTable) PrintTable(Reporter);
    return Reporter.Failed ? 1 : 0;
}
