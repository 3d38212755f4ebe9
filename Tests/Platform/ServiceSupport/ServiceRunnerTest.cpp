// The shared run-until-signalled frame of the local services, and their listening sockets,
// which no started program inherits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TarnChat/ChatServer.h"
#include "TarnContent/ContentService.h"
#include "TarnRoom/RoomService.h"
#include "TarnService/ServiceLog.h"
#include "TarnService/ServiceRunner.h"

namespace
{
using namespace std::chrono_literals;

// The least a service on asio provides to be run by the shared runner.
struct FLoop
{
    asio::io_context io;
    std::thread thread;
    // Atomic because the test thread polls running while the runner works on another thread.
    std::atomic<bool> running{false}, stopped{false};
    TarnService::ServiceLog serviceLog{"test", nullptr, -1, 1};
    // A plain int is enough: the test reads it after the future is ready, which orders the read
    // after the runner's last write.
    int shutdowns = 0;
    // Opens nothing and reports success, so the runner goes on to its loop.
    bool listen(std::string*) { return true; }
    void shutdown()
    {
        ++shutdowns;
        // Makes the loop return at once even though the one-hour timer is still pending.
        io.stop();
    }
};

TEST(ServiceRunner, RunningHereEndsOnASignalAndRunsTheShutdownOnce)
{
    FLoop Loop;
    // Work that never ends by itself.
    asio::steady_timer Forever(Loop.io, std::chrono::hours(1));
    // A pending wait counts as work for the io_context. Without it the loop would run dry and
    // return by itself, and the test would not show that the signal ended it.
    Forever.async_wait([](const asio::error_code&) {});
    auto Ran = std::async(std::launch::async, [&] { return TarnService::runHere(Loop, nullptr, true); });
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (!Loop.running && std::chrono::steady_clock::now() < Deadline) std::this_thread::yield();
    // The signal must not be sent earlier: while no handler is in place, the default action of
    // SIGTERM ends the whole test process.
    ASSERT_TRUE(Loop.running);
    ::kill(::getpid(), SIGTERM);
    ASSERT_EQ(Ran.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(Ran.get());
    EXPECT_EQ(Loop.shutdowns, 1);
}

// Every listening socket of this process and whether it is closed when a program is started.
std::vector<std::pair<int, bool>> ListeningSockets()
{
    std::vector<std::pair<int, bool>> Out;
    // Each entry here is named after an open descriptor's number, hence the stoi on the file name.
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        const int Fd = std::stoi(Entry.path().filename().string());
        int Listening = 0;
        socklen_t Length = sizeof(Listening);
        // The call fails on descriptors that are not sockets, such as the one of the directory
        // being read, and SO_ACCEPTCONN is non-zero only after listen(), so connected sockets are
        // passed over too.
        if (::getsockopt(Fd, SOL_SOCKET, SO_ACCEPTCONN, &Listening, &Length) == 0 && Listening)
            Out.emplace_back(Fd, (::fcntl(Fd, F_GETFD) & FD_CLOEXEC) != 0);
    }
    return Out;
}

TEST(ListeningSockets, NoServiceLetsAStartedProgramInheritOne)
{
    // The count of three further down holds only if the process starts with no listening socket.
    ASSERT_TRUE(ListeningSockets().empty());
    TarnPhoton::RoomService Rooms;
    TarnChat::ChatServerConfig ChatConfig;
    ChatConfig.bindAddress = "127." + std::to_string(TARN_TEST_NET) + ".3.1";
    TarnChat::ChatServer Chat(ChatConfig);
    TarnContent::ContentServiceConfig ContentConfig;
    ContentConfig.directory = ".";
    // Port 0 leaves the choice of a free port to the system.
    ContentConfig.port = 0;
    TarnContent::ContentService Content(ContentConfig);
    std::string Error;
    ASSERT_TRUE(Rooms.start(&Error)) << Error;
    ASSERT_TRUE(Chat.start(&Error)) << Error;
    ASSERT_TRUE(Content.start(&Error)) << Error;
    const auto Sockets = ListeningSockets();
    // One socket for each of the three services. Checking the number first keeps the loop below
    // from passing on an empty list.
    EXPECT_EQ(Sockets.size(), 3u);
    for (const auto& [Fd, bCloseOnExec] : Sockets) EXPECT_TRUE(bCloseOnExec) << "descriptor " << Fd;
}
} // namespace
