#pragma once

#include <chrono>

namespace TarnService
{
// SIGINT and SIGTERM while one lives: the handler only writes the signal's number to a pipe, so
// a loop waits for it beside its other descriptors (poll on fd()) or with wait(). The previous
// handlers come back when it goes. One at a time in a process.
class StopSignals
{
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a signal has come; -1 when the pipe could not be made.
    int fd() const;
    // The first signal that came, else 0.
    int received() const;
    // Until a signal comes or timeout passes; the signal, else 0.
    int wait(std::chrono::milliseconds timeout);
};
} // namespace TarnService
