#include "FunapiLog.h"

#include <cstdio>
#include <mutex>

namespace fun
{
namespace
{

struct LogState
{
    std::mutex mutex;
    LogHandler handler;
};

// Never destroyed: the network thread may still log while statics are being torn down.
LogState& State()
{
    static LogState* state = new LogState;
    return *state;
}

} // namespace

void SetLogHandler(LogHandler handler)
{
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.handler = std::move(handler);
}

void FunapiLog(const std::string& line)
{
    LogState& state = State();
    LogHandler handler;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        handler = state.handler;
    }
    if (handler)
    {
        handler(line);
    }
    else
    {
        std::fprintf(stderr, "[Funapi] %s\n", line.c_str());
    }
}

} // namespace fun
