// The log the local services share: it never blocks its caller, and a stop never waits on a
// reader that does not read.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "TarnService/ServiceLog.h"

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
        EXPECT_NE((Drained + After).find("chat server: "), std::string::npos);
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
} // namespace
