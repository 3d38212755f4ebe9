#include "DemoRealtime.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TarnPhoton/Settings.h"
#include "TarnRoom/RoomService.h"
#include "TarnService/StopSignals.h"
#include "ZOLRealtimeActions.h"

// POSIX leaves this declaration to the program; the children's environment is copied from it.
extern char** environ;

namespace
{
using json = nlohmann::json;
// Both players' runs end well within this; past it the demo gives up on them.
constexpr auto ChildDeadline = std::chrono::seconds(60);

using FClock = std::chrono::steady_clock;

// One `tarn play` child: its output read line by line.
struct FChild
{
    explicit FChild(std::string InName) : Name(std::move(InName)) {}

    std::string Name;
    // Minus one until the child is started. The cleanup signals only values above zero, since kill
    // with -1 would reach every process this user may signal.
    pid_t Pid = -1;
    // Read end of the child's output pipe; -1 before the start and again after the end of output,
    // which is how the waiting loops know to stop.
    int Out = -1;
    // The start of a line whose newline has not arrived yet.
    std::string Pending;
    std::vector<json> Lines;
    std::vector<std::string> Text;
    // Stays -1 until the child is reaped, so a player that never ran counts as failed.
    int Status = -1;
    bool bEnded = false;
};

// A JSON line of a child as the demo read it, on the demo's clock: each player counts its own
// time from its own start, so only the reader's clock puts both in one order.
struct FStamped
{
    double At;
    const FChild* Player;
    std::size_t Line;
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

// Reads what the children have written, for at most Wait; JSON lines are kept and stamped in
// Timeline with the time since Start, the other lines are kept as text.
// A SIGINT or SIGTERM (Signals' descriptor) ends the wait at once.
void Read(std::vector<FChild*>& Children, int WaitMs, const TarnService::StopSignals& Signals, FClock::time_point Start,
          std::vector<FStamped>& Timeline)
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
            if (Parsed.is_object())
            {
                Timeline.push_back({std::chrono::duration<double>(FClock::now() - Start).count(), C, C->Lines.size()});
                C->Lines.push_back(std::move(Parsed));
            }
            else C->Text.push_back(Line);
        }
    }
}

bool Reap(FChild& C, bool bWait)
{
    // A reaped child cannot be waited for again, and its process id may already belong to another
    // process.
    if (C.bEnded) return true;
    int Status = 0;
    if (waitpid(C.Pid, &Status, bWait ? 0 : WNOHANG) == C.Pid)
    {
        C.bEnded = true;
        // A child ended by a signal gets 128 plus the signal number, as in a shell: SIGKILL,
        // number 9, gives 137.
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

// The lines of one kind and name.
std::vector<const json*> Find(const FChild& C, const char* Kind, const std::string& Name)
{
    // The pointers refer into C.Lines and become invalid when Read adds a record, so they must not
    // be kept across a read.
    std::vector<const json*> Out;
    for (const json& L : C.Lines)
        if (L.value(Kind, "") == Name) Out.push_back(&L);
    return Out;
}

int32 LocalNumber(const FChild& C)
{
    for (const char* Delegate :
         {"PhotonCreateRoomReturn__DelegateSignature", "PhotonJoinRoomReturn__DelegateSignature"})
        for (const json* L : Find(C, "event", Delegate)) return (*L)["args"].value("LocalPlayerNr", 0);
    return 0;
}

// How the timeline names each action; what the body carries reads after it.
constexpr std::array<const char*, NumRealtimeActions> ActionWords = {
    "emote", "attack, section", "guard", "damage", "hit answer", "death", "riding, vehicle", "movement",
};
constexpr bool EveryActionHasWords()
{
    for (const char* Words : ActionWords)
        if (!Words) return false;
    return true;
}
static_assert(EveryActionHasWords(), "a realtime action has no words in the demo's timeline");

// Movement samples of the timeline: every fourth by its number, so that a sample's send and
// its arrival are shown both.
constexpr int32 SampleEvery = 4;

std::string At(const json& Location)
{
    return "(" + std::to_string(std::lround(Location.value("x", 0.0))) + ", " +
           std::to_string(std::lround(Location.value("y", 0.0))) + ")";
}

class FStory
{
public:
    explicit FStory(const std::vector<const FChild*>& InPlayers) : Players(InPlayers) {}

    // One line of a player's as a person reads it; empty for a line left out.
    std::string Tell(const FChild& C, const json& L) const
    {
        const json& Args = L.contains("args") && L["args"].is_object() ? L["args"] : Empty;
        const bool bSent = L.contains("sent");
        const std::string Name = L.value(bSent ? "sent" : "event", "");
        for (const FRealtimeAction& Action : RealtimeActions::Table)
        {
            if (bSent ? Name != Action.Send : (!Action.Event || Name != Action.Event)) continue;
            const char* Arg = bSent ? Action.SendArg : Action.EventArg;
            const json Value = Arg && Args.contains(Arg) ? Args[Arg] : json();
            if (Action.Body == ERealtimeBody::Movement && Value.value("count", 0) % SampleEvery != 1) return "";
            const std::string What =
                std::string(ActionWords[static_cast<std::size_t>(Action.Action)]) + Body(Action.Body, Value);
            if (bSent) return "sends " + What;
            std::string Text = "gets " + Who(Args.value("PlayerNr", 0)) + "'s " + What;
            if (Action.Body == ERealtimeBody::Movement && L.value("applied", 0) != Value.value("count", 0))
                Text += " (not applied)";
            return Text;
        }
        const std::string Code = Args.contains("ErrorCode") ? Args.value("ErrorCode", "") : "";
        if (Name == "PhotonConnectReturn__DelegateSignature")
            return Code == "OK" ? "connected to the room service" : "could not connect (" + Code + ")";
        if (Name == "PhotonDisconnectReturn__DelegateSignature") return "lost the room service (" + Code + ")";
        if (Name == "PhotonErrorReturn__DelegateSignature")
            return Code == "GAME_DOES_NOT_EXIST" ? "finds no room yet, asks again" : "realtime error " + Code;
        if (Name == "PhotonCreateRoomReturn__DelegateSignature")
            return "created the room, as player " + std::to_string(Args.value("LocalPlayerNr", 0));
        if (Name == "PhotonJoinRoomReturn__DelegateSignature")
            return "joined the room, as player " + std::to_string(Args.value("LocalPlayerNr", 0));
        if (Name == "ChatJoinReturn__DelegateSignature") return Code == "OK" ? "joined the chat" : "chat: " + Code;
        if (Name == "ChatErrorReturn__DelegateSignature") return "chat error " + Code;
        if (Name == "ChatReceiveReturn__DelegateSignature")
        {
            // A line comes as "[sender] text", the sender's own too.
            const std::string Message = Args.value("Message", "");
            const std::string Own = "[" + C.Name + "] ";
            if (Message.rfind(Own, 0) == 0) return "reads its own line back";
            const std::size_t Tag = Message.rfind("[", 0) == 0 ? Message.find("] ") : std::string::npos;
            if (Tag == std::string::npos) return "reads " + json(Message).dump();
            return "reads " + Message.substr(1, Tag - 1) + "'s " + json(Message.substr(Tag + 2)).dump();
        }
        if (Name == "SendChatMessage") return "says " + Args.value("InMessage", json("")).dump();
        if (Name == "BP_JoinParticipant")
        {
            const json& Session = Args.contains("OtherUserSession") ? Args["OtherUserSession"] : Empty;
            const std::string Other = Session.contains("player") ? Session["player"].value("name", "") : "";
            return "sees " + Other + " in the room, as player " + std::to_string(Args.value("PlayerNr", 0));
        }
        if (Name == "BP_LeaveParticipant") return "sees " + Who(Args.value("PlayerNr", 0)) + " leave";
        // Anything else as it came.
        std::string Text = (bSent ? "sent " : "") + Name;
        for (const auto& [Key, Value] : Args.items()) Text += " " + Key + "=" + Value.dump();
        return Text;
    }

    // Both players' lines in the order the demo read them, each player in a column of its own.
    void Print(const std::vector<FStamped>& Timeline) const
    {
        constexpr int Column = 44;
        std::printf("  %7s  %-*s %s\n", "", Column, Players[0]->Name.c_str(), Players[1]->Name.c_str());
        for (const FStamped& S : Timeline)
        {
            const std::string Text = Tell(*S.Player, S.Player->Lines[S.Line]);
            if (Text.empty()) continue;
            const bool bRight = S.Player == Players[1];
            std::printf("  %5.2f s  %-*s%s\n", S.At, bRight ? Column + 1 : 0, "", Text.c_str());
        }
    }

private:
    std::string Who(int32 Nr) const
    {
        for (const FChild* P : Players)
            if (Nr != 0 && LocalNumber(*P) == Nr) return P->Name;
        return "player " + std::to_string(Nr);
    }

    std::string Body(ERealtimeBody Kind, const json& Value) const
    {
        if (!Value.is_object() && Kind != ERealtimeBody::Decimal) return "";
        switch (Kind)
        {
        case ERealtimeBody::None: return "";
        case ERealtimeBody::Decimal: return " " + Value.dump();
        case ERealtimeBody::Hit:
            return " " + std::to_string(Value.value("damagePoint", 0)) + " within " +
                   std::to_string(std::lround(Value.value("radius", 0.0))) + " of " +
                   At(Value.contains("location") ? Value["location"] : json::object());
        case ERealtimeBody::HitReturn:
            return ": " + Who(Value.value("overlapedPhotonNr", 0)) + " hit by " + Who(Value.value("causerPhotonNr", 0));
        case ERealtimeBody::Movement:
            return " #" + std::to_string(Value.value("count", 0)) + " at " +
                   At(Value.contains("location") ? Value["location"] : json::object());
        }
        return "";
    }

    const json Empty = json::object();
    std::vector<const FChild*> Players;
};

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

bool RunRealtimeDemo(const FString& SaveDirectory, const std::string& ChatAddress,
                     const std::string& RoomServiceAddress)
{
    // From here on the demo has children: an interrupt or a termination ends them before the demo.
    const TarnService::StopSignals Signals;
    TarnPhoton::RoomServiceConfig Config;
    Config.appId = TarnPhoton::applicationId();
    if (!RoomServiceAddress.empty() &&
        !TarnPhoton::splitServerAddress(RoomServiceAddress, Config.bindAddress, Config.port))
    {
        std::printf("  room service: no HOST:PORT in \"%s\"\n", RoomServiceAddress.c_str());
        return false;
    }
    const FClock::time_point Start = FClock::now();
    std::vector<FStamped> Timeline;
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
    while (bChat && !Listening() && Chat.Out >= 0 && !Signals.received() &&
           std::chrono::steady_clock::now() < ChatDeadline)
        Read(ChatOnly, 50, Signals, Start, Timeline);
    bChat = bChat && Listening();
    for (const std::string& T : Chat.Text) std::printf("  %s\n", T.c_str());
    auto Args = [&](const char* Name, const char* Role) {
        return std::vector<std::string>{"tarn", "play",   "--name",    Name, "--room",     "plaza",
                                        Role,   "--json", "--seconds", "20", "--save-dir", SaveDirectory + "/" + Name};
    };

    FChild Mina{"Mina"}, Bob{"Bob"};
    std::vector<FChild*> Children = {&Mina};
    const auto Deadline = std::chrono::steady_clock::now() + ChildDeadline;
    bool bSpawned = bChat && !Signals.received() && Spawn(Mina, Args("Mina", "--create"), Env);
    // The joiner starts once the room exists.
    while (bSpawned && LocalNumber(Mina) == 0 && !Reap(Mina, false) && !Signals.received() &&
           std::chrono::steady_clock::now() < Deadline)
        Read(Children, 50, Signals, Start, Timeline);
    bSpawned = bSpawned && LocalNumber(Mina) != 0 && !Signals.received() && Spawn(Bob, Args("Bob", "--join"), Env);
    if (bSpawned) Children.push_back(&Bob);
    while (std::chrono::steady_clock::now() < Deadline && !Signals.received() &&
           (Mina.Out >= 0 || (bSpawned && Bob.Out >= 0)))
        Read(Children, 50, Signals, Start, Timeline);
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

    std::printf("realtime timeline, both players on the demo's clock (movement: every %dth sample each way):\n",
                SampleEvery);
    FStory({&Mina, &Bob}).Print(Timeline);

    std::vector<std::string> Problems;
    if (!bChat) Problems.push_back("the chat server could not be started on " + ChatAddress);
    if (!bSpawned) Problems.push_back("the players could not be started");
    for (FChild* C : {&Mina, &Bob})
        if (C->Status != 0) Problems.push_back(C->Name + "'s process ended with " + std::to_string(C->Status));
    Verdict(Mina, Bob, Problems);
    Verdict(Bob, Mina, Problems);
    int Leaves = 0;
    for (const json* L : Find(Mina, "event", "BP_LeaveParticipant"))
        Leaves += (*L)["args"].value("PlayerNr", 0) == LocalNumber(Bob);
    if (Leaves != 1) Problems.push_back("Mina saw Bob leave " + std::to_string(Leaves) + " times");

    for (const std::string& P : Problems) std::printf("  verdict: %s\n", P.c_str());
    std::printf("realtime verdict: %s\n",
                Problems.empty() ? "both players saw each other join, act, move, chat and leave" : "incomplete");
    return Problems.empty();
}
