#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace TarnService
{
// A local service's log: the service thread only queues a line; a thread of its own hands
// the lines to the sink. Never blocks the caller: when maxLines are waiting, a line is dropped
// and counted, and the sink later gets one line saying how many were lost.
class ServiceLog
{
public:
    // sink, else fd (written only when poll says it can take a line, each line starting with
    // "label: "), else silent.
    ServiceLog(std::string label, std::function<void(const std::string&)> sink, int fd, std::size_t maxLines);
    ~ServiceLog();
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    void line(std::string text);
    std::size_t queued() const;
    std::size_t dropped() const;

    // Hands over what is waiting, for at most a second, then lets the thread go.
    void stop();

    struct State;

private:
    std::shared_ptr<State> mState;
};
} // namespace TarnService
