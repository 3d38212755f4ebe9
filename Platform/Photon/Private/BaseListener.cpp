/*
 * Keeps one process-wide log receiver and one level, both guarded by a single mutex, and passes a
 * line on only when the level admits it. The receiver is borrowed, not owned.
 */
#include "ExitGames/Common/BaseListener.h"

#include <mutex>

#include "ExitGames/Common/Types.h"

namespace ExitGames::Common
{
namespace
{
// Recursive: a receiver may log or swap receivers from inside debugReturn.
std::recursive_mutex& receiverMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
const BaseListener* gReceiver = nullptr;
int gLevel = DebugLevel::WARNINGS;
} // namespace

// Clears the receiver only if it is this one; destroying another listener leaves logging as it
// was.
BaseListener::~BaseListener()
{
    std::lock_guard lock(receiverMutex());
    if (gReceiver == this) gReceiver = nullptr;
}

void Base::setListener(const BaseListener* listener)
{
    std::lock_guard lock(receiverMutex());
    gReceiver = listener;
}

const BaseListener* Base::getListener()
{
    std::lock_guard lock(receiverMutex());
    return gReceiver;
}

void Base::setDebugOutputLevel(int debugLevel)
{
    std::lock_guard lock(receiverMutex());
    gLevel = debugLevel;
}

int Base::getDebugOutputLevel()
{
    std::lock_guard lock(receiverMutex());
    return gLevel;
}

void Base::log(int debugLevel, const JString& line)
{
    std::lock_guard lock(receiverMutex());
    // At the initial WARNINGS level, errors and warnings pass; a line logged at OFF itself is
    // dropped. The lock stays held during debugReturn, so other threads' log calls wait for it.
    if (gReceiver && debugLevel > DebugLevel::OFF && debugLevel <= gLevel)
        const_cast<BaseListener*>(gReceiver)->debugReturn(debugLevel, line);
}
} // namespace ExitGames::Common
