#include "DemoRealtime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TarnPhoton/Settings.h"
#include "TarnRoom/RoomService.h"
#include "TarnService/StopSignals.h"
#include "ZOLRealtimeActions.h"

extern char** environ;

namespace
{
using json = nlohmann::json;
// Both players' runs end well within this; past it the demo gives up on them.
constexpr auto ChildDeadline = std::chrono::seconds(60);

// One `tarn play` child: its output read line by line.
struct FChild
{
    std::string Name;
    pid_t Pid = -1;
    int Out = -1;
    std::string Pending;
    std::vector<json> Lines;
    std::vector<std::string> Text;
    int Status = -1;
    bool bEnded = false;
};

// The child ends when the demo does, however the demo ends: the kernel sends it SIGTERM when
// its parent goes (and a parent already gone before that was asked is caught by getppid).
// Between fork and exec only system calls run: the demo has threads.
bool Spawn(FChild& Child, const std::vector<std::string>& Args, const std::vector<std::string>& Env)
{
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) return false;
    std::vector<char*> Argv, Envp;
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    for (const std::string& E : Env) Envp.push_back(const_cast<char*>(E.c_str()));
    Envp.push_back(nullptr);
    const pid_t Parent = getpid();
    const pid_t Pid = fork();
    if (Pid == 0)
    {
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != Parent) _exit(126);
        if (dup2(Pipe[1], STDOUT_FILENO) < 0) _exit(126);
        // Nothing else of the demo's (its services' connections) reaches the child.
        close_range(3, ~0U, 0);
        execve("/proc/self/exe", Argv.data(), Envp.data());
        _exit(127);
    }
    close(Pipe[1]);
    if (Pid < 0)
    {
        close(Pipe[0]);
        return false;
    }
    Child.Pid = Pid;
    Child.Out = Pipe[0];
    return true;
}

// Reads what the children have written, for at most Wait; JSON lines are kept, the rest (the
// realtime layer's own trace lines) is passed through.
// A SIGINT or SIGTERM (Signals' descriptor) ends the wait at once.
void Read(std::vector<FChild*>& Children, int WaitMs, const TarnService::StopSignals& Signals)
{
    std::vector<pollfd> Fds;
    for (FChild* C : Children)
        if (C->Out >= 0) Fds.push_back({C->Out, POLLIN, 0});
    if (Signals.received()) return;
    if (Signals.fd() >= 0) Fds.push_back({Signals.fd(), POLLIN, 0});
    if (Fds.empty() || poll(Fds.data(), Fds.size(), WaitMs) <= 0) return;
    for (FChild* C : Children)
    {
        if (C->Out < 0) continue;
        pollfd Ready{C->Out, POLLIN, 0};
        if (poll(&Ready, 1, 0) <= 0) continue;
        char Buffer[4096];
        const ssize_t N = read(C->Out, Buffer, sizeof(Buffer));
        if (N == 0 || (N < 0 && errno != EAGAIN && errno != EINTR))
        {
            close(C->Out);
            C->Out = -1;
            continue;
        }
        if (N < 0) continue;
        C->Pending.append(Buffer, static_cast<std::size_t>(N));
        for (std::size_t End; (End = C->Pending.find('\n')) != std::string::npos;)
        {
            const std::string Line = C->Pending.substr(0, End);
            C->Pending.erase(0, End + 1);
            json Parsed = json::parse(Line, nullptr, false);
            if (Parsed.is_object()) C->Lines.push_back(std::move(Parsed));
            else C->Text.push_back(Line);
        }
    }
}

bool Reap(FChild& C, bool bWait)
{
    if (C.bEnded) return true;
    int Status = 0;
    if (waitpid(C.Pid, &Status, bWait ? 0 : WNOHANG) == C.Pid)
    {
        C.bEnded = true;
        C.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }
    return C.bEnded;
}

// Asks a child to end, and kills it when it has not within a few seconds.
void End(FChild& C)
{
    if (C.Pid <= 0 || Reap(C, false)) return;
    kill(C.Pid, SIGTERM);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!Reap(C, false) && std::chrono::steady_clock::now() < Deadline) poll(nullptr, 0, 10);
    if (!C.bEnded)
    {
        kill(C.Pid, SIGKILL);
        Reap(C, true);
    }
}

void PrintTimeline(const FChild& C)
{
    int Samples = 0;
    for (const json& L : C.Lines)
    {
        const std::string Kind = L.contains("event") ? "event" : "sent";
        const std::string Name = L.value(Kind, "");
        if (Name == "BP_UpdateParticipantMovement" || Name == "SendUserMovement")
        {
            const json& M = L["args"].contains("Movement") ? L["args"]["Movement"] : L["args"]["InUserMovement"];
            if (++Samples % 4 != 1) continue; // every fourth sample tells the walk
            std::printf("  %5.2f s  %-5s %-5s %s #%d at (%.0f, %.0f)\n", L.value("t", 0.0), C.Name.c_str(), Kind.c_str(),
                        Name.c_str(), M.value("count", 0), M["location"].value("x", 0.0), M["location"].value("y", 0.0));
            continue;
        }
        std::string Args;
        for (const auto& [Key, Value] : L["args"].items())
            Args += " " + Key + "=" + (Key == "OtherUserSession" ? Value["player"].value("name", "") : Value.dump());
        std::printf("  %5.2f s  %-5s %-5s %s%s\n", L.value("t", 0.0), C.Name.c_str(), Kind.c_str(), Name.c_str(), Args.c_str());
    }
}

// The lines of one kind and name.
std::vector<const json*> Find(const FChild& C, const char* Kind, const std::string& Name)
{
    std::vector<const json*> Out;
    for (const json& L : C.Lines)
        if (L.value(Kind, "") == Name) Out.push_back(&L);
    return Out;
}

int32 LocalNumber(const FChild& C)
{
    for (const char* Delegate : {"PhotonCreateRoomReturn__DelegateSignature", "PhotonJoinRoomReturn__DelegateSignature"})
        for (const json* L : Find(C, "event", Delegate)) return (*L)["args"].value("LocalPlayerNr", 0);
    return 0;
}

// What From sent reached To as the event the receiver raises, with From's number and values.
bool Verdict(const FChild& From, const FChild& To, std::vector<std::string>& Problems)
{
    const size_t Before = Problems.size();
    const int32 FromNr = LocalNumber(From);
    bool bJoined = false;
    for (const json* L : Find(To, "event", "BP_JoinParticipant"))
        bJoined |= (*L)["args"].value("PlayerNr", 0) == FromNr &&
                   (*L)["args"]["OtherUserSession"]["player"].value("name", "") == From.Name;
    if (FromNr == 0 || !bJoined) Problems.push_back(To.Name + " never saw " + From.Name + " join");

    // Every action that raises an event, movement aside (checked for its order below): each
    // sent one arrives once, from From, with the value sent.
    for (const FRealtimeAction& Action : RealtimeActions::Table)
    {
        if (!Action.Event || Action.Body == ERealtimeBody::Movement) continue;
        const std::string Send = Action.Send, Receive = Action.Event;
        const std::vector<const json*> Sent = Find(From, "sent", Send);
        const std::vector<const json*> Got = Find(To, "event", Receive);
        if (Sent.empty()) Problems.push_back(From.Name + " never sent " + Send);
        if (Got.size() != Sent.size())
        {
            Problems.push_back(To.Name + " got " + std::to_string(Got.size()) + " " + Receive + " for " +
                               std::to_string(Sent.size()) + " sent");
            continue;
        }
        for (std::size_t I = 0; I < Sent.size(); ++I)
        {
            bool bSame = (*Got[I])["args"].value("PlayerNr", 0) == FromNr;
            if (Action.SendArg) bSame &= (*Sent[I])["args"][Action.SendArg] == (*Got[I])["args"][Action.EventArg];
            if (!bSame) Problems.push_back(To.Name + "'s " + Receive + " differs from what " + From.Name + " sent");
        }
    }
    if (!Find(To, "event", "BP_UpdateParticipantRiding").empty()) Problems.push_back("riding raised an event");

    // Chat: every line once, in the order sent, with the sender's tag.
    std::vector<std::string> SentLines, GotLines;
    for (const json* L : Find(From, "sent", "SendChatMessage"))
        SentLines.push_back("[" + From.Name + "] " + (*L)["args"].value("InMessage", ""));
    for (const json* L : Find(To, "event", "ChatReceiveReturn__DelegateSignature"))
    {
        const std::string Message = (*L)["args"].value("Message", "");
        if (Message.rfind("[" + From.Name + "] ", 0) == 0) GotLines.push_back(Message);
    }
    if (SentLines.empty()) Problems.push_back(From.Name + " sent no chat line");
    if (GotLines != SentLines)
        Problems.push_back(To.Name + " got " + std::to_string(GotLines.size()) + " of " + From.Name + "'s " +
                           std::to_string(SentLines.size()) + " chat lines, or not in order");

    // Movement: applied in the order sent, each sample newer than the last.
    int32 Last = 0;
    const std::vector<const json*> Samples = Find(To, "event", "BP_UpdateParticipantMovement");
    if (Samples.empty()) Problems.push_back(To.Name + " got no movement from " + From.Name);
    for (const json* L : Samples)
    {
        const int32 Count = (*L)["args"]["Movement"].value("count", 0);
        if ((*L)["args"].value("PlayerNr", 0) != FromNr || Count <= Last || L->value("applied", 0) != Count)
            Problems.push_back(To.Name + " applied movement #" + std::to_string(Count) + " out of order");
        Last = Count;
    }
    return Problems.size() == Before;
}
} // namespace

bool RunRealtimeDemo(const FString& SaveDirectory, const std::string& ChatAddress)
{
    // From here on the demo has children: an interrupt or a termination ends them before the demo.
    const TarnService::StopSignals Signals;
    TarnPhoton::RoomServiceConfig Config;
    Config.appId = TarnPhoton::applicationId();
    TarnPhoton::RoomService Service(Config);
    std::string Error;
    if (!Service.start(&Error))
    {
        std::printf("  room service: %s\n", Error.c_str());
        return false;
    }
    std::printf("room service on %s; two game processes play through APhotonGameMode\n", Service.address().c_str());

    // The children meet the services through the address settings.
    std::vector<std::string> Env;
    for (char** E = environ; *E; ++E)
        if (std::string(*E).rfind("TARN_PHOTON_SERVER=", 0) != 0 && std::string(*E).rfind("TARN_CHAT_SERVER=", 0) != 0)
            Env.emplace_back(*E);
    Env.push_back("TARN_PHOTON_SERVER=" + Service.address());
    Env.push_back("TARN_CHAT_SERVER=" + ChatAddress);

    // The chat server runs in a process of its own.
    FChild Chat{"chat"};
    std::vector<FChild*> ChatOnly = {&Chat};
    const auto ChatDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool bChat = Spawn(Chat, {"tarn", "chat-server", "--bind", ChatAddress}, Env);
    auto Listening = [&] {
        for (const std::string& T : Chat.Text)
            if (T.rfind("chat server listening on", 0) == 0) return true;
        return false;
    };
    while (bChat && !Listening() && Chat.Out >= 0 && !Signals.received() && std::chrono::steady_clock::now() < ChatDeadline)
        Read(ChatOnly, 50, Signals);
    bChat = bChat && Listening();
    for (const std::string& T : Chat.Text) std::printf("  %s\n", T.c_str());
    auto Args = [&](const char* Name, const char* Role) {
        return std::vector<std::string>{"tarn", "play", "--name", Name, "--room", "plaza", Role, "--json",
                                        "--seconds", "20", "--save-dir", SaveDirectory + "/" + Name};
    };

    FChild Mina{"Mina"}, Bob{"Bob"};
    std::vector<FChild*> Children = {&Mina};
    const auto Deadline = std::chrono::steady_clock::now() + ChildDeadline;
    bool bSpawned = bChat && !Signals.received() && Spawn(Mina, Args("Mina", "--create"), Env);
    // The joiner starts once the room exists.
    while (bSpawned && LocalNumber(Mina) == 0 && !Reap(Mina, false) && !Signals.received() &&
           std::chrono::steady_clock::now() < Deadline)
        Read(Children, 50, Signals);
    bSpawned = bSpawned && LocalNumber(Mina) != 0 && !Signals.received() && Spawn(Bob, Args("Bob", "--join"), Env);
    if (bSpawned) Children.push_back(&Bob);
    while (std::chrono::steady_clock::now() < Deadline && !Signals.received() && (Mina.Out >= 0 || (bSpawned && Bob.Out >= 0)))
        Read(Children, 50, Signals);
    if (const int Signal = Signals.received())
    {
        for (FChild* C : {&Mina, &Bob, &Chat}) End(*C);
        Service.stop();
        std::printf("realtime: ended by signal %d; the chat server and the players have ended\n", Signal);
        return false;
    }
    for (FChild* C : {&Mina, &Bob})
        if (C->Pid > 0 && !Reap(*C, false))
        {
            kill(C->Pid, SIGKILL);
            Reap(*C, true);
        }
    Service.stop();
    End(Chat);

    std::printf("realtime timeline (every fourth movement sample shown):\n");
    PrintTimeline(Mina);
    PrintTimeline(Bob);

    std::vector<std::string> Problems;
    if (!bChat) Problems.push_back("the chat server could not be started on " + ChatAddress);
    if (!bSpawned) Problems.push_back("the players could not be started");
    for (FChild* C : {&Mina, &Bob})
        if (C->Status != 0) Problems.push_back(C->Name + "'s process ended with " + std::to_string(C->Status));
    Verdict(Mina, Bob, Problems);
    Verdict(Bob, Mina, Problems);
    int Leaves = 0;
    for (const json* L : Find(Mina, "event", "BP_LeaveParticipant")) Leaves += (*L)["args"].value("PlayerNr", 0) == LocalNumber(Bob);
    if (Leaves != 1) Problems.push_back("Mina saw Bob leave " + std::to_string(Leaves) + " times");

    for (const std::string& P : Problems) std::printf("  verdict: %s\n", P.c_str());
    std::printf("realtime verdict: %s\n", Problems.empty() ? "both players saw each other join, act, move, chat and leave"
                                                           : "incomplete");
    return Problems.empty();
}
