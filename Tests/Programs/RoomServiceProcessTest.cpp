// `tarn room-service` as a process whose standard output is a pipe that nobody reads, and
// then one whose reader has gone: the service keeps answering and does not die.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PhotonTestSupport.h"
#include "RawConnection.h"

namespace
{
using namespace PhotonTest;

class ServiceProcess
{
public:
    ServiceProcess()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        mRead = fds[0];
        mPid = ::fork();
        if (mPid == 0)
        {
            ::dup2(fds[1], STDOUT_FILENO);
            ::execl(TARN_PROGRAM, TARN_PROGRAM, "room-service", "--bind", "127.0.0.1", "--port", "0", "--app-id",
                    TarnPhoton::kDevelopmentAppId, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
    }
    ~ServiceProcess()
    {
        if (mPid > 0 && !mReaped)
        {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        closeReader();
    }

    // Reads up to the line naming the address; the pipe is not read after that.
    std::string address()
    {
        std::string seen;
        const std::string marker = "listening on ";
        for (int i = 0; i < 100; ++i)
        {
            pollfd p{mRead, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            char c;
            if (::read(mRead, &c, 1) != 1) break;
            seen += c;
            const auto at = seen.find(marker);
            if (c == '\n' && at != std::string::npos)
                return seen.substr(at + marker.size(), seen.size() - at - marker.size() - 1);
            if (c == '\n') seen.clear();
        }
        return {};
    }

    // Bytes written to the pipe and not read.
    int unread() const
    {
        int n = 0;
        ::ioctl(mRead, FIONREAD, &n);
        return n;
    }
    int pipeSize() const { return ::fcntl(mRead, F_GETPIPE_SZ); }
    void closeReader()
    {
        if (mRead >= 0) ::close(mRead);
        mRead = -1;
    }
    bool running() const { return ::waitpid(mPid, nullptr, WNOHANG) == 0; }
    bool ignores(int signal) const
    {
        std::ifstream status("/proc/" + std::to_string(mPid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }
    // Exit status after SIGTERM; -1 when it did not exit normally.
    int terminate()
    {
        ::kill(mPid, SIGTERM);
        int status = 0;
        ::waitpid(mPid, &status, 0);
        mReaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t mPid = -1;
    int mRead = -1;
    bool mReaped = false;
};

// Each one ends with a log line of the service.
void logLinesFromConnections(std::uint16_t port, int count)
{
    for (int i = 0; i < count; ++i)
    {
        RawConnection raw(port);
        raw.writeBytes(RawConnection::header(1) + "x");
        tarnroom::Envelope last;
        raw.readUntilClosed(last);
    }
}

void expectServed(const std::string& address, const std::string& room)
{
    Peer a;
    ASSERT_TRUE(a.connect("alice", address));
    ASSERT_TRUE(pumpUntil([&] { return !a.listener.connectCodes.empty(); }, {&a}));
    ASSERT_EQ(a.listener.connectCodes.back(), LB::ErrorCode::OK);
    ASSERT_TRUE(a.client->opCreateRoom(EG::JString(room)));
    ASSERT_TRUE(pumpUntil([&] { return !a.listener.roomReturns.empty(); }, {&a}));
    EXPECT_EQ(a.listener.roomReturns.back().code, LB::ErrorCode::OK);
}

TEST(RoomServiceProcess, AnUnreadOrClosedLogPipeNeitherStallsNorKillsTheService)
{
    ServiceProcess service;
    const std::string address = service.address();
    ASSERT_FALSE(address.empty());
    std::string host;
    std::uint16_t port = 0;
    ASSERT_TRUE(TarnPhoton::splitServerAddress(address, host, port));

    // Far more lines than the pipe holds: it fills, and the service still answers.
    logLinesFromConnections(port, 3000);
    expectServed(address, "while-the-pipe-is-full");
    // Full, up to a page or two the writer could not fill with whole lines.
    EXPECT_GE(service.unread(), service.pipeSize() - 2 * 4096);

    // The reader goes away; writing to the pipe now fails, and must not end the process.
    EXPECT_TRUE(service.ignores(SIGPIPE));
    service.closeReader();
    logLinesFromConnections(port, 50);
    expectServed(address, "after-the-reader-left");
    EXPECT_TRUE(service.running());
    EXPECT_EQ(service.terminate(), 0);
}
} // namespace
