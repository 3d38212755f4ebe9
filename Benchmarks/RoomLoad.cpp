// tarn-room-load: the load generator of the room service's benchmark.
//
//   tarn-room-load --service TARN --relay RELAY [--core N] [--clients 64] [--processes 4]
//                  [--payload BYTES] [--step-seconds S] [--start-rate R] [--max-p99-ms MS] [--rounds N]
//                  [--only photon|relay] [--fixed-rate R] [--smoke]
//
// Starts `TARN room-service` (pinned to core N when given), puts 64 SDK clients in one room
// from a few worker processes and ramps the rate at which every client raises an unreliable
// event of the game's shape (a movement message's 195 bytes). The workers run on the cores of
// this program's CPU mask (as `taskset` gave it) other than the service's. Each event carries
// its send time; each receiver notes the time from raise to delivery. A step passes when every
// event of its window reached every other player and the 99th percentile stayed within the
// limit. The rate grows by half until a step fails, then the gap between the best passing and
// the lowest failing rate is halved until it is within 3 %; the result is the best passing
// step's deliveries a second. Then the same load against RELAY, the minimal relay, with frames
// of the size the service delivers. The two take turns for a few rounds and each keeps its best.
// A client that loses its connection or is refused is counted and reported; its ramp ends there
// and the run goes on with a fresh server. Prints one RESULT line per target, and exits 3 when a
// target had no passing step: the run measured nothing.
//
// --fixed-rate R: one step at R events a second per client in each round, no ramp (for
// profilers and system-call counts).
// --smoke: a handful of clients for a moment at a low rate against both; fails only when
// nothing is delivered (no timing is judged).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "ExitGames/LoadBalancing.h"
#include "TarnPhoton/ClientProbe.h"
#include "TarnPhoton/Settings.h"
#include "TarnRoomProtocol.pb.h"
#include "ValueCodec.h"

#include "LoadSupport.h"

namespace TarnLoad
{
[[noreturn]] void Fail(const std::string& Why)
{
    std::fprintf(stderr, "tarn-room-load: %s\n", Why.c_str());
    std::exit(1);
}
} // namespace TarnLoad

namespace
{
using namespace TarnLoad;
namespace EG = ExitGames::Common;
namespace LB = ExitGames::LoadBalancing;

// The game's one event: its bytes under one integer key.
constexpr nByte GameEventCode = 112;
constexpr int GameEventKey = 29303;
constexpr const char* RoomName = "bench";

// The payload: send time, sender, sequence, then filler up to the game message's size.
std::string Payload(size_t Size, int64_t SentAt, uint32_t Sender, uint32_t Sequence)
{
    std::string Bytes(std::max<size_t>(Size, 16), '\x5a');
    std::memcpy(Bytes.data(), &SentAt, 8);
    std::memcpy(Bytes.data() + 8, &Sender, 4);
    std::memcpy(Bytes.data() + 12, &Sequence, 4);
    return Bytes;
}

int64_t SentAtOf(const nByte* Data, size_t Size)
{
    int64_t SentAt = 0;
    if (Size >= 8) std::memcpy(&SentAt, Data, 8);
    return SentAt;
}

EG::Hashtable GameContent(const std::string& Bytes)
{
    EG::Hashtable Content;
    Content.put(GameEventKey, reinterpret_cast<const nByte*>(Bytes.data()), static_cast<short>(Bytes.size()));
    return Content;
}

// The size of the frame body the service delivers for one raise of Payload bytes: the relay's
// frames are this size, so both carry the same bytes.
size_t DeliveredFrameBody(size_t PayloadSize)
{
    std::string Content;
    if (!TarnPhoton::Codec::encode(EG::toObject(GameContent(std::string(PayloadSize, 'x'))), Content))
        Fail("cannot encode an event");
    tarnroom::Envelope E;
    auto* C = E.mutable_custom_event();
    C->set_sender(64);
    C->set_code(GameEventCode);
    C->set_content(Content);
    return E.ByteSizeLong();
}

// ---- worker clients ----

class IPeer
{
public:
    virtual ~IPeer() = default;
    virtual bool Ready() const = 0;
    virtual void Raise(const std::string& Payload) = 0;
    // Waits at most Timeout for the network, then handles what arrived.
    virtual void Service(int64_t TimeoutNs) = 0;

    // A dropped client raises and reads nothing more; the first reason is kept.
    bool Dropped() const { return !Why.empty(); }
    const std::string& DropReason() const { return Why; }
    void Drop(const std::string& Reason)
    {
        if (Why.empty()) Why = Reason.empty() ? "dropped" : Reason;
    }

private:
    std::string Why;
};

// The step the calling client thread counts for.
thread_local FTally* GTally = nullptr;
thread_local const FStep* GStep = nullptr;

void Delivered(int64_t SentAt)
{
    if (GTally && GStep && GStep->InWindow(SentAt)) GTally->Note(NowNs() - SentAt);
}

class FPhotonPeer final : public IPeer, public LB::Listener
{
public:
    FPhotonPeer(const std::string& Address, int Index, int Total, bool bCreator)
        : Client(*this, EG::JString(TarnPhoton::kDevelopmentAppId), EG::JString("bench")), Total(Total),
          bCreator(bCreator)
    {
        if (!Client.connect(LB::ConnectOptions(LB::AuthenticationValues(), EG::JString("load-" + std::to_string(Index)),
                                               EG::JString(Address))))
            Drop("connect refused");
    }
    bool Ready() const override { return Players >= Total; }
    void Raise(const std::string& Bytes) override
    {
        if (!Dropped()) Client.opRaiseEvent(false, GameContent(Bytes), GameEventCode);
    }
    void Service(int64_t TimeoutNs) override
    {
        if (Dropped()) return;
        if (RetryJoinAt && NowNs() >= RetryJoinAt)
        {
            RetryJoinAt = 0;
            Client.opJoinRoom(EG::JString(RoomName));
        }
        // Returns early on any network progress; sends that fall due meanwhile catch up.
        if (TimeoutNs > 0)
            TarnPhoton::ClientProbe::waitForNetwork(
                Client, std::chrono::milliseconds(std::max<int64_t>(1, TimeoutNs / 1'000'000)));
        Client.service();
    }

    void debugReturn(int, const EG::JString&) override {}
    void connectionErrorReturn(int Code) override { Drop("connection lost: " + std::to_string(Code)); }
    void clientErrorReturn(int) override {}
    void warningReturn(int) override {}
    void serverErrorReturn(int Code) override { Drop("the service refused a request: " + std::to_string(Code)); }
    void joinRoomEventAction(int, const EG::JVector<int>& Numbers, const LB::Player&) override
    {
        Players = static_cast<int>(Numbers.getSize());
    }
    void leaveRoomEventAction(int, bool) override { --Players; }
    void customEventAction(int, nByte Code, const EG::Object& Content) override
    {
        const EG::Hashtable* Table = EG::ObjectAccess::table(Content);
        const EG::Object* Value = Table && Code == GameEventCode ? Table->getValue(GameEventKey) : nullptr;
        if (!Value) return;
        const auto Bytes = EG::ObjectAccess::bytes(*Value);
        Delivered(SentAtOf(Bytes.data(), Bytes.size()));
    }
    void connectReturn(int Code, const EG::JString&, const EG::JString&, const EG::JString&) override
    {
        if (Code != 0) return Drop("connect failed: " + std::to_string(Code));
        if (bCreator) Client.opCreateRoom(EG::JString(RoomName));
        else Client.opJoinRoom(EG::JString(RoomName));
    }
    void disconnectReturn() override {}
    void createRoomReturn(int, const EG::Hashtable&, const EG::Hashtable&, int Code, const EG::JString&) override
    {
        if (Code != 0) Drop("create failed: " + std::to_string(Code));
    }
    void joinRoomReturn(int, const EG::Hashtable&, const EG::Hashtable&, int Code, const EG::JString&) override
    {
        // The room may not be made yet: ask again shortly.
        if (Code != 0) RetryJoinAt = NowNs() + 50'000'000;
    }
    void leaveRoomReturn(int, const EG::JString&) override {}

private:
    LB::Client Client;
    int Total;
    bool bCreator;
    int Players = 0;
    int64_t RetryJoinAt = 0;
};

// A raw connection to the relay: frames of the service's delivered size, nothing else.
class FRelayPeer final : public IPeer
{
public:
    FRelayPeer(const std::string& Address, size_t InBody) : Fd(ConnectTcp(Address)), Body(InBody)
    {
        if (Fd < 0) Drop("cannot reach " + Address);
    }
    ~FRelayPeer() override
    {
        if (Fd >= 0) close(Fd);
    }
    bool Ready() const override { return true; }
    void Raise(const std::string& Bytes) override
    {
        if (Dropped()) return;
        const auto N = static_cast<uint32_t>(Body);
        const char Header[4] = {char(N >> 24), char(N >> 16), char(N >> 8), char(N)};
        Out.append(Header, 4);
        Out.append(Bytes, 0, std::min(Bytes.size(), Body));
        if (Bytes.size() < Body) Out.append(Body - Bytes.size(), '\0');
        Flush();
    }
    void Service(int64_t TimeoutNs) override
    {
        if (Dropped()) return;
        Flush();
        if (Dropped()) return;
        if (TimeoutNs > 0)
        {
            pollfd P{Fd, POLLIN, 0};
            const timespec T{static_cast<time_t>(TimeoutNs / 1'000'000'000),
                             static_cast<long>(TimeoutNs % 1'000'000'000)};
            ppoll(&P, 1, &T, nullptr);
        }
        char Chunk[64 * 1024];
        for (;;)
        {
            const ssize_t N = read(Fd, Chunk, sizeof(Chunk));
            if (N == 0) return Drop("the relay closed the connection");
            if (N < 0)
            {
                if (errno == EAGAIN || errno == EINTR) break;
                return Drop(std::string("relay read: ") + std::strerror(errno));
            }
            In.append(Chunk, static_cast<size_t>(N));
        }
        size_t At = 0;
        while (In.size() - At >= 4)
        {
            const auto* P = reinterpret_cast<const unsigned char*>(In.data() + At);
            const size_t Length = (size_t(P[0]) << 24) | (P[1] << 16) | (P[2] << 8) | P[3];
            if (In.size() - At - 4 < Length) break;
            Delivered(SentAtOf(P + 4, Length));
            At += 4 + Length;
        }
        In.erase(0, At);
    }

private:
    void Flush()
    {
        while (!Out.empty())
        {
            const ssize_t N = write(Fd, Out.data(), Out.size());
            if (N < 0)
            {
                if (errno == EAGAIN || errno == EINTR) return;
                return Drop(std::string("relay write: ") + std::strerror(errno));
            }
            Out.erase(0, static_cast<size_t>(N));
        }
    }
    int Fd;
    size_t Body;
    std::string In, Out;
};

// What the worker's main thread hands its client threads: the current step, by generation.
struct FWorkerShared
{
    std::mutex Mutex;
    std::condition_variable Changed;
    int Generation = 0;
    FStep Step;
    bool bQuit = false;
    int Ready = 0;
    int Reported = 0;
    int Dropped = 0;
    // A client of this worker dropped before the room filled: it cannot fill now.
    std::atomic<bool> bJoinFailed{false};
    FTally Tally;
};

// One client on a thread of its own: it waits on its connection, never spins. A client that is
// dropped is counted once and then only reports empty steps.
void RunClient(FWorkerShared& Shared, const std::string& Kind, const std::string& Target, int Index, int Total,
               size_t PayloadSize, size_t Body)
{
    std::unique_ptr<IPeer> Peer;
    if (Kind == "photon") Peer = std::make_unique<FPhotonPeer>(Target, Index, Total, Index == 0);
    else Peer = std::make_unique<FRelayPeer>(Target, Body);
    const int64_t JoinDeadline = NowNs() + 60'000'000'000;
    while (!Peer->Dropped() && !Peer->Ready())
    {
        if (NowNs() > JoinDeadline) Peer->Drop("the room did not fill");
        else if (Shared.bJoinFailed) Peer->Drop("the room cannot fill: another client dropped");
        else Peer->Service(2'000'000);
    }
    if (Peer->Dropped()) Shared.bJoinFailed = true;
    bool bCounted = false;
    // Called with the lock held.
    auto CountDrop = [&] {
        if (bCounted || !Peer->Dropped()) return;
        bCounted = true;
        ++Shared.Dropped;
        std::fprintf(stderr, "tarn-room-load: client %d dropped: %s\n", Index, Peer->DropReason().c_str());
    };
    {
        std::lock_guard Lock(Shared.Mutex);
        CountDrop();
        ++Shared.Ready;
    }
    Shared.Changed.notify_all();

    int Seen = 0;
    for (;;)
    {
        FStep Step;
        {
            std::unique_lock Lock(Shared.Mutex);
            // Between steps the client keeps reading, so nothing piles up at the server.
            while (!Shared.bQuit && Shared.Generation == Seen)
            {
                if (Peer->Dropped())
                {
                    CountDrop();
                    Shared.Changed.wait(Lock);
                    continue;
                }
                Lock.unlock();
                Peer->Service(1'000'000);
                Lock.lock();
            }
            if (Shared.bQuit) return;
            Seen = Shared.Generation;
            Step = Shared.Step;
        }
        FTally Tally;
        GTally = &Tally;
        GStep = &Step;
        // Each client raises every Interval, the clients of the room spread over it.
        const auto Interval = static_cast<int64_t>(1e9 / Step.Rate);
        int64_t Next = Step.Start + Interval * Index / Total;
        uint32_t Sequence = 0;
        for (int64_t Now = NowNs(); Now < Step.End && !Peer->Dropped(); Now = NowNs())
        {
            while (Next <= Now && Next < Step.WindowEnd)
            {
                const int64_t SentAt = NowNs();
                Peer->Raise(Payload(PayloadSize, SentAt, static_cast<uint32_t>(Index), Sequence++));
                if (Step.InWindow(SentAt)) ++Tally.Sent;
                Next += Interval;
            }
            const int64_t Until = std::min(Next < Step.WindowEnd ? Next : Step.End, Step.End);
            Peer->Service(std::clamp<int64_t>(Until - NowNs(), 0, 1'000'000));
        }
        GTally = nullptr;
        GStep = nullptr;
        {
            std::lock_guard Lock(Shared.Mutex);
            CountDrop();
            Shared.Tally.Merge(Tally);
            ++Shared.Reported;
        }
        Shared.Changed.notify_all();
    }
}

int RunWorker(const std::string& Kind, const std::string& Target, int Clients, int First, int Total, size_t PayloadSize)
{
    FWorkerShared Shared;
    const size_t Body = DeliveredFrameBody(PayloadSize);
    std::vector<std::thread> Threads;
    for (int I = 0; I < Clients; ++I)
        Threads.emplace_back(RunClient, std::ref(Shared), Kind, Target, First + I, Total, PayloadSize, Body);
    {
        std::unique_lock Lock(Shared.Mutex);
        Shared.Changed.wait(Lock, [&] { return Shared.Ready == Clients; });
    }
    Say("ready");

    for (;;)
    {
        const std::string Command = ReadLine(STDIN_FILENO, std::numeric_limits<int64_t>::max());
        if (Command.rfind("run ", 0) != 0) break;
        const FStep Step = ParseRun(Command);
        std::unique_lock Lock(Shared.Mutex);
        Shared.Step = Step;
        Shared.Tally = FTally();
        Shared.Reported = 0;
        ++Shared.Generation;
        Shared.Changed.notify_all();
        Shared.Changed.wait(Lock, [&] { return Shared.Reported == Clients; });
        Shared.Tally.Dropped = static_cast<uint64_t>(Shared.Dropped);
        Say(Shared.Tally.Encode(true));
    }
    {
        std::lock_guard Lock(Shared.Mutex);
        Shared.bQuit = true;
    }
    Shared.Changed.notify_all();
    for (std::thread& T : Threads) T.join();
    return 0;
}

// Only is "photon" or "relay".
struct FOptions : FCommonOptions
{
    std::string Service, Relay;
    // The cores the workers run on: this program's CPU mask without the service's core.
    std::vector<int> ClientCores;
    size_t Payload = 195;
    double FixedRate = 0;
};

struct FResult
{
    double Rate = 0, Deliveries = 0, P50 = 0, P99 = 0;
    // The workers' CPU over the step, in cores.
    double ClientCores = 0;
};

// What one target's ramps found.
struct FBest
{
    FResult Best;
    uint64_t Dropped = 0;
    // A failing step where the workers used nearly all their cores: the limit found may be theirs.
    bool bClientBound = false;
};

// The cores this process may run on.
std::vector<int> AllowedCores()
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof(Set), &Set) != 0) Fail(std::string("sched_getaffinity: ") + std::strerror(errno));
    std::vector<int> Cores;
    for (int C = 0; C < CPU_SETSIZE; ++C)
        if (CPU_ISSET(C, &Set)) Cores.push_back(C);
    return Cores;
}

// A server and its full room of clients.
struct FSession
{
    FChild Server;
    std::vector<FChild> Workers;
    std::string LogPath;

    FSession(const char* Name, const std::vector<std::string>& Command, const std::string& Kind, const FOptions& O)
    {
        std::vector<int> ServerCores;
        if (O.Core >= 0) ServerCores.push_back(O.Core);
        LogPath = MakeLogFile("/tmp/tarn-room-load-XXXXXX");
        Server = Spawn(Command, ServerCores, LogPath, {.bDieWithParent = true});
        const std::string Target = ListeningAddress(Server, LogPath);
        if (Target.empty()) Fail("the server did not start; see " + LogPath);
        for (const auto& [First, N] : WorkerShares(O.Clients, O.Processes))
        {
            Workers.push_back(Spawn({SelfPath(), "--worker", Kind, "--target", Target, "--clients", std::to_string(N),
                                     "--first", std::to_string(First), "--total", std::to_string(O.Clients),
                                     "--payload", std::to_string(O.Payload)},
                                    O.ClientCores, "", {.bDieWithParent = true}));
            // The first worker's first client makes the room; the others join once it is there.
            if (First == 0 && Kind == "photon") std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        AwaitReady(Name, Workers, 90'000'000'000);
    }
    ~FSession()
    {
        for (FChild& W : Workers)
        {
            Tell(W, "quit");
            End(W);
        }
        End(Server);
        unlink(LogPath.c_str());
    }
    FSession(const FSession&) = delete;
    FSession& operator=(const FSession&) = delete;
};

// Ramps from StartRate: up by half a step until a step fails, then halving the gap between the
// best passing and the lowest failing rate until it is within 3 % (when even the first step
// fails, down by half until one passes, three times at most). A failing step leaves a backlog
// behind in the server and the sockets, so the step after it meets a fresh server. A dropped
// client ends the ramp.
void Ramp(const char* Name, const std::vector<std::string>& Server, const std::string& Kind, const FOptions& O,
          double StartRate, FBest& Into)
{
    std::unique_ptr<FSession> Session;

    const FStepTimes Times(O.bSmoke, O.StepSeconds);
    const int64_t Warmup = Times.Warmup, Measure = Times.Measure, Drain = Times.Drain;
    const int MaxSteps = O.bSmoke || O.FixedRate > 0 ? 1 : 30;
    const auto ClientCoreCount = static_cast<double>(O.ClientCores.size());
    double Rate = O.FixedRate > 0 ? O.FixedRate : StartRate;
    double Passed = 0, Failed = 0; // the best passing and the lowest failing rate so far
    for (int Step = 0; Step < MaxSteps; ++Step)
    {
        if (!Session) Session = std::make_unique<FSession>(Name, Server, Kind, O);
        FChild& ServerChild = Session->Server;
        std::vector<FChild>& Workers = Session->Workers;
        const double CpuBefore = CpuSeconds(ServerChild.Pid);
        double ClientsBefore = 0;
        for (const FChild& W : Workers) ClientsBefore += CpuSeconds(W.Pid);
        const FTally All = RunStep(Name, Workers, Rate, Times, true);
        const uint64_t Expected = All.Sent * static_cast<uint64_t>(O.Clients - 1);
        // The server's time per delivery over the whole step, at the offered rate: unlike the
        // percentiles, hardly moved by what else the machine runs.
        const double Cpu = CpuSeconds(ServerChild.Pid) - CpuBefore;
        double ClientsCpu = -ClientsBefore;
        for (const FChild& W : Workers) ClientsCpu += CpuSeconds(W.Pid);
        const double StepSeconds = static_cast<double>(Warmup + Measure + Drain) / 1e9;
        const double Offered = Rate * O.Clients * (O.Clients - 1) * static_cast<double>(Warmup + Measure) / 1e9;
        FResult R{Rate, static_cast<double>(All.Received) / (static_cast<double>(Measure) / 1e9),
                  All.QuantileMicros(0.5) / 1000.0, All.QuantileMicros(0.99) / 1000.0, ClientsCpu / StepSeconds};
        const bool bComplete = All.Received >= Expected * 99 / 100 && All.Received > 0;
        const bool bPass = bComplete && R.P99 <= O.MaxP99Ms && All.Dropped == 0;
        const bool bClientBound = R.ClientCores >= 0.9 * ClientCoreCount;
        std::string Note;
        if (All.Dropped > 0) Note += "  (" + std::to_string(All.Dropped) + " clients dropped)";
        else if (!bPass) Note += "  (over the limit)";
        if (bClientBound) Note += "  (the clients used their cores up)";
        std::printf("%-13s %7.1f events/s per client: %9.0f deliveries/s of %9.0f offered, p50 %6.2f ms, p99 %6.2f ms, "
                    "server %4.0f ns a delivery, clients %4.1f of %.0f cores%s\n",
                    Name, Rate, R.Deliveries, static_cast<double>(Expected) / (static_cast<double>(Measure) / 1e9),
                    R.P50, R.P99, Offered > 0 ? Cpu * 1e9 / Offered : 0.0, R.ClientCores, ClientCoreCount,
                    Note.c_str());
        std::fflush(stdout);
        if (All.Dropped > 0)
        {
            Into.Dropped += All.Dropped;
            break;
        }
        if (O.bSmoke)
        {
            if (All.Received == 0) Fail(std::string(Name) + ": nothing was delivered");
            Into.Best = R;
            break;
        }
        if (bPass)
        {
            Passed = std::max(Passed, Rate);
            if (R.Deliveries > Into.Best.Deliveries) Into.Best = R;
        }
        else
        {
            Failed = Failed > 0 ? std::min(Failed, Rate) : Rate;
            Into.bClientBound = Into.bClientBound || bClientBound;
        }
        if (!bPass) Session.reset();
        if (Failed == 0) Rate = Rate * 1.5;
        else if (Passed == 0 && Rate / 2 < StartRate / 8) break; // a busy moment of the machine, not a limit
        else if (Passed == 0) Rate = Rate / 2;
        else if (Failed <= Passed * 1.03) break;
        else Rate = std::sqrt(Passed * Failed);
    }
}

} // namespace

int main(int Argc, char** Argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const std::string Worker = Flag(Argc, Argv, "--worker");
    if (!Worker.empty())
        return RunWorker(Worker, Flag(Argc, Argv, "--target"), std::stoi(Flag(Argc, Argv, "--clients")),
                         std::stoi(Flag(Argc, Argv, "--first")), std::stoi(Flag(Argc, Argv, "--total")),
                         std::stoul(Flag(Argc, Argv, "--payload")));

    FOptions O;
    O.Service = Flag(Argc, Argv, "--service");
    O.Relay = Flag(Argc, Argv, "--relay");
    if (O.Service.empty() || O.Relay.empty())
    {
        std::fprintf(stderr, "usage: tarn-room-load --service TARN --relay RELAY [--core N] [--clients N]\n"
                             "         [--processes N] [--payload BYTES] [--step-seconds S] [--start-rate R]\n"
                             "         [--max-p99-ms MS] [--rounds N] [--only photon|relay] [--fixed-rate R]\n"
                             "         [--smoke]\n");
        return 2;
    }
    O.Read(Argc, Argv);
    O.Payload = std::stoul(Flag(Argc, Argv, "--payload", "195"));
    O.FixedRate = std::stod(Flag(Argc, Argv, "--fixed-rate", "0"));
    if (!O.Sound()) Fail("bad numbers");
    const std::vector<int> Allowed = AllowedCores();
    for (int C : Allowed)
        if (C != O.Core) O.ClientCores.push_back(C);
    if (O.Core >= 0 && std::find(Allowed.begin(), Allowed.end(), O.Core) == Allowed.end())
        Fail("core " + std::to_string(O.Core) + " is not in this program's CPU mask");
    if (O.ClientCores.empty()) Fail("no core is left for the clients beside the service's");
    std::printf("clients on %zu cores, the service %s\n", O.ClientCores.size(),
                O.Core >= 0 ? ("on core " + std::to_string(O.Core)).c_str() : "unpinned");

    // The two take turns, so that both meet the machine's moods alike; each keeps its best ramp.
    // A later round starts a little below the best so far.
    FBest Service, Relay;
    for (int Round = 0; Round < O.Rounds; ++Round)
    {
        for (auto [Name, Server, Kind, Best] :
             // The clients all come from one address and raise far more than a player would: the
             // service's per-address and per-player limits are raised so that it relays what it can.
             {std::tuple{"room-service",
                         std::vector<std::string>{O.Service, "room-service", "--port", "0",
                                                  "--max-connections-per-address", "100000", "--max-hellos-per-address",
                                                  "100000", "--events-per-second", "1000000",
                                                  "--event-bytes-per-second", "1073741824"},
                         "photon", &Service},
              std::tuple{"minimal-relay", std::vector<std::string>{O.Relay, "--port", "0"}, "relay", &Relay}})
        {
            if (!O.Only.empty() && O.Only != Kind) continue;
            const double Start = Best->Best.Rate > 0 ? std::max(O.StartRate, Best->Best.Rate * 0.8) : O.StartRate;
            Ramp(Name, Server, Kind, O, Start, *Best);
        }
    }
    bool bNothing = false;
    for (const auto& [Name, Kind, B] : {std::tuple{"service", "photon", Service}, std::tuple{"relay", "relay", Relay}})
    {
        if (!O.Only.empty() && O.Only != Kind) continue;
        const FResult& R = B.Best;
        std::printf("RESULT %s deliveries=%.0f p50_ms=%.3f p99_ms=%.3f rate=%.2f clients_cores=%.1f dropped=%llu "
                    "client_bound=%d\n",
                    Name, R.Deliveries, R.P50, R.P99, R.Rate, R.ClientCores, static_cast<unsigned long long>(B.Dropped),
                    B.bClientBound ? 1 : 0);
        std::fflush(stdout);
        if (R.Deliveries <= 0)
        {
            std::fprintf(stderr, "tarn-room-load: no step against the %s passed: the run measured nothing\n", Name);
            bNothing = true;
        }
    }
    std::fflush(stdout);
    return bNothing ? 3 : 0;
}
