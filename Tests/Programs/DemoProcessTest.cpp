// `tarn demo` ended by SIGTERM (or killed) once its children are up: every child ends with it, and
// a second demo on the same addresses runs through.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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
    explicit FDemo(const std::string& SaveDir)
    {
        int Fds[2];
        if (::pipe2(Fds, O_CLOEXEC) != 0) return;
        Out = Fds[0];
        Pid = ::fork();
        if (Pid == 0)
        {
            ::dup2(Fds[1], STDOUT_FILENO);
            ::execl(TARN_PROGRAM, TARN_PROGRAM, "demo", "--save-dir", SaveDir.c_str(), static_cast<char*>(nullptr));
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
} // namespace
