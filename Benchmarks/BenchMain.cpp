// The benchmark program: the paths and their baselines.
//   --smoke   each benchmark a couple of iterations (CI keeps them running; nothing is judged)
//   --table   after the run, one "TABLE" line per path: its figure and its baseline's from the
//             same iterations, the statistic of the paired ratios, the fastest path iteration
//             over the fastest baseline iteration, and the goal
// Everything else goes to Google Benchmark.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchGame.h"

namespace
{
// Per iteration of a paired benchmark: the path's and the baseline's seconds per operation.
// Repetitions add to the same list.
std::map<std::string, std::vector<std::pair<double, double>>> GPairs;

class FTableReporter : public benchmark::ConsoleReporter
{
public:
    // Without colours: the output is read by scripts/bench.sh.
    FTableReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& Runs) override
    {
        for (const Run& R : Runs)
            if (R.error_occurred) Failed = true;
        ConsoleReporter::ReportRuns(Runs);
    }
    bool Failed = false;
};

double Quantile(std::vector<double> V, double Q)
{
    if (V.empty()) return 0.0;
    std::sort(V.begin(), V.end());
    const auto Rank = static_cast<size_t>(std::ceil(Q * static_cast<double>(V.size())));
    return V[std::clamp<size_t>(Rank, 1, V.size()) - 1];
}

double Mean(const std::vector<double>& V)
{
    double Sum = 0;
    for (double X : V) Sum += X;
    return V.empty() ? 0.0 : Sum / static_cast<double>(V.size());
}

enum class EStat
{
    Median, // of the path, of the baseline and of the paired ratios
    Mean,   // of the path over the mean of the baseline, both over the same iterations
    P99     // of the path and of the paired ratios; the baseline's median
};

// A key's pairs: the path's and the baseline's microseconds and their ratios, over the
// iterations with a baseline.
struct FPaired
{
    std::vector<double> Path, Base, Ratio;
};

FPaired Paired(const char* Key)
{
    FPaired Out;
    if (auto It = GPairs.find(Key); It != GPairs.end())
        for (const auto& [PathSeconds, BaseSeconds] : It->second)
            if (BaseSeconds > 0)
            {
                Out.Path.push_back(PathSeconds * 1e6);
                Out.Base.push_back(BaseSeconds * 1e6);
                Out.Ratio.push_back(PathSeconds / BaseSeconds);
            }
    return Out;
}

double Fastest(const std::vector<double>& V) { return V.empty() ? 0.0 : *std::min_element(V.begin(), V.end()); }

bool Nothing(const char* Path, const char* Baseline, const char* Goal)
{
    std::printf("TABLE | %s | measured nothing | %s | | | %s |\n", Path, Baseline, Goal);
    return false;
}

// One row: a path's key and its statistic; beside it the fastest path iteration over the
// fastest baseline iteration of the same pairs. False when the path has no pairs: nothing was
// measured.
bool Row(const char* Path, const char* Key, EStat Stat, const char* Baseline, const char* Goal)
{
    const FPaired S = Paired(Key);
    if (S.Ratio.empty()) return Nothing(Path, Baseline, Goal);
    double Measured = 0, Base = 0, R = 0;
    const char* Name = "median";
    switch (Stat)
    {
    case EStat::Median:
        Measured = Quantile(S.Path, 0.5), Base = Quantile(S.Base, 0.5), R = Quantile(S.Ratio, 0.5);
        break;
    case EStat::Mean: Measured = Mean(S.Path), Base = Mean(S.Base), R = Measured / Base, Name = "mean"; break;
    case EStat::P99:
        Measured = Quantile(S.Path, 0.99), Base = Quantile(S.Base, 0.5), R = Quantile(S.Ratio, 0.99), Name = "p99";
        break;
    }
    std::printf("TABLE | %s | %.2f us | %s %.2f us | %.2fx (%s of %zu pairs) | %.2fx | %s |\n", Path, Measured,
                Baseline, Base, R, Name, S.Ratio.size(), Fastest(S.Path) / Fastest(S.Base), Goal);
    return true;
}

// Two paths that share a baseline, one against the other, by their means: each path's mean over
// its own baseline's mean, one quotient over the other, so a side is only ever compared with
// its neighbours in time.
bool RowAgainst(const char* Path, const char* Key, const char* Baseline, const char* BaseKey, const char* Goal)
{
    const FPaired S = Paired(Key), B = Paired(BaseKey);
    if (S.Ratio.empty() || B.Ratio.empty()) return Nothing(Path, Baseline, Goal);
    const double R = (Mean(S.Path) / Mean(S.Base)) / (Mean(B.Path) / Mean(B.Base));
    std::printf("TABLE | %s | %.2f us | %s %.2f us | %.2fx (mean of %zu and %zu pairs) | %.2fx | %s |\n", Path,
                Mean(S.Path), Baseline, Mean(B.Path), R, S.Ratio.size(), B.Ratio.size(),
                Fastest(S.Path) / Fastest(B.Path), Goal);
    return true;
}

bool PrintTable()
{
    std::printf("\n");
    bool bAll = Row("movement send", "MovementSend", EStat::Median, "compress2", "<= 1.2x");
    bAll = Row("movement send with the socket write, idle connection", "MovementSendWire", EStat::Median,
               "compress2 + write", "<= 1.2x") &&
           bAll;
    bAll = Row("movement receive", "MovementReceive", EStat::Median, "uncompress + nlohmann", "<= 1.0x") && bAll;
    bAll = Row("client frame, mean", "ClientFrame", EStat::Mean, "compress2", "<= 7.5x") && bAll;
    bAll = Row("client frame, p99", "ClientFrame", EStat::P99, "compress2", "<= 12x") && bAll;
    bAll = Row("client frame, 1 remote avatar, mean", "ClientFrame1", EStat::Mean, "compress2", "-") && bAll;
    bAll = Row("client frame, 8 remote avatars, mean", "ClientFrame8", EStat::Mean, "compress2", "-") && bAll;
    bAll = Row("client frame, 255 remote avatars, mean", "ClientFrame255", EStat::Mean, "compress2", "-") && bAll;
    // Four times the avatars bring four times the samples: the frame may grow that much, no more.
    bAll = RowAgainst("client frame, 255 against 63 remote avatars", "ClientFrame255", "client frame of 63",
                      "ClientFrame", "<= 4x") &&
           bAll;
    return bAll;
}
} // namespace

void RunPaired(benchmark::State& State, const std::string& Key, int64 PathOps, const FTimedBatch& Path, int64 BaseOps,
               const FTimedBatch& Baseline)
{
    std::vector<std::pair<double, double>>& Pairs = GPairs[Key];
    std::vector<double> Ratios;
    bool bPathFirst = (Pairs.size() % 2) == 0;
    for (auto _ : State)
    {
        double PathSeconds = 0, BaseSeconds = 0;
        if (bPathFirst) PathSeconds = Path(PathOps), BaseSeconds = Baseline(BaseOps);
        else BaseSeconds = Baseline(BaseOps), PathSeconds = Path(PathOps);
        bPathFirst = !bPathFirst;
        State.SetIterationTime(PathSeconds + BaseSeconds);
        PathSeconds /= static_cast<double>(PathOps);
        BaseSeconds /= static_cast<double>(BaseOps);
        Pairs.emplace_back(PathSeconds, BaseSeconds);
        if (BaseSeconds > 0) Ratios.push_back(PathSeconds / BaseSeconds);
    }
    // This repetition's own figure, for the console.
    State.counters["ratio_median"] = Quantile(Ratios, 0.5);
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
    if (bTable && !PrintTable())
    {
        std::fprintf(stderr, "bench: a row of the table has no measurement\n");
        return 1;
    }
    return Reporter.Failed ? 1 : 0;
}
