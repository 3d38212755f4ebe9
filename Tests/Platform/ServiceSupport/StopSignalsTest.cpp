// The stop on SIGINT/SIGTERM the local services share.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <poll.h>

#include "TarnService/StopSignals.h"

namespace
{
using namespace std::chrono_literals;

TEST(StopSignals, ASignalWakesTheWaitAndThePreviousHandlerComesBack)
{
    for (int Signal : {SIGINT, SIGTERM})
    {
        {
            TarnService::StopSignals Signals;
            EXPECT_EQ(Signals.received(), 0);
            // A wait of zero is a mere look: it returns 0 when no signal has come.
            EXPECT_EQ(Signals.wait(0ms), 0);
            ::raise(Signal);
            EXPECT_EQ(Signals.wait(10s), Signal);
            pollfd P{Signals.fd(), POLLIN, 0};
            // The descriptor stays readable after wait() has returned, so a loop that polls it
            // still learns of the stop.
            EXPECT_EQ(::poll(&P, 1, 0), 1);
            // A second signal keeps the first one's number.
            ::raise(Signal == SIGINT ? SIGTERM : SIGINT);
            EXPECT_EQ(Signals.received(), Signal);
        }
        // Signals has been destroyed by now. Passing a null new action only reads the current one.
        struct sigaction Now = {};
        ::sigaction(Signal, nullptr, &Now);
        EXPECT_EQ(Now.sa_handler, SIG_DFL);
    }
}
} // namespace
