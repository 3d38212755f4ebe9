// The one loop every realtime test runs until something has arrived: wait a little for each
// client's network, then let the test service what it drives (SDK clients, the realtime layer,
// game frames). Bounded: false when Done never held.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "TarnPhoton/ClientProbe.h"

namespace TarnPhotonTest
{
inline bool RunRoundsUntil(const std::function<bool()>& Done,
                           const std::function<std::vector<ExitGames::LoadBalancing::Client*>()>& Clients,
                           const std::function<void()>& Step, int Rounds = 1000)
{
    for (int I = 0; I < Rounds; ++I)
    {
        if (Done()) return true;
        for (ExitGames::LoadBalancing::Client* Client : Clients())
            if (Client) TarnPhoton::ClientProbe::waitForNetwork(*Client, std::chrono::milliseconds(2));
        Step();
    }
    return Done();
}
} // namespace TarnPhotonTest
