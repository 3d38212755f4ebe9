// What the load generators share: the controller that spawns a server and worker processes on
// cores, the line protocol between them, the latency tally and the CPU accounting.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TarnLoad
{
using Clock = std::chrono::steady_clock;

// Latency buckets of 10 microseconds up to 100 ms, then one for everything later.
constexpr int64_t BucketMicros = 10;
constexpr size_t Buckets = 10000;

inline int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Each program names itself in its errors.
[[noreturn]] void Fail(const std::string& Why);

// What a step's window saw on one worker.
struct FTally
{
    uint64_t Sent = 0;
    uint64_t Received = 0;
    // Clients that have lost their connection by the step's end (for workers that count them).
    uint64_t Dropped = 0;
    std::vector<uint64_t> Histogram = std::vector<uint64_t>(Buckets + 1, 0);

    void Note(int64_t LatencyNs)
    {
        const int64_t Bucket = std::max<int64_t>(0, LatencyNs / 1000 / BucketMicros);
        ++Histogram[static_cast<size_t>(std::min<int64_t>(Bucket, Buckets))];
        ++Received;
    }
    void Merge(const FTally& O)
    {
        Sent += O.Sent;
        Received += O.Received;
        Dropped += O.Dropped;
        for (size_t I = 0; I < Histogram.size(); ++I) Histogram[I] += O.Histogram[I];
    }
    // Upper edge of the bucket holding the quantile, in microseconds.
    double QuantileMicros(double Q) const
    {
        if (Received == 0) return 0.0;
        const auto Rank = static_cast<uint64_t>(std::ceil(Q * static_cast<double>(Received)));
        uint64_t Seen = 0;
        for (size_t I = 0; I < Histogram.size(); ++I)
            if ((Seen += Histogram[I]) >= Rank) return static_cast<double>((I + 1) * BucketMicros);
        return static_cast<double>(Buckets * BucketMicros);
    }
    std::string Encode(bool bWithDropped) const
    {
        std::ostringstream Out;
        Out << "result " << Sent << ' ' << Received;
        if (bWithDropped) Out << ' ' << Dropped;
        for (size_t I = 0; I < Histogram.size(); ++I)
            if (Histogram[I]) Out << ' ' << I << ':' << Histogram[I];
        return Out.str();
    }
    static FTally Decode(const std::string& Line, bool bWithDropped)
    {
        FTally T;
        std::istringstream In(Line);
        std::string Word;
        In >> Word >> T.Sent >> T.Received;
        if (bWithDropped) In >> T.Dropped;
        while (In >> Word)
        {
            const size_t Colon = Word.find(':');
            const size_t I = std::stoul(Word.substr(0, Colon));
            if (I < T.Histogram.size()) T.Histogram[I] = std::stoull(Word.substr(Colon + 1));
        }
        return T;
    }
};

// One step as a worker runs it: send at Rate from Start, count from Start + Warmup for
// Measure, then keep receiving for Drain.
struct FStep
{
    double Rate = 0;
    int64_t Start = 0, WindowBegin = 0, WindowEnd = 0, End = 0;
    bool InWindow(int64_t SentAt) const { return SentAt >= WindowBegin && SentAt < WindowEnd; }
};

// The step a "run RATE START WARMUP MEASURE DRAIN" line from the controller asks for.
inline FStep ParseRun(const std::string& Command)
{
    FStep Step;
    int64_t Warmup = 0, Measure = 0, Drain = 0;
    std::istringstream(Command.substr(4)) >> Step.Rate >> Step.Start >> Warmup >> Measure >> Drain;
    Step.WindowBegin = Step.Start + Warmup;
    Step.WindowEnd = Step.WindowBegin + Measure;
    Step.End = Step.WindowEnd + Drain;
    return Step;
}

// A non-blocking TCP connection without Nagle; -1 when Address cannot be reached.
inline int ConnectTcp(const std::string& Address)
{
    const size_t Colon = Address.rfind(':');
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(static_cast<uint16_t>(std::atoi(Address.c_str() + Colon + 1)));
    if (inet_pton(AF_INET, Address.substr(0, Colon).c_str(), &To.sin_addr) != 1) Fail("bad address " + Address);
    const int Fd = socket(AF_INET, SOCK_STREAM, 0);
    if (Fd < 0) return -1;
    if (connect(Fd, reinterpret_cast<sockaddr*>(&To), sizeof(To)) != 0)
    {
        close(Fd);
        return -1;
    }
    const int One = 1;
    setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof(One));
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
    return Fd;
}

inline void Say(const std::string& Line)
{
    const std::string Out = Line + "\n";
    if (write(STDOUT_FILENO, Out.data(), Out.size()) < 0) std::exit(1);
}

// Lines from a pipe; what was read past a line waits for the next call. Empty at the deadline;
// "quit" when the pipe has closed. A deadline of 0 only takes what has already arrived.
inline std::string ReadLine(int Fd, int64_t DeadlineNs)
{
    static std::map<int, std::string> Buffered;
    std::string& Buffer = Buffered[Fd];
    for (;;)
    {
        const size_t End = Buffer.find('\n');
        if (End != std::string::npos)
        {
            std::string Line = Buffer.substr(0, End);
            Buffer.erase(0, End + 1);
            return Line;
        }
        pollfd P{Fd, POLLIN, 0};
        if (poll(&P, 1, DeadlineNs == 0 ? 0 : 100) <= 0)
        {
            if (DeadlineNs == 0 || NowNs() >= DeadlineNs) return std::string();
            continue;
        }
        char Chunk[4096];
        const ssize_t N = read(Fd, Chunk, sizeof(Chunk));
        if (N <= 0) return "quit";
        Buffer.append(Chunk, static_cast<size_t>(N));
    }
}

// ---- the controller ----

struct FChild
{
    pid_t Pid = -1;
    int In = -1;  // its stdin
    int Out = -1; // its stdout
};

inline std::string SelfPath()
{
    char Path[4096];
    const ssize_t N = readlink("/proc/self/exe", Path, sizeof(Path) - 1);
    if (N <= 0) Fail("cannot find this program");
    return std::string(Path, static_cast<size_t>(N));
}

struct FSpawnOptions
{
    // A controller that fails takes the child with it.
    bool bDieWithParent = false;
    // With a log, the child's stderr goes there too.
    bool bStderrToLog = false;
};

// Starts Args[0] on the given cores (all when empty); stdout to a pipe, or to LogPath.
inline FChild Spawn(const std::vector<std::string>& Args, const std::vector<int>& Cores,
                    const std::string& LogPath = "", FSpawnOptions Options = {})
{
    int ToChild[2], FromChild[2];
    if (pipe(ToChild) != 0 || pipe(FromChild) != 0) Fail("pipe");
    const pid_t Pid = fork();
    if (Pid < 0) Fail("fork");
    if (Pid == 0)
    {
        if (Options.bDieWithParent) prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (!Cores.empty())
        {
            cpu_set_t Set;
            CPU_ZERO(&Set);
            for (int C : Cores) CPU_SET(C, &Set);
            sched_setaffinity(0, sizeof(Set), &Set);
        }
        dup2(ToChild[0], STDIN_FILENO);
        if (LogPath.empty()) dup2(FromChild[1], STDOUT_FILENO);
        else
        {
            const int Log = open(LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (Log >= 0)
            {
                dup2(Log, STDOUT_FILENO);
                if (Options.bStderrToLog) dup2(Log, STDERR_FILENO);
            }
        }
        for (int Fd : {ToChild[0], ToChild[1], FromChild[0], FromChild[1]}) close(Fd);
        std::vector<char*> Argv;
        for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
        Argv.push_back(nullptr);
        execv(Argv[0], Argv.data());
        _exit(127);
    }
    close(ToChild[0]);
    close(FromChild[1]);
    return FChild{Pid, ToChild[1], FromChild[0]};
}

inline void Tell(const FChild& C, const std::string& Line)
{
    const std::string Out = Line + "\n";
    if (write(C.In, Out.data(), Out.size()) < 0) Fail("a worker is gone");
}

inline void End(FChild& C)
{
    if (C.Pid <= 0) return;
    close(C.In);
    close(C.Out);
    kill(C.Pid, SIGTERM);
    waitpid(C.Pid, nullptr, 0);
    C.Pid = -1;
}

// A fresh empty file for a server's log, named from Template ("...XXXXXX").
inline std::string MakeLogFile(std::string Template)
{
    const int LogFd = mkstemp(Template.data());
    if (LogFd < 0) Fail("cannot make a log file");
    close(LogFd);
    return Template;
}

// The "listening on HOST:PORT" line a server writes first; empty when it exits without one.
inline std::string ListeningAddress(const FChild& Server, const std::string& LogPath)
{
    const int64_t Deadline = NowNs() + 20'000'000'000;
    while (NowNs() < Deadline)
    {
        std::ifstream Log(LogPath);
        std::string Line;
        while (std::getline(Log, Line))
        {
            const size_t At = Line.find("listening on ");
            if (At != std::string::npos) return Line.substr(At + 13);
        }
        if (waitpid(Server.Pid, nullptr, WNOHANG) == Server.Pid) return std::string();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Fail("the server did not start; see " + LogPath);
}

// Each worker's first client and client count: Clients split over at most Processes workers.
inline std::vector<std::pair<int, int>> WorkerShares(int Clients, int Processes)
{
    std::vector<std::pair<int, int>> Shares;
    const int PerWorker = (Clients + Processes - 1) / Processes;
    for (int First = 0; First < Clients; First += PerWorker)
        Shares.emplace_back(First, std::min(PerWorker, Clients - First));
    return Shares;
}

inline void AwaitReady(const char* Name, const std::vector<FChild>& Workers, int64_t TimeoutNs)
{
    for (const FChild& W : Workers)
        if (ReadLine(W.Out, NowNs() + TimeoutNs) != "ready") Fail(std::string(Name) + ": a worker did not get ready");
}

// CPU seconds a process has used, from /proc.
inline double CpuSeconds(pid_t Pid)
{
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream Fields(Text.substr(Text.rfind(')') + 2));
    std::string Field;
    double Ticks = 0;
    for (int I = 1; I <= 13 && Fields >> Field; ++I)
        if (I >= 12) Ticks += std::stod(Field);
    return Ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A step's phases, in nanoseconds: a short one for smoke runs.
struct FStepTimes
{
    int64_t Warmup = 0, Measure = 0, Drain = 0;
    FStepTimes(bool bSmoke, double StepSeconds)
        : Warmup(static_cast<int64_t>(bSmoke ? 50e6 : 300e6)), Measure(static_cast<int64_t>(StepSeconds * 1e9)),
          Drain(static_cast<int64_t>(bSmoke ? 500e6 : 300e6))
    {
    }
};

// Runs one step at Rate on every worker, starting shortly, and merges what they report.
inline FTally RunStep(const char* Name, const std::vector<FChild>& Workers, double Rate, const FStepTimes& Times,
                      bool bWithDropped)
{
    const int64_t Start = NowNs() + 100'000'000;
    std::ostringstream Command;
    Command << "run " << Rate << ' ' << Start << ' ' << Times.Warmup << ' ' << Times.Measure << ' ' << Times.Drain;
    for (const FChild& W : Workers) Tell(W, Command.str());
    FTally All;
    for (const FChild& W : Workers)
    {
        const std::string Line = ReadLine(W.Out, Start + Times.Warmup + Times.Measure + Times.Drain + 30'000'000'000);
        if (Line.rfind("result ", 0) != 0) Fail(std::string(Name) + ": a worker did not report");
        All.Merge(FTally::Decode(Line, bWithDropped));
    }
    return All;
}

inline std::string Flag(int Argc, char** Argv, const char* Name, const std::string& Default = "")
{
    for (int I = 1; I + 1 < Argc; ++I)
        if (std::strcmp(Argv[I], Name) == 0) return Argv[I + 1];
    return Default;
}

inline bool Switch(int Argc, char** Argv, const char* Name)
{
    for (int I = 1; I < Argc; ++I)
        if (std::strcmp(Argv[I], Name) == 0) return true;
    return false;
}

// The controller's options both generators take.
struct FCommonOptions
{
    int Core = -1;
    int Clients = 64;
    int Processes = 4;
    double StepSeconds = 1.0;
    double StartRate = 20.0;
    double MaxP99Ms = 5.0;
    int Rounds = 3;
    // One target's kind: that target only.
    std::string Only;
    bool bSmoke = false;

    // A smoke run's defaults are a handful of clients for a moment, once.
    void Read(int Argc, char** Argv)
    {
        bSmoke = Switch(Argc, Argv, "--smoke");
        Core = std::stoi(Flag(Argc, Argv, "--core", "-1"));
        Clients = std::stoi(Flag(Argc, Argv, "--clients", bSmoke ? "4" : "64"));
        Processes = std::stoi(Flag(Argc, Argv, "--processes", bSmoke ? "2" : "4"));
        StepSeconds = std::stod(Flag(Argc, Argv, "--step-seconds", bSmoke ? "0.2" : "1"));
        StartRate = std::stod(Flag(Argc, Argv, "--start-rate", "20"));
        MaxP99Ms = std::stod(Flag(Argc, Argv, "--max-p99-ms", "5"));
        Rounds = std::stoi(Flag(Argc, Argv, "--rounds", bSmoke ? "1" : "3"));
        Only = Flag(Argc, Argv, "--only");
    }
    bool Sound() const { return Clients >= 2 && Processes >= 1 && Processes <= Clients && StartRate > 0; }
};
} // namespace TarnLoad
