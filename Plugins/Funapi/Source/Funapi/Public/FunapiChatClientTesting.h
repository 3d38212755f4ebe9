#pragma once

#include <cstddef>
#include <memory>

#include "FunapiChatClient.h"

// Test seam: the process-wide chat state that the operations keep to themselves. A test reaches
// the chat session to inject transport events (FunapiSessionTesting) or to stop it, and puts the
// state back to its start-up values between cases that share a process.
class FChatClientTesting
{
public:
    static std::shared_ptr<fun::FunapiSession> Session();
    static std::size_t QueuedLines();
    static void Reset();
};
