// `tarn demo` ended by SIGTERM (or killed) once its children are up: every child ends with it, and
// a second demo on the same addresses runs through. The realtime timeline a person reads.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

// The processes whose parent is Parent.
std::set<pid_t> ChildrenOf(pid_t Parent)
{
    std::set<pid_t> Out;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc"))
    {
        const std::string Name = Entry.path().filename().string();
        if (Name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream Status(Entry.path() / "status");
        std::string Line;
        while (std::getline(Status, Line))
            if (Line.rfind("PPid:", 0) == 0)
            {
                if (std::stoi(Line.substr(5)) == Parent) Out.insert(std::stoi(Name));
                break;
            }
    }
    return Out;
}

// Until the process has ended, at most Bound; it need not be this process's child.
bool Ended(pid_t Pid, std::chrono::milliseconds Bound)
{
    const int Fd = static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
    if (Fd < 0) return errno == ESRCH;
    pollfd P{Fd, POLLIN, 0};
    const bool bEnded = ::poll(&P, 1, static_cast<int>(Bound.count())) == 1;
    ::close(Fd);
    return bEnded;
}

class FDemo
{
public:
    explicit FDemo(const std::string& SaveDir, const std::vector<std::string>& Extra = {})
    {
        int Fds[2];
        if (::pipe2(Fds, O_CLOEXEC) != 0) return;
        Out = Fds[0];
        Pid = ::fork();
        if (Pid == 0)
        {
            ::dup2(Fds[1], STDOUT_FILENO);
            std::vector<const char*> Argv{TARN_PROGRAM, "demo", "--save-dir", SaveDir.c_str()};
            for (const std::string& A : Extra) Argv.push_back(A.c_str());
            Argv.push_back(nullptr);
            ::execv(TARN_PROGRAM, const_cast<char* const*>(Argv.data()));
            ::_exit(127);
        }
        ::close(Fds[1]);
    }
    ~FDemo()
    {
        if (Pid > 0 && !bReaped) ::kill(Pid, SIGKILL), Wait();
        ::close(Out);
    }
    // Reads what the demo wrote for at most Ms.
    void Drain(int Ms)
    {
        pollfd P{Out, POLLIN, 0};
        if (::poll(&P, 1, Ms) <= 0) return;
        char Buffer[65536];
        const ssize_t N = ::read(Out, Buffer, sizeof(Buffer));
        if (N > 0) Text.append(Buffer, size_t(N));
        else bClosed = true;
    }
    int Wait()
    {
        int Status = 0;
        ::waitpid(Pid, &Status, 0);
        bReaped = true;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }

    pid_t Pid = -1;
    int Out = -1;
    std::string Text;
    bool bClosed = false;
    bool bReaped = false;
};

TEST(DemoProcess, ASigtermOrAKillEndsEveryChildAndASecondDemoRunsThrough)
{
    const std::string Net = std::to_string(TARN_TEST_NET);
    ::setenv("TARN_VERSION_HOST", ("127." + Net + ".246.1").c_str(), 1);
    ::setenv("TARN_CHAT_SERVER", ("127." + Net + ".245.1").c_str(), 1);
    char Template[] = "/tmp/tarn-demo-test-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    // Children the demo leaves behind come to this process, which can then see and end them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    // SIGTERM: the demo ends its children; SIGKILL: they end on their own when it is gone.
    for (const int Signal : {SIGTERM, SIGKILL})
    {
        std::set<pid_t> Children;
        {
            FDemo First(std::string(Template) + "/first");
            // The chat server and both players.
            const auto Deadline = std::chrono::steady_clock::now() + 60s;
            while (Children.size() < 3 && !First.bClosed && std::chrono::steady_clock::now() < Deadline)
            {
                First.Drain(5);
                const std::set<pid_t> Now = ChildrenOf(First.Pid);
                Children.insert(Now.begin(), Now.end());
            }
            ASSERT_EQ(Children.size(), 3u) << First.Text;
            ::kill(First.Pid, Signal);
            ASSERT_TRUE(Ended(First.Pid, 10s));
            EXPECT_NE(First.Wait(), 0);
        }
        for (pid_t Child : Children)
        {
            EXPECT_TRUE(Ended(Child, 10s)) << "child " << Child << " outlived the demo ended by signal " << Signal;
            ::kill(Child, SIGKILL);
            ::waitpid(Child, nullptr, WNOHANG);
        }
        while (::waitpid(-1, nullptr, WNOHANG) > 0)
        {
        }
    }

    FDemo Second(std::string(Template) + "/second");
    const auto Deadline = std::chrono::steady_clock::now() + 120s;
    while (!Second.bClosed && std::chrono::steady_clock::now() < Deadline) Second.Drain(100);
    EXPECT_EQ(Second.Wait(), 0) << Second.Text;
    EXPECT_NE(Second.Text.find("tarn demo: done"), std::string::npos) << Second.Text;
    std::error_code Ignored;
    std::filesystem::remove_all(Template, Ignored);
}
// The realtime phase as one story: the room service where --room-service says, both players on
// one clock in one column each, every shown sample sent before it arrives, movement both ways,
// and no engine-internal names.
TEST(DemoProcess, TheRealtimeTimelineTellsBothPlayersOnOneClock)
{
    const std::string Net = std::to_string(TARN_TEST_NET);
    ::setenv("TARN_VERSION_HOST", ("127." + Net + ".248.1").c_str(), 1);
    ::setenv("TARN_CHAT_SERVER", ("127." + Net + ".251.1").c_str(), 1);
    char Template[] = "/tmp/tarn-demo-test-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    const std::string RoomService = "127." + Net + ".253.1:5058";
    FDemo Demo(Template, {"--room-service", RoomService});
    const auto Deadline = std::chrono::steady_clock::now() + 120s;
    while (!Demo.bClosed && std::chrono::steady_clock::now() < Deadline) Demo.Drain(100);
    ASSERT_EQ(Demo.Wait(), 0) << Demo.Text;
    EXPECT_NE(Demo.Text.find("room service on " + RoomService + ";"), std::string::npos) << Demo.Text;

    // The timeline: "  T s  TEXT" with Mina's text in the first column, Bob's in the second.
    const std::size_t From = Demo.Text.find("realtime timeline");
    const std::size_t To = Demo.Text.find("realtime verdict");
    ASSERT_TRUE(From != std::string::npos && To != std::string::npos) << Demo.Text;
    std::istringstream Lines(Demo.Text.substr(From, To - From));
    std::string Line, Header;
    std::getline(Lines, Line);
    std::getline(Lines, Header);
    const std::size_t Right = Header.find("Bob");
    ASSERT_NE(Right, std::string::npos) << Header;
    double Last = 0;
    std::set<std::string> Sent[2]; // "movement #n" each player sent, so far
    int Arrived[2] = {0, 0};       // samples each player got that the other had sent before
    for (int Row = 0; std::getline(Lines, Line); ++Row)
    {
        SCOPED_TRACE(Line);
        const double At = std::stod(Line);
        EXPECT_GE(At, Last);
        Last = At;
        const std::size_t Text = Line.find_first_not_of(' ', Line.find(" s ") + 2);
        const int Player = Text >= Right ? 1 : 0;
        const std::string What = Line.substr(Text);
        EXPECT_EQ(What.find("__DelegateSignature"), std::string::npos);
        EXPECT_EQ(What.find("BP_"), std::string::npos);
        if (What.rfind("sends movement #", 0) == 0) Sent[Player].insert(What.substr(6, What.find(" at ") - 6));
        const std::string Other = Player == 0 ? "Bob" : "Mina";
        if (What.rfind("gets " + Other + "'s movement #", 0) == 0)
        {
            const std::string Sample = What.substr(5 + Other.size() + 3, What.find(" at ") - 5 - Other.size() - 3);
            EXPECT_EQ(Sent[1 - Player].count(Sample), 1u) << "arrived before it was sent";
            ++Arrived[Player];
        }
    }
    EXPECT_GT(Arrived[0], 0) << "Mina's timeline shows no movement of Bob's";
    EXPECT_GT(Arrived[1], 0) << "Bob's timeline shows no movement of Mina's";
    std::error_code Ignored;
    std::filesystem::remove_all(Template, Ignored);
}
} // namespace
