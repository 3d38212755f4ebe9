#include "TarnPhoton/Settings.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "ExitGames/LoadBalancing/Options.h"

namespace TarnPhoton
{
namespace
{
std::mutex gMutex;
std::string gServerAddress;
std::string gAppId;
std::chrono::milliseconds gKeepAlive{Limits::kDefaultKeepAliveIntervalMs};

} // namespace

std::string defaultServerAddress()
{
    std::lock_guard lock(gMutex);
    if (!gServerAddress.empty()) return gServerAddress;
    return std::string(kDefaultServiceHost) + ":" + std::to_string(kDefaultServicePort);
}

void setDefaultServerAddress(std::string address)
{
    std::lock_guard lock(gMutex);
    gServerAddress = std::move(address);
}

std::string applicationId()
{
    std::lock_guard lock(gMutex);
    return gAppId.empty() ? std::string(kDevelopmentAppId) : gAppId;
}

void setApplicationId(std::string appId)
{
    std::lock_guard lock(gMutex);
    gAppId = std::move(appId);
}

std::chrono::milliseconds keepAliveInterval()
{
    std::lock_guard lock(gMutex);
    return gKeepAlive;
}

void setKeepAliveInterval(std::chrono::milliseconds interval)
{
    std::lock_guard lock(gMutex);
    // Never below a millisecond: a zero would send one with every service call.
    gKeepAlive = std::max(interval, std::chrono::milliseconds(1));
}

bool splitServerAddress(const std::string& address, std::string& host, std::uint16_t& port)
{
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= address.size()) return false;
    unsigned value = 0;
    const char* first = address.data() + colon + 1;
    const char* last = address.data() + address.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || value == 0 || value > 65535) return false;
    host = address.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    port = static_cast<std::uint16_t>(value);
    return true;
}
} // namespace TarnPhoton

namespace ExitGames::LoadBalancing
{
Common::JString defaultServerAddress() { return Common::JString(TarnPhoton::defaultServerAddress()); }
} // namespace ExitGames::LoadBalancing
