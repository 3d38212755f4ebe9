/*
 * Turns SIGINT and SIGTERM into a readable pipe and a stored number; handler and object share
 * globals, since a signal handler gets no context pointer.
 */
#include "TarnService/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace TarnService
{
namespace
{
int gPipe[2] = {-1, -1};
std::atomic<int> gReceived{0};
struct sigaction gPrevious[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

void onSignal(int signal)
{
    // The handler may interrupt code that is about to read errno, which write can change.
    const int saved = errno;
    int expected = 0;
    // Only the first signal sticks: SIGINT followed by SIGTERM leaves SIGINT.
    gReceived.compare_exchange_strong(expected, signal);
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

StopSignals::StopSignals()
{
    gReceived = 0;
    // Non-blocking, so a full pipe cannot hang the handler.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

StopSignals::~StopSignals()
{
    if (gPipe[0] < 0) return;
    // Handlers go back before the pipe closes, or a late signal would write to a closed
    // descriptor.
    for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

int StopSignals::fd() const { return gPipe[0]; }

int StopSignals::received() const { return gReceived.load(); }

int StopSignals::wait(std::chrono::milliseconds timeout)
{
    if (gPipe[0] < 0) return received();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!received())
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // The result of poll is not needed: woken or interrupted, the loop rechecks received() and
        // the time left.
        pollfd p{gPipe[0], POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    }
    return received();
}
} // namespace TarnService
