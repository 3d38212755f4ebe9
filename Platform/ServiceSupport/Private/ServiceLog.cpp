#include "TarnService/ServiceLog.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace TarnService
{
namespace
{
// A line this long fits one atomic pipe write.
constexpr std::size_t kMaxLineBytes = 512;
constexpr int kPollSliceMs = 100;
} // namespace

struct ServiceLog::State
{
    std::string label;
    std::function<void(const std::string&)> sink;
    int fd = -1;
    std::size_t maxLines = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<std::string> lines;
    std::size_t queued = 0;
    std::size_t dropped = 0;
    std::size_t unreported = 0;
    bool stopping = false;
    // The owner stopped waiting for a sink that does not return: nothing more goes to it.
    bool abandoned = false;
    bool done = false;

    // False when the descriptor could not take the line (it is counted as dropped).
    bool writeToFd(const std::string& text)
    {
        std::string out = label + ": " + text + "\n";
        for (;;)
        {
            bool leaving = false;
            {
                std::lock_guard lock(mutex);
                leaving = stopping;
            }
            // Once the service is stopping, a descriptor that cannot take a line at once loses it:
            // the stop never waits on a reader that is not reading.
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, leaving ? 0 : kPollSliceMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
            if (ready == 0)
            {
                if (leaving) return false;
                continue;
            }
            const ssize_t n = ::write(fd, out.data(), out.size());
            if (n < 0 && errno == EINTR) continue;
            return n == static_cast<ssize_t>(out.size());
        }
    }

    void deliver(const std::string& text)
    {
        if (sink) sink(text);
        else if (!writeToFd(text))
        {
            std::lock_guard lock(mutex);
            ++dropped;
        }
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;)
        {
            wake.wait(lock, [&] { return stopping || !lines.empty() || unreported; });
            if (lines.empty() && !unreported) break;
            std::string next;
            if (unreported && (lines.empty() || lines.size() < maxLines / 2))
            {
                next = std::to_string(unreported) + " log lines dropped: the log was not keeping up";
                unreported = 0;
            }
            else
            {
                next = std::move(lines.front());
                lines.pop_front();
            }
            lock.unlock();
            deliver(next);
            lock.lock();
            if (abandoned) return;
        }
        done = true;
        finished.notify_all();
    }
};

ServiceLog::ServiceLog(std::string label, std::function<void(const std::string&)> sink, int fd, std::size_t maxLines)
{
    if (!sink && fd < 0) return;
    mState = std::make_shared<State>();
    mState->label = std::move(label);
    mState->sink = std::move(sink);
    mState->fd = fd;
    mState->maxLines = maxLines ? maxLines : 1;
    // The thread owns a share of the state: if the sink never returns it outlives the service.
    std::thread([state = mState] { state->run(); }).detach();
}

ServiceLog::~ServiceLog() { stop(); }

void ServiceLog::line(std::string text)
{
    if (!mState) return;
    if (text.size() > kMaxLineBytes) text.resize(kMaxLineBytes);
    std::lock_guard lock(mState->mutex);
    if (mState->stopping) return;
    if (mState->lines.size() >= mState->maxLines)
    {
        ++mState->dropped;
        ++mState->unreported;
        return;
    }
    ++mState->queued;
    mState->lines.push_back(std::move(text));
    mState->wake.notify_one();
}

std::size_t ServiceLog::queued() const
{
    if (!mState) return 0;
    std::lock_guard lock(mState->mutex);
    return mState->queued;
}

std::size_t ServiceLog::dropped() const
{
    if (!mState) return 0;
    std::lock_guard lock(mState->mutex);
    return mState->dropped;
}

void ServiceLog::stop()
{
    if (!mState) return;
    std::unique_lock lock(mState->mutex);
    mState->stopping = true;
    mState->wake.notify_one();
    if (!mState->finished.wait_for(lock, std::chrono::seconds(1), [&] { return mState->done; }))
        mState->abandoned = true;
}
} // namespace TarnService
