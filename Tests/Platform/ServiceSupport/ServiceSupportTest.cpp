// What the local services share: the log that never blocks, the stop on SIGINT/SIGTERM, the
// command line, and listening sockets that no started program inherits.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TarnChat/ChatServer.h"
#include "TarnContent/ContentService.h"
#include "TarnRoom/RoomService.h"
#include "TarnService/ServiceArguments.h"
#include "TarnService/ServiceLog.h"
#include "TarnService/ServiceRunner.h"
#include "TarnService/StopSignals.h"

namespace
{
using namespace std::chrono_literals;

// What the pipe gives within a bounded wait, until Until has come (empty: one read).
std::string ReadFor(int Fd, const std::string& Until)
{
    std::string Got;
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while ((Got.empty() || Got.find(Until) == std::string::npos) && std::chrono::steady_clock::now() < Deadline)
    {
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, 100) <= 0) continue;
        char Buffer[65536];
        const ssize_t N = ::read(Fd, Buffer, sizeof(Buffer));
        if (N <= 0) break;
        Got.append(Buffer, size_t(N));
    }
    return Got;
}

TEST(ServiceLog, AFullPipeNeverBlocksTheCallerLinesAreDroppedCountedAndReportedWithTheLabel)
{
    int Fds[2];
    ASSERT_EQ(::pipe2(Fds, O_CLOEXEC | O_NONBLOCK), 0);
    // Full before the log starts: nothing it writes fits.
    const std::string Filler(4096, 'f');
    size_t Filled = 0;
    while (::write(Fds[1], Filler.data(), Filler.size()) > 0) Filled += Filler.size();
    {
        TarnService::ServiceLog Log("chat server", nullptr, Fds[1], 4);
        for (int I = 0; I < 100; ++I) Log.line("line " + std::to_string(I));
        // The queue holds 4 and the log's thread one more at most: the rest is counted.
        EXPECT_GE(Log.dropped(), 95u);
        EXPECT_LE(Log.queued(), 5u);

        // Drained, the pipe takes the waiting lines and the count of those lost.
        std::string Drained;
        while (Drained.size() < Filled)
        {
            const std::string More = ReadFor(Fds[0], "");
            if (More.empty()) break;
            Drained += More;
        }
        const std::string After = ReadFor(Fds[0], "log lines dropped");
        EXPECT_NE((Drained + After).find("chat server: line 0\n"), std::string::npos);
        EXPECT_NE((Drained + After).find("chat server: ") , std::string::npos);
        EXPECT_NE((Drained + After).find(" log lines dropped: the log was not keeping up"), std::string::npos);
        EXPECT_EQ((Drained + After).find("room service: "), std::string::npos);
    }
    ::close(Fds[0]);
    ::close(Fds[1]);
}

TEST(ServiceLog, StoppingNeverWaitsOnAReaderThatDoesNotRead)
{
    int Fds[2];
    ASSERT_EQ(::pipe2(Fds, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string Filler(4096, 'f');
    while (::write(Fds[1], Filler.data(), Filler.size()) > 0)
    {
    }
    auto Log = std::make_unique<TarnService::ServiceLog>("content service", nullptr, Fds[1], 1024);
    for (int I = 0; I < 1024; ++I) Log->line("waiting " + std::to_string(I));
    // The stop hands over what waits for at most a second; a reader that is not reading takes
    // nothing, so every waiting line is given up (and counted) before the stop returns.
    Log->stop();
    EXPECT_EQ(Log->dropped(), 1024u);
    Log.reset();
    ::close(Fds[0]);
    ::close(Fds[1]);
}

TEST(StopSignals, ASignalWakesTheWaitAndThePreviousHandlerComesBack)
{
    for (int Signal : {SIGINT, SIGTERM})
    {
        {
            TarnService::StopSignals Signals;
            EXPECT_EQ(Signals.received(), 0);
            EXPECT_EQ(Signals.wait(0ms), 0);
            ::raise(Signal);
            EXPECT_EQ(Signals.wait(10s), Signal);
            pollfd P{Signals.fd(), POLLIN, 0};
            EXPECT_EQ(::poll(&P, 1, 0), 1);
            // A second signal keeps the first one's number.
            ::raise(Signal == SIGINT ? SIGTERM : SIGINT);
            EXPECT_EQ(Signals.received(), Signal);
        }
        struct sigaction Now = {};
        ::sigaction(Signal, nullptr, &Now);
        EXPECT_EQ(Now.sa_handler, SIG_DFL);
    }
}

// The least a service on asio provides to be run by the shared runner.
struct FLoop
{
    asio::io_context io;
    std::thread thread;
    std::atomic<bool> running{false}, stopped{false};
    TarnService::ServiceLog serviceLog{"test", nullptr, -1, 1};
    int shutdowns = 0;
    bool listen(std::string*) { return true; }
    void shutdown()
    {
        ++shutdowns;
        io.stop();
    }
};

TEST(ServiceRunner, RunningHereEndsOnASignalAndRunsTheShutdownOnce)
{
    FLoop Loop;
    // Work that never ends by itself.
    asio::steady_timer Forever(Loop.io, std::chrono::hours(1));
    Forever.async_wait([](const asio::error_code&) {});
    auto Ran = std::async(std::launch::async, [&] { return TarnService::runHere(Loop, nullptr, true); });
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (!Loop.running && std::chrono::steady_clock::now() < Deadline) std::this_thread::yield();
    ASSERT_TRUE(Loop.running);
    ::kill(::getpid(), SIGTERM);
    ASSERT_EQ(Ran.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(Ran.get());
    EXPECT_EQ(Loop.shutdowns, 1);
}

TEST(ServiceArguments, AWrongUseIsRefusedWithAMessageAndHelpNamesEveryOption)
{
    struct FCase
    {
        std::vector<std::string> Args;
        TarnService::ArgumentsRead Outcome;
        const char* Says;
    };
    const FCase Cases[] = {
        {{"--name", "x"}, TarnService::ArgumentsRead::Ok, ""},
        {{}, TarnService::ArgumentsRead::Ok, ""},
        {{"--name"}, TarnService::ArgumentsRead::Refused, "--name"},
        {{"--name", ""}, TarnService::ArgumentsRead::Refused, "a value is needed"},
        {{"--other", "1"}, TarnService::ArgumentsRead::Refused, "--other"},
        {{"stray"}, TarnService::ArgumentsRead::Refused, "stray"},
        {{"--help"}, TarnService::ArgumentsRead::Help, "--name"},
        {{"--name", "x", "-h"}, TarnService::ArgumentsRead::Help, "tarn thing"},
    };
    for (const FCase& Case : Cases)
    {
        CLI::App App("a thing", "tarn thing");
        std::string Name;
        App.add_option("--name", Name, "its name")->check(TarnService::nonEmpty());
        std::string Message;
        EXPECT_EQ(TarnService::readArguments(App, Case.Args, Message), Case.Outcome) << Message;
        EXPECT_NE(Message.find(Case.Says), std::string::npos) << Message;
    }
}

// Every listening socket of this process and whether it is closed when a program is started.
std::vector<std::pair<int, bool>> ListeningSockets()
{
    std::vector<std::pair<int, bool>> Out;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        const int Fd = std::stoi(Entry.path().filename().string());
        int Listening = 0;
        socklen_t Length = sizeof(Listening);
        if (::getsockopt(Fd, SOL_SOCKET, SO_ACCEPTCONN, &Listening, &Length) == 0 && Listening)
            Out.emplace_back(Fd, (::fcntl(Fd, F_GETFD) & FD_CLOEXEC) != 0);
    }
    return Out;
}

TEST(ListeningSockets, NoServiceLetsAStartedProgramInheritOne)
{
    ASSERT_TRUE(ListeningSockets().empty());
    TarnPhoton::RoomService Rooms;
    TarnChat::ChatServerConfig ChatConfig;
    ChatConfig.bindAddress = "127." + std::to_string(TARN_TEST_NET) + ".3.1";
    TarnChat::ChatServer Chat(ChatConfig);
    TarnContent::ContentServiceConfig ContentConfig;
    ContentConfig.directory = ".";
    ContentConfig.port = 0;
    TarnContent::ContentService Content(ContentConfig);
    std::string Error;
    ASSERT_TRUE(Rooms.start(&Error)) << Error;
    ASSERT_TRUE(Chat.start(&Error)) << Error;
    ASSERT_TRUE(Content.start(&Error)) << Error;
    const auto Sockets = ListeningSockets();
    EXPECT_EQ(Sockets.size(), 3u);
    for (const auto& [Fd, bCloseOnExec] : Sockets) EXPECT_TRUE(bCloseOnExec) << "descriptor " << Fd;
}
} // namespace
