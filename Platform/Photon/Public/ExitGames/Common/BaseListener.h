#pragma once

#include "ExitGames/Common/JString.h"

namespace ExitGames::Common
{
// Receiver of the SDK's log lines.
class BaseListener
{
public:
    virtual ~BaseListener();
    virtual void debugReturn(int debugLevel, const JString& string) = 0;
};

// The process-wide log receiver. A receiver that is destroyed withdraws itself.
class Base
{
public:
    // Pass null to withdraw the receiver.
    static void setListener(const BaseListener* listener);
    static const BaseListener* getListener();
    // Lines above this level are not passed on (DebugLevel::WARNINGS at start).
    static void setDebugOutputLevel(int debugLevel);
    static int getDebugOutputLevel();
    // Hands a line to the receiver, if any, on the calling thread.
    static void log(int debugLevel, const JString& line);
};
} // namespace ExitGames::Common
