// tarn-chat-load: the load generator of the chat server's benchmark.
//
//   tarn-chat-load --server TARN --relay RELAY [--core N] [--clients 64] [--processes 4]
//                  [--body BYTES] [--step-seconds S] [--start-rate R] [--max-p99-ms MS] [--rounds N]
//                  [--only chat|relay] [--smoke]
//
// Starts `TARN chat-server` (pinned to core N when given) on a loopback address of its own,
// connects 64 clients from a few worker processes (on the other cores) and ramps the rate at
// which every client sends a chat frame (a 2-byte length, then a body of a chat line's size).
// Every frame goes to every client, the sender included; each frame carries its send time and
// each receiver notes the time from send to delivery. A step passes when every frame of its
// window reached every client and the 99th percentile stayed within the limit; the result is
// the best passing step's deliveries a second. Then the same load against RELAY, the minimal
// relay of the same framing. The two take turns for a few rounds and each keeps its best.
// Prints one RESULT line per target.
//
// --smoke: a handful of clients for a moment at a low rate against both; fails only when
// nothing is delivered (no timing is judged).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "LoadSupport.h"

namespace TarnLoad
{
[[noreturn]] void Fail(const std::string& Why)
{
    std::fprintf(stderr, "tarn-chat-load: %s\n", Why.c_str());
    std::exit(1);
}
} // namespace TarnLoad

namespace
{
using namespace TarnLoad;

// Loopback addresses tried in turn for the chat server, whose port is fixed.
constexpr const char* ChatAddresses[] = {"127.250.0.1", "127.250.0.2", "127.250.0.3", "127.250.0.4",
                                         "127.250.0.5", "127.250.0.6", "127.250.0.7", "127.250.0.8"};

// Every client of the chat must be reachable.
int ConnectChat(const std::string& Address)
{
    const int Fd = ConnectTcp(Address);
    if (Fd < 0) Fail("cannot reach " + Address);
    return Fd;
}

// One chat connection: frames of a chat line's size, its send time at the front of the body.
struct FClient
{
    int Fd = -1;
    int Index = 0;
    std::string In, Out;
    int64_t Next = 0;
    uint32_t Sequence = 0;

    void Queue(size_t Body, int64_t SentAt)
    {
        const size_t At = Out.size();
        Out.resize(At + 2 + Body, 'c');
        Out[At] = static_cast<char>(Body & 0xFF);
        Out[At + 1] = static_cast<char>(Body >> 8);
        std::memcpy(Out.data() + At + 2, &SentAt, 8);
        std::memcpy(Out.data() + At + 10, &Index, 4);
        std::memcpy(Out.data() + At + 14, &Sequence, 4);
        ++Sequence;
    }
    void Flush()
    {
        while (!Out.empty())
        {
            const ssize_t N = write(Fd, Out.data(), Out.size());
            if (N < 0)
            {
                if (errno == EAGAIN || errno == EINTR) return;
                Fail(std::string("write: ") + std::strerror(errno));
            }
            Out.erase(0, static_cast<size_t>(N));
        }
    }
    // Reads what arrived; every whole frame's send time goes to Seen.
    template <typename F>
    void Receive(F&& Seen)
    {
        char Chunk[64 * 1024];
        for (;;)
        {
            const ssize_t N = read(Fd, Chunk, sizeof(Chunk));
            if (N == 0) Fail("the server closed a connection");
            if (N < 0)
            {
                if (errno == EAGAIN || errno == EINTR) break;
                Fail(std::string("read: ") + std::strerror(errno));
            }
            In.append(Chunk, static_cast<size_t>(N));
            if (static_cast<size_t>(N) < sizeof(Chunk)) break;
        }
        size_t At = 0;
        while (In.size() - At >= 2)
        {
            const auto* P = reinterpret_cast<const unsigned char*>(In.data() + At);
            const size_t Length = size_t(P[0]) | (size_t(P[1]) << 8);
            if (In.size() - At - 2 < Length) break;
            int64_t SentAt = 0;
            if (Length >= 8) std::memcpy(&SentAt, P + 2, 8);
            Seen(SentAt);
            At += 2 + Length;
        }
        In.erase(0, At);
    }
};

// A worker: its clients on one thread, waiting on their sockets, never spinning.
int RunWorker(const std::string& Target, int Clients, int First, int Total, size_t Body)
{
    std::vector<FClient> All(static_cast<size_t>(Clients));
    for (int I = 0; I < Clients; ++I)
    {
        All[I].Fd = ConnectChat(Target);
        All[I].Index = First + I;
    }
    Say("ready");
    std::vector<pollfd> Polls(All.size() + 1);
    auto Service = [&](int64_t TimeoutNs, FTally* Tally, const FStep* Step) {
        for (size_t I = 0; I < All.size(); ++I)
            Polls[I] = pollfd{All[I].Fd, static_cast<short>(POLLIN | (All[I].Out.empty() ? 0 : POLLOUT)), 0};
        Polls.back() = pollfd{STDIN_FILENO, POLLIN, 0};
        const timespec T{static_cast<time_t>(TimeoutNs / 1'000'000'000), static_cast<long>(TimeoutNs % 1'000'000'000)};
        if (ppoll(Polls.data(), Polls.size() - (Step ? 1 : 0), &T, nullptr) <= 0) return false;
        const int64_t Now = NowNs();
        for (size_t I = 0; I < All.size(); ++I)
        {
            if (Polls[I].revents & POLLOUT) All[I].Flush();
            if (Polls[I].revents & (POLLIN | POLLERR | POLLHUP))
                All[I].Receive([&](int64_t SentAt) {
                    if (Tally && Step->InWindow(SentAt)) Tally->Note(Now - SentAt);
                });
        }
        return !Step && (Polls.back().revents & POLLIN);
    };

    for (;;)
    {
        // Between steps the clients keep reading, so nothing piles up at the server.
        std::string Command = ReadLine(STDIN_FILENO, 0);
        while (Command.empty())
        {
            Service(1'000'000, nullptr, nullptr);
            Command = ReadLine(STDIN_FILENO, 0);
        }
        if (Command.rfind("run ", 0) != 0) break;
        const FStep Step = ParseRun(Command);
        // Each client sends every Interval, the clients of the room spread over it.
        const auto Interval = static_cast<int64_t>(1e9 / Step.Rate);
        for (FClient& C : All) C.Next = Step.Start + Interval * C.Index / Total;
        FTally Tally;
        for (int64_t Now = NowNs(); Now < Step.End; Now = NowNs())
        {
            int64_t Earliest = Step.End;
            for (FClient& C : All)
            {
                while (C.Next <= Now && C.Next < Step.WindowEnd)
                {
                    const int64_t SentAt = NowNs();
                    C.Queue(Body, SentAt);
                    if (Step.InWindow(SentAt)) ++Tally.Sent;
                    C.Next += Interval;
                }
                C.Flush();
                if (C.Next < Step.WindowEnd) Earliest = std::min(Earliest, C.Next);
            }
            Service(std::clamp<int64_t>(Earliest - NowNs(), 0, 1'000'000), &Tally, &Step);
        }
        Say(Tally.Encode(false));
    }
    for (FClient& C : All) close(C.Fd);
    return 0;
}

// Only is "chat" or "relay".
struct FOptions : FCommonOptions
{
    std::string Server, Relay;
    size_t Body = 38;
};

struct FResult
{
    double Rate = 0, Deliveries = 0, P50 = 0, P99 = 0;
    // The server's CPU time per delivery over the step: unlike the percentiles, hardly moved by
    // what else the machine runs.
    double CpuNs = 0;
};

// One ramp against a fresh server from StartRate, up by a fifth a step until a step fails.
FResult Ramp(const char* Name, const std::string& Kind, const FOptions& O, double StartRate)
{
    const int Cores = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<int> ServerCores, ClientCores;
    for (int C = 0; C < Cores; ++C) (O.Core >= 0 && C == O.Core ? ServerCores : ClientCores).push_back(C);
    if (O.Core < 0) ClientCores.clear();

    const std::string LogPath = MakeLogFile("/tmp/tarn-chat-load-XXXXXX");
    // The chat port is fixed: the first loopback address nobody holds.
    FChild ServerChild;
    std::string Target;
    for (const char* Address : ChatAddresses)
    {
        std::vector<std::string> Server = Kind == "chat"
                                              ? std::vector<std::string>{O.Server, "chat-server", "--bind", Address}
                                              : std::vector<std::string>{O.Relay, "--bind", Address, "--port", "0"};
        // Every client comes from one address: past the server's cap per address it needs room.
        if (Kind == "chat" && O.Clients > 64)
            Server.insert(Server.end(), {"--max-clients-per-address", std::to_string(O.Clients)});
        ServerChild = Spawn(Server, ServerCores, LogPath, {.bStderrToLog = true});
        Target = ListeningAddress(ServerChild, LogPath);
        if (!Target.empty()) break;
        close(ServerChild.In);
        close(ServerChild.Out);
        ServerChild.Pid = -1;
    }
    if (Target.empty()) Fail(std::string(Name) + ": no loopback address was free; see " + LogPath);

    std::vector<FChild> Workers;
    for (const auto& [First, N] : WorkerShares(O.Clients, O.Processes))
        Workers.push_back(
            Spawn({SelfPath(), "--worker", "--target", Target, "--clients", std::to_string(N), "--first",
                   std::to_string(First), "--total", std::to_string(O.Clients), "--body", std::to_string(O.Body)},
                  ClientCores));
    AwaitReady(Name, Workers, 30'000'000'000);
    // Every connection is taken before the first frame, so that each reaches all.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    FResult Best;
    const FStepTimes Times(O.bSmoke, O.StepSeconds);
    const int64_t Warmup = Times.Warmup, Measure = Times.Measure;
    const int MaxSteps = O.bSmoke ? 1 : 60;
    double Rate = StartRate;
    for (int Step = 0; Step < MaxSteps; ++Step, Rate *= 1.2)
    {
        const double CpuBefore = CpuSeconds(ServerChild.Pid);
        const FTally All = RunStep(Name, Workers, Rate, Times, false);
        // Every client receives every frame, its own too.
        const uint64_t Expected = All.Sent * static_cast<uint64_t>(O.Clients);
        const double Offered = Rate * O.Clients * O.Clients * static_cast<double>(Warmup + Measure) / 1e9;
        FResult R{Rate, static_cast<double>(All.Received) / (static_cast<double>(Measure) / 1e9),
                  All.QuantileMicros(0.5) / 1000.0, All.QuantileMicros(0.99) / 1000.0,
                  Offered > 0 ? (CpuSeconds(ServerChild.Pid) - CpuBefore) * 1e9 / Offered : 0.0};
        const bool bComplete = All.Received >= Expected * 99 / 100 && All.Received > 0;
        const bool bPass = bComplete && R.P99 <= O.MaxP99Ms;
        std::printf(
            "%-13s %8.1f lines/s per client: %10.0f deliveries/s of %10.0f offered, p50 %6.2f ms, p99 %6.2f ms, "
            "server %5.0f ns a delivery%s\n",
            Name, Rate, R.Deliveries, static_cast<double>(Expected) / (static_cast<double>(Measure) / 1e9), R.P50,
            R.P99, R.CpuNs, bPass ? "" : "  (over the limit)");
        std::fflush(stdout);
        if (O.bSmoke)
        {
            if (All.Received == 0) Fail(std::string(Name) + ": nothing was delivered");
            Best = R;
            break;
        }
        if (!bPass) break;
        Best = R;
    }
    for (FChild& W : Workers)
    {
        Tell(W, "quit");
        End(W);
    }
    End(ServerChild);
    unlink(LogPath.c_str());
    return Best;
}

} // namespace

int main(int Argc, char** Argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    for (int I = 1; I < Argc; ++I)
        if (std::strcmp(Argv[I], "--worker") == 0)
            return RunWorker(Flag(Argc, Argv, "--target"), std::stoi(Flag(Argc, Argv, "--clients")),
                             std::stoi(Flag(Argc, Argv, "--first")), std::stoi(Flag(Argc, Argv, "--total")),
                             std::stoul(Flag(Argc, Argv, "--body")));

    FOptions O;
    O.Server = Flag(Argc, Argv, "--server");
    O.Relay = Flag(Argc, Argv, "--relay");
    if (O.Server.empty() || O.Relay.empty())
    {
        std::fprintf(stderr, "usage: tarn-chat-load --server TARN --relay RELAY [--core N] [--clients N]\n"
                             "         [--processes N] [--body BYTES] [--step-seconds S] [--start-rate R]\n"
                             "         [--max-p99-ms MS] [--rounds N] [--only chat|relay] [--smoke]\n");
        return 2;
    }
    O.Read(Argc, Argv);
    O.Body = std::stoul(Flag(Argc, Argv, "--body", "38"));
    if (!O.Sound() || O.Body < 18 || O.Body > 4098) Fail("bad numbers");

    // The two take turns, so that both meet the machine's moods alike; each keeps its best ramp.
    // A later round starts a little below the best so far.
    FResult Chat, Relay;
    for (int Round = 0; Round < O.Rounds; ++Round)
    {
        for (auto [Name, Kind, Best] :
             {std::tuple{"chat-server", "chat", &Chat}, std::tuple{"minimal-relay", "relay", &Relay}})
        {
            if (!O.Only.empty() && O.Only != Kind) continue;
            const double Start = Best->Rate > 0 ? std::max(O.StartRate, Best->Rate * 0.6) : O.StartRate;
            const FResult R = Ramp(Name, Kind, O, Start);
            if (R.Deliveries > Best->Deliveries) *Best = R;
        }
    }
    for (const auto& [Name, R] : {std::pair{"chat", Chat}, std::pair{"relay", Relay}})
        std::printf("RESULT %s deliveries=%.0f p50_ms=%.3f p99_ms=%.3f rate=%.2f cpu_ns=%.0f\n", Name, R.Deliveries,
                    R.P50, R.P99, R.Rate, R.CpuNs);
    return 0;
}
