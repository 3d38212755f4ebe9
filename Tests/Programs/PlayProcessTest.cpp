// `tarn play` and `tarn demo` as processes, as a new user or a hostile peer meets them: what
// standard output holds, chat bytes that are no UTF-8, names past the realtime limit, a room
// service that dies, address settings, two players of one name, a save folder that takes no file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "TarnChat/ChatServer.h"
#include "TarnRoom/RoomService.h"

namespace
{
using json = nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each chat address of this file: 127.TARN_TEST_NET.240+Slot.1, at the chat's fixed port.
std::string ChatHost(int Slot)
{
    // The port is fixed, so only the address keeps chat servers apart. With TARN_TEST_NET 7, slot
    // 3 gives 127.7.243.1. A slot above 15 would push the third octet past 255.
    return "127." + std::to_string(TARN_TEST_NET) + "." + std::to_string(240 + Slot) + ".1";
}

struct FRun
{
    int Status = -1; // the exit code; 128 + the signal when killed by one
    std::string Out, Err;
    // True only when both output streams ended before the limit given to Wait; check it before
    // Status, because a run that was cut short reports the kill instead.
    bool bInTime = false;
};

// One child of the program, its standard output and error read apart.
class FProgram
{
public:
    // Starts the program with Args and exactly the TARN_ settings in Env. bAsNobody makes the
    // child drop to user and group 65534 first, which works only when the test runs with the right
    // to do so.
    FProgram(const std::vector<std::string>& Args, const std::map<std::string, std::string>& Env,
             bool bAsNobody = false)
    {
        // Close-on-exec keeps these descriptors out of other programs started meanwhile, which
        // could otherwise hold a write end open and delay end of file. The dup2 copies in the
        // child do not carry the flag, so its standard streams survive execve.
        int OutPipe[2], ErrPipe[2];
        if (::pipe2(OutPipe, O_CLOEXEC) != 0 || ::pipe2(ErrPipe, O_CLOEXEC) != 0) return;
        std::vector<std::string> Environment;
        for (char** E = environ; *E; ++E)
        {
            const std::string Entry(*E);
            // Inherited TARN_ variables are dropped, so settings in the shell that runs the tests
            // cannot change a result.
            if (Entry.rfind("TARN_", 0) != 0) Environment.push_back(Entry);
        }
        for (const auto& [Key, Value] : Env) Environment.push_back(Key + "=" + Value);
        Pid = ::fork();
        if (Pid == 0)
        {
            ::dup2(OutPipe[1], STDOUT_FILENO);
            ::dup2(ErrPipe[1], STDERR_FILENO);
            // The group goes first: once the user id is no longer root's, the process may not
            // change its group. Code 126 keeps this failure apart from 127, a failed execve.
            if (bAsNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
            // These arrays hold pointers into Args and Environment, whose strings must stay
            // unchanged until execve. Both arrays need a closing null pointer.
            std::vector<char*> Argv{const_cast<char*>(TARN_PROGRAM)}, Envp;
            for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
            Argv.push_back(nullptr);
            for (const std::string& E : Environment) Envp.push_back(const_cast<char*>(E.c_str()));
            Envp.push_back(nullptr);
            ::execve(TARN_PROGRAM, Argv.data(), Envp.data());
            ::_exit(127);
        }
        ::close(OutPipe[1]);
        ::close(ErrPipe[1]);
        // Only the read ends stay in the parent. Had it kept the write ends, a read would never
        // report end of file and Wait would run to its limit.
        Fds[0] = OutPipe[0];
        Fds[1] = ErrPipe[0];
    }
    // Covers a test that leaves early through a failed ASSERT before Wait: the child is killed and
    // reaped, so it neither runs on nor stays a zombie.
    ~FProgram()
    {
        if (Pid > 0 && !bReaped)
        {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
        for (int Fd : Fds)
            if (Fd >= 0) ::close(Fd);
    }

    // Reads until Done says so or the child's output ends, for at most Limit.
    void ReadUntil(const std::function<bool(const FRun&)>& Done, std::chrono::milliseconds Limit)
    {
        const auto Deadline = std::chrono::steady_clock::now() + Limit;
        // Done sees the output gathered so far, including that of earlier calls, so it can return
        // at once without reading. It must search the whole text, as a read may end in the middle
        // of a line.
        while ((Fds[0] >= 0 || Fds[1] >= 0) && !Done(Run) && std::chrono::steady_clock::now() < Deadline)
        {
            // A finished stream has descriptor -1, which poll skips with revents 0, so the other
            // one can still be read.
            pollfd P[2] = {{Fds[0], POLLIN, 0}, {Fds[1], POLLIN, 0}};
            // Waiting in slices of 50 ms lets the loop check the deadline again while the child is
            // silent.
            if (::poll(P, 2, 50) <= 0) continue;
            for (int I = 0; I < 2; ++I)
            {
                // POLLHUP alone also has to lead to a read: a pipe whose writers have gone may
                // report no POLLIN, and only the read returning 0 marks the stream as ended.
                if (Fds[I] < 0 || !(P[I].revents & (POLLIN | POLLHUP))) continue;
                char Buffer[4096];
                const ssize_t N = ::read(Fds[I], Buffer, sizeof(Buffer));
                if (N > 0) (I == 0 ? Run.Out : Run.Err).append(Buffer, static_cast<size_t>(N));
                else
                {
                    ::close(Fds[I]);
                    Fds[I] = -1;
                }
            }
        }
    }
    // Reads to the end and reaps the child; past Limit it is killed and bInTime stays false.
    FRun Wait(std::chrono::milliseconds Limit)
    {
        // The predicate never holds, so just the end of both streams or the limit stops the
        // reading. Both streams are drained together, so a child filling one pipe cannot block
        // while the other is read.
        ReadUntil([](const FRun&) { return false; }, Limit);
        Run.bInTime = Fds[0] < 0 && Fds[1] < 0;
        // Without the kill, waitpid below would block for as long as the overdue child runs. Such
        // a run normally reports 128 + 9 = 137.
        if (!Run.bInTime) ::kill(Pid, SIGKILL);
        int Status = 0;
        ::waitpid(Pid, &Status, 0);
        // Tells the destructor to leave Pid alone, since the system may give a reaped id to
        // another process.
        bReaped = true;
        Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        return Run;
    }
    // A reference to the live record, which later reads extend; Wait returns a copy instead.
    const FRun& SoFar() const { return Run; }

private:
    pid_t Pid = -1;
    int Fds[2] = {-1, -1};
    bool bReaped = false;
    FRun Run;
};

// Returns the lines that are JSON objects and clears bAllJson if some line is anything else, such
// as plain text, an array or an empty line. Empty output leaves bAllJson true with no lines, so a
// caller must also look for the event it expects.
std::vector<json> JsonLines(const std::string& Out, bool& bAllJson)
{
    std::vector<json> Lines;
    bAllJson = true;
    std::istringstream In(Out);
    for (std::string Line; std::getline(In, Line);)
    {
        // With exceptions off, a malformed line yields a discarded value, for which is_object() is
        // false.
        json Parsed = json::parse(Line, nullptr, false);
        bAllJson = bAllJson && Parsed.is_object();
        if (Parsed.is_object()) Lines.push_back(std::move(Parsed));
    }
    return Lines;
}

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Gives each test its own room service inside the test process, while the players run as child
// processes and reach it through the address in Env. Stopping Service therefore cuts off running
// players.
class PlayProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TarnPhoton::RoomServiceConfig Config;
        Config.bindAddress = "127.0.0.1";
        // Port 0 lets the system pick a free port, so the address must be read from Service after
        // start, as Env does.
        Config.port = 0;
        Service = std::make_unique<TarnPhoton::RoomService>(Config);
        std::string Error;
        ASSERT_TRUE(Service->start(&Error)) << Error;
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed an ASSERT.
        if (Service) Service->stop();
        std::error_code Ignored;
        fs::remove_all(Saves, Ignored);
    }
    std::map<std::string, std::string> Env(int ChatSlot) const
    {
        return {{"TARN_PHOTON_SERVER", Service->address()}, {"TARN_CHAT_SERVER", ChatHost(ChatSlot)}};
    }
    // A room of its own unless one is given.
    std::vector<std::string> Play(const std::string& Name, const char* Role, const char* Seconds, bool bJson = true,
                                  std::string Room = "") const
    {
        // The counter gives each call its own save folder and, when no room is named, its own
        // room: the first call uses "room-0" and Saves/0. Players that are to meet must pass the
        // same Room.
        const std::string Run = std::to_string(Runs++);
        std::vector<std::string> Args{"play", "--name",    Name,    "--room",     Room.empty() ? "room-" + Run : Room,
                                      Role,   "--seconds", Seconds, "--save-dir", Saves + "/" + Run};
        if (bJson) Args.push_back("--json");
        return Args;
    }

    std::unique_ptr<TarnPhoton::RoomService> Service;
    // The process id keeps test processes that run side by side out of each other's folders.
    std::string Saves = (fs::temp_directory_path() / ("tarn-play-test-" + std::to_string(::getpid()))).string();
    // Mutable because Play is const yet must advance the number.
    mutable int Runs = 0;
};

// A listener at the chat's port that plays the chat server for one client: it sends Body as
// one frame once the client is in.
class FChatPeer
{
public:
    explicit FChatPeer(const std::string& Host)
    {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int Yes = 1;
        ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof(Yes));
        sockaddr_in Addr{};
        Addr.sin_family = AF_INET;
        Addr.sin_port = htons(TarnChat::kChatPort);
        ::inet_pton(AF_INET, Host.c_str(), &Addr.sin_addr);
        // Listening begins in the constructor, so a player started afterwards can connect before
        // Send accepts it; the connection waits in the backlog.
        bListening = ::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) == 0 && ::listen(Fd, 4) == 0;
    }
    ~FChatPeer()
    {
        if (Client >= 0) ::close(Client);
        ::close(Fd);
    }
    // Serves one client per object: it waits up to 10 seconds for a connection, accepts it and
    // leaves it open until destruction, so the player does not see the chat close right after the
    // message.
    bool Send(const std::string& Body)
    {
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, 10000) <= 0) return false;
        Client = ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
        // The frame is the body's length in two bytes, low byte first, then the body. The 14-byte
        // body of the UTF-8 test gets 0E 00 in front; a body above 65535 bytes would not fit.
        const std::string Frame =
            std::string{static_cast<char>(Body.size() & 0xFF), static_cast<char>(Body.size() >> 8)} + Body;
        // MSG_NOSIGNAL turns a client that has already gone into a failed send instead of a
        // SIGPIPE that would end the test process. A partial send counts as failure too.
        return Client >= 0 &&
               ::send(Client, Frame.data(), Frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Frame.size());
    }
    bool bListening = false;

private:
    int Fd = -1;
    int Client = -1;
};
} // namespace

TEST_F(PlayProcess, ChatBytesThatAreNoUtf8AreWrittenReplacedAndStdoutHoldsOnlyJson)
{
    // A chat message whose only field is the text: "[x] " and bytes no UTF-8 text holds.
    const std::string Text = "[x] \xff\xfe bad \xc3";
    // The text's length takes one byte, here 12: four for "[x] ", two bad bytes, five for " bad "
    // and one more bad byte.
    const std::string Body = std::string("\x22") + static_cast<char>(Text.size()) + Text;
    for (const bool bJson : {true, false})
    {
        SCOPED_TRACE(bJson ? "--json" : "text");
        FChatPeer Chat(ChatHost(bJson ? 1 : 2));
        ASSERT_TRUE(Chat.bListening);
        FProgram Player(Play("utf", "--create", "2", bJson), Env(bJson ? 1 : 2));
        ASSERT_TRUE(Chat.Send(Body));
        const FRun Run = Player.Wait(20s);
        ASSERT_TRUE(Run.bInTime);
        EXPECT_EQ(Run.Status, 0) << Run.Err;
        // Each of the three bad bytes becomes its own U+FFFD, written EF BF BD. The last, C3, is
        // bad because it opens a two-byte sequence that the text never completes.
        const std::string Replaced = "[x] \xEF\xBF\xBD\xEF\xBF\xBD bad \xEF\xBF\xBD";
        if (!bJson)
        {
            EXPECT_TRUE(Has(Run.Out, Replaced)) << Run.Out;
            continue;
        }
        bool bAllJson = false;
        const std::vector<json> Lines = JsonLines(Run.Out, bAllJson);
        EXPECT_TRUE(bAllJson) << Run.Out;
        bool bSeen = false;
        // The event name is tested first, so "args" is looked up only on chat events.
        for (const json& L : Lines)
            bSeen |= L.value("event", "") == "ChatReceiveReturn__DelegateSignature" &&
                     L["args"].value("Message", "") == Replaced;
        EXPECT_TRUE(bSeen) << Run.Out;
        // The realtime layer's trace lines are there, as they are, on standard error.
        EXPECT_TRUE(Has(Run.Err, "kr\n")) << Run.Err;
        EXPECT_TRUE(Has(Run.Err, "\xC2\xFC\xBF\xA9\xC0\xDA \xC1\xA4\xBA\xB8 \xB0\xBB\xBD\xC5\n")) << Run.Err;
    }
}

TEST_F(PlayProcess, NamesPastTheRealtimeLimitAreRefusedUpFront)
{
    // The two sides of the boundary: 128 bytes must play, 129 must be refused.
    const std::string AtLimit(128, 'n'), PastLimit(129, 'n');
    {
        FProgram Player(Play(AtLimit, "--create", "1", true, std::string(128, 'r')), Env(3));
        const FRun Run = Player.Wait(20s);
        ASSERT_TRUE(Run.bInTime);
        EXPECT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_TRUE(Has(Run.Out, "PhotonCreateRoomReturn__DelegateSignature")) << Run.Out;
    }
    for (const char* Flag : {"--name", "--room"})
    {
        SCOPED_TRACE(Flag);
        std::vector<std::string> Args = Play("p", "--create", "30");
        // The flag now appears twice, first with Play's short value, so the expected error depends
        // on the later value being checked.
        Args.insert(Args.end(), {Flag, PastLimit});
        FProgram Player(Args, Env(3));
        // The limit is below the 30 seconds asked for, so a name that was accepted would play on
        // and fail the bInTime check.
        const FRun Run = Player.Wait(10s);
        ASSERT_TRUE(Run.bInTime);
        EXPECT_EQ(Run.Status, 2);
        EXPECT_TRUE(Has(Run.Err, std::string(Flag) + ": 129 bytes; the realtime limit is 128 bytes")) << Run.Err;
        EXPECT_EQ(Run.Out, "");
    }
}

TEST_F(PlayProcess, ALostSessionEndsTheRunAtOnceWithItsReason)
{
    FProgram Player(Play("lost", "--create", "60"), Env(4));
    // The service may stop only once the room exists; otherwise the run would test a failed
    // connect rather than a lost session.
    Player.ReadUntil([](const FRun& R) { return Has(R.Out, "PhotonCreateRoomReturn__DelegateSignature"); }, 20s);
    ASSERT_TRUE(Has(Player.SoFar().Out, "PhotonCreateRoomReturn__DelegateSignature")) << Player.SoFar().Err;
    Service->stop();
    const FRun Run = Player.Wait(20s); // far short of its 60 seconds
    ASSERT_TRUE(Run.bInTime);
    // Status 1 marks a run that began and failed, unlike the 2 expected for refused arguments and
    // settings.
    EXPECT_EQ(Run.Status, 1);
    EXPECT_TRUE(Has(Run.Out, "PhotonDisconnectReturn__DelegateSignature")) << Run.Out;
    EXPECT_TRUE(Has(Run.Err, "tarn play: lost: could not play: the realtime session was lost")) << Run.Err;
}

TEST_F(PlayProcess, AddressSettingsAreResolvedOrRefusedNamingTheSetting)
{
    const std::string Port = Service->address().substr(Service->address().rfind(':') + 1);
    // The room service cases are a missing port, a port above 65535 and a host under .invalid, a
    // domain reserved never to resolve. The chat cases are an address with a port, where only a
    // host is taken, and a name with spaces.
    const std::pair<const char*, std::string> Refused[] = {
        {"TARN_PHOTON_SERVER", "127.0.0.1"},
        {"TARN_PHOTON_SERVER", "127.0.0.1:99999"},
        {"TARN_PHOTON_SERVER", "no-such-host.invalid:" + Port},
        {"TARN_CHAT_SERVER", "127.0.0.1:10111"},
        {"TARN_CHAT_SERVER", "no such host"},
    };
    for (const auto& [Setting, Value] : Refused)
    {
        SCOPED_TRACE(Value);
        std::map<std::string, std::string> E = Env(5);
        // Only one setting is spoiled and the other stays valid, so the error must name the
        // spoiled one.
        E[Setting] = Value;
        FProgram Player(Play("addr", "--create", "30"), E);
        const FRun Run = Player.Wait(10s);
        ASSERT_TRUE(Run.bInTime);
        EXPECT_EQ(Run.Status, 2);
        EXPECT_TRUE(Has(Run.Err, std::string(Setting) + " \"" + Value + "\": ")) << Run.Err;
    }
    // A host name is resolved: this machine's own name when it names a loopback address.
    char Name[256] = {0};
    ::gethostname(Name, sizeof(Name) - 1);
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    addrinfo Hints{};
    Hints.ai_family = AF_INET;
    addrinfo* Found = nullptr;
    std::string Host = "localhost";
    if (::getaddrinfo(Name, nullptr, &Hints, &Found) == 0 && Found)
    {
        if ((ntohl(reinterpret_cast<sockaddr_in*>(Found->ai_addr)->sin_addr.s_addr) >> 24) == 127) Host = Name;
        ::freeaddrinfo(Found);
    }
    std::map<std::string, std::string> E = Env(5);
    E["TARN_PHOTON_SERVER"] = Host + ":" + Port;
    FProgram Player(Play("named", "--create", "1"), E);
    const FRun Run = Player.Wait(20s);
    ASSERT_TRUE(Run.bInTime);
    EXPECT_EQ(Run.Status, 0) << Host << ": " << Run.Err;
    EXPECT_TRUE(Has(Run.Out, "PhotonCreateRoomReturn__DelegateSignature")) << Run.Out;
}

TEST_F(PlayProcess, TwoPlayersOfOneNameFinishLikeAnyPair)
{
    TarnChat::ChatServerConfig ChatConfig;
    ChatConfig.bindAddress = ChatHost(6);
    TarnChat::ChatServer Chat(ChatConfig);
    std::string Error;
    ASSERT_TRUE(Chat.start(&Error)) << Error;
    // Same player name and room, but separate Play calls, so the twins do not share a save folder.
    std::vector<std::string> Create = Play("twin", "--create", "60", true, "twins");
    std::vector<std::string> Join = Play("twin", "--join", "60", true, "twins");
    FProgram Creator(Create, Env(6));
    // The joiner starts after the creator has reported its room, since joining needs a room that
    // exists.
    Creator.ReadUntil([](const FRun& R) { return Has(R.Out, "PhotonCreateRoomReturn__DelegateSignature"); }, 20s);
    FProgram Joiner(Join, Env(6));
    // Each ends once its part is played: the joiner when it has seen all of the other's, the
    // creator when the joiner has gone; both far short of their 60 seconds.
    const FRun Joined = Joiner.Wait(40s);
    const FRun Created = Creator.Wait(20s);
    Chat.stop();
    ASSERT_TRUE(Joined.bInTime);
    ASSERT_TRUE(Created.bInTime);
    EXPECT_EQ(Joined.Status, 0) << Joined.Err;
    EXPECT_EQ(Created.Status, 0) << Created.Err;
    // The creator must report the other twin's leaving even though both carry one name.
    EXPECT_TRUE(Has(Created.Out, "BP_LeaveParticipant")) << Created.Out;
}

TEST_F(PlayProcess, ASaveFolderThatTakesNoFileStopsTheRunAndKeepsItsSlot)
{
    // The folder holds a slot, and the user the program runs as cannot write there.
    const fs::path Folder = fs::path(Saves) / "read-only";
    fs::create_directories(Folder);
    const std::string Slot =
        R"({"magic": "TarnSaveGame", "version": 1, "class": "/Script/Tarn.ZOLSaveOption", "properties": {"GraphicQuality": "Low"}})";
    // The temporary stream closes at the end of this statement, so the slot is on disk before the
    // permissions change and the program starts.
    std::ofstream(Folder / "GameOption.sav") << Slot;
    ::chmod((Folder / "GameOption.sav").c_str(), 0644);
    // Mode 0555 on the folder stops new files, and 0755 on its parent lets another user reach it.
    // The folder gets 0755 back at the end because TearDown cannot delete the slot from a folder
    // it may not write to.
    const bool bRoot = ::geteuid() == 0; // root writes anywhere: it runs the program as nobody
    ::chmod(Folder.c_str(), 0555);
    ::chmod(Saves.c_str(), 0755);
    const std::vector<std::string> Commands[] = {
        {"play", "--name", "ro", "--room", "room-ro", "--create", "--seconds", "30", "--save-dir", Folder.string()},
        {"demo", "--save-dir", Folder.string()},
    };
    for (const std::vector<std::string>& Args : Commands)
    {
        SCOPED_TRACE(Args[0]);
        std::map<std::string, std::string> E = Env(7);
        E["TARN_VERSION_HOST"] = ChatHost(7);
        FProgram Program(Args, E, bRoot);
        const FRun Run = Program.Wait(20s);
        ASSERT_TRUE(Run.bInTime);
        EXPECT_NE(Run.Status, 0);
        // A failed switch of user also ends with a nonzero status, so without this line the check
        // above could pass though the program never ran.
        EXPECT_NE(Run.Status, 126) << "could not become another user";
        EXPECT_TRUE(Has(Run.Err, "slot \"GameOption\" cannot be saved: cannot create a file in " + Folder.string()))
            << Run.Err;
        EXPECT_FALSE(Has(Run.Out, "done")) << Run.Out;
        // The old slot must survive byte for byte: a failed save may not truncate or replace it.
        std::ifstream In(Folder / "GameOption.sav");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), Slot);
    }
    ::chmod(Folder.c_str(), 0755);
}
