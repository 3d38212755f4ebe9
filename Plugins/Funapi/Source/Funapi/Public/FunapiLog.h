#pragma once

#include <functional>
#include <string>

namespace fun
{

// Receives one log line of the plug-in (without a trailing newline). The plug-in logs from the
// game thread and from its network thread, so a handler must be safe to call from both.
using LogHandler = std::function<void(const std::string& line)>;

// Replaces the log handler; an empty handler restores the default, which writes to stderr.
void SetLogHandler(LogHandler handler);

// Writes one line through the current handler.
void FunapiLog(const std::string& line);

} // namespace fun
