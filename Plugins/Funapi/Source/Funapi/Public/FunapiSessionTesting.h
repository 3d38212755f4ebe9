#pragma once

#include <memory>

#include "FunapiSession.h"

namespace fun
{

// Test seam: for the transport events that no socket produces on demand, a test can append one
// to a session's queue of work. Reconnecting is never produced by the plug-in, and a connect
// that stays pending long enough to time out cannot be had reliably on loopback, so tests reach
// ConnectionTimedOut's delivery this way. The event is delivered by the session pump like any
// other. Only the queue is touched: the transport's state does not change.
class FunapiSessionTesting
{
public:
    static void InjectTransportEvent(const std::shared_ptr<FunapiSession>& session, TransportProtocol protocol,
                                     TransportEventType event);
};

} // namespace fun
