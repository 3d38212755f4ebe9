// What tests read of the SDK clients: the calls each was given (while a probe is attached), the
// live clients, and the seams into a client's state and clock.
#include "ClientImpl.h"

namespace ExitGames::LoadBalancing::detail
{
// Guards gLiveClients and gConstructedClients; the readers below hold it for each access.
std::mutex gRegistryMutex;
std::vector<Client*> gLiveClients;
std::size_t gConstructedClients = 0;
// A count, not a flag, so attachments may overlap: with two attached and one destroyed it is 1,
// and attached() still returns true.
std::atomic<int> gAttachedProbes{0};
} // namespace ExitGames::LoadBalancing::detail

namespace TarnPhoton
{
using ExitGames::LoadBalancing::Client;
using ExitGames::LoadBalancing::detail::PlayerAccess;
using ExitGames::LoadBalancing::detail::RoomAccess;

ClientProbe::Attachment::Attachment() { ++ExitGames::LoadBalancing::detail::gAttachedProbes; }

ClientProbe::Attachment::~Attachment() { --ExitGames::LoadBalancing::detail::gAttachedProbes; }

bool ClientProbe::attached() { return ExitGames::LoadBalancing::detail::gAttachedProbes.load() > 0; }

// The reference points into the client and ends with it.
const ClientRecord& ClientProbe::record(const Client& client) { return client.mImpl->record; }

Client* ClientProbe::newest()
{
    std::lock_guard lock(ExitGames::LoadBalancing::detail::gRegistryMutex);
    auto& live = ExitGames::LoadBalancing::detail::gLiveClients;
    // The lock covers only the look-up. The caller must see to it that the client outlives its use
    // of the pointer.
    return live.empty() ? nullptr : live.back();
}

std::size_t ClientProbe::liveClients()
{
    std::lock_guard lock(ExitGames::LoadBalancing::detail::gRegistryMutex);
    return ExitGames::LoadBalancing::detail::gLiveClients.size();
}

std::size_t ClientProbe::constructedClients()
{
    std::lock_guard lock(ExitGames::LoadBalancing::detail::gRegistryMutex);
    return ExitGames::LoadBalancing::detail::gConstructedClients;
}

// Takes the same steps as a successful onRoomResult(), but without settings and without calling
// the listener.
void ClientProbe::enterRoom(Client& client, const std::string& roomName, int localNumber)
{
    auto& m = *client.mImpl;
    RoomAccess::enter(m.room, ExitGames::Common::JString(roomName), m.localPlayer);
    PlayerAccess::setNumber(m.localPlayer, localNumber);
    m.pendingRoomOp = Client::Impl::RoomOp::None;
    m.enterRoom();
}

void ClientProbe::putPlayer(Client& client, int number, const std::string& name,
                            const ExitGames::Common::Hashtable& properties, bool inactive)
{
    auto& m = *client.mImpl;
    // Keeps the rule that the local player has no entry among the others.
    if (number == m.localPlayer.getNumber()) return;
    auto& p = RoomAccess::other(m.room, number);
    PlayerAccess::setName(p, ExitGames::Common::JString(name));
    PlayerAccess::properties(p) = properties;
    PlayerAccess::setInactive(p, inactive);
}

void ClientProbe::removePlayer(Client& client, int number) { RoomAccess::remove(client.mImpl->room, number); }

void ClientProbe::inject(Client& client, std::function<void(ExitGames::LoadBalancing::Listener&)> notification)
{
    // Put straight into the queue, in order with network items, but not counted in inboundBytes.
    Client::Impl::Item item{Client::Impl::Item::Kind::Injected, {}, 0, {}, std::move(notification)};
    client.mImpl->inbound.push_back(std::move(item));
}

void ClientProbe::setClock(Client& client, std::function<std::int64_t()> clock)
{
    client.mImpl->clock = std::move(clock);
}

bool ClientProbe::waitForNetwork(Client& client, std::chrono::milliseconds maxWait)
{
    auto& io = client.mImpl->io;
    // An io context that ran out of work stays stopped and would return at once without waiting.
    io.restart();
    // This also runs the handler it waited for, one at most; false means the time ran out first.
    return io.run_one_for(maxWait) > 0;
}
} // namespace TarnPhoton
