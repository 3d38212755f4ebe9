#include "RoomServiceImpl.h"

#include <algorithm>
#include <future>

#include <malloc.h>

#include "ExitGames/LoadBalancing/Codes.h"
#include "TarnService/ServiceRunner.h"

namespace TarnPhoton
{
namespace ErrorCode = ExitGames::LoadBalancing::ErrorCode;

namespace
{
constexpr std::size_t kTrimAfterBytes = 8 * 1024 * 1024;

std::int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

RoomService::Impl::Impl(RoomServiceConfig c)
    : config(std::move(c)), acceptor(io), tick(io), acceptRetry(io), signals(io),
      serviceLog("room service", config.log, config.logFd, config.logMaxLines)
{
    if (!config.clock) config.clock = steadyNowMs;
    if (config.maxPlayersPerRoom <= 0 || config.maxPlayersPerRoom > Limits::kMaxPlayersPerRoom)
        config.maxPlayersPerRoom = Limits::kMaxPlayersPerRoom;
    if (config.tick.count() <= 0) config.tick = std::chrono::milliseconds(5);
    config.maxPendingHellos = std::max<std::size_t>(config.maxPendingHellos, 1);
    // One largest frame must always fit.
    config.maxQueuedBytesPerClient =
        std::max(config.maxQueuedBytesPerClient, Limits::kMaxServiceFrameBytes + Limits::kFrameHeaderBytes);
    config.outputBudgetBytes = std::max(config.outputBudgetBytes, config.maxQueuedBytesPerClient);
    refusalAtAccept = encodedRefusal(ErrorCode::MAX_CCU_REACHED, "too many connections");
    refusalForAddress = encodedRefusal(ErrorCode::MAX_CCU_REACHED, "too many connections from this address");
    config.maxConnectionsPerAddress = std::max<std::size_t>(config.maxConnectionsPerAddress, 1);
    config.maxPendingHellosPerAddress = std::max<std::size_t>(config.maxPendingHellosPerAddress, 1);
    config.turnWorkBytes = std::max<std::size_t>(config.turnWorkBytes, 1);
}

void RoomService::Impl::sweep()
{
    sweepConnections();
    sweepRooms();
    // Hand memory that dropped clients and rooms held back to the system, rather than keep
    // the peak; once nobody is connected whatever is left over goes too.
    if (releasedSinceTrim >= kTrimAfterBytes || (sessions.empty() && releasedSinceTrim > 0))
    {
        releasedSinceTrim = 0;
        ::malloc_trim(0);
    }
}

void RoomService::Impl::scheduleTick()
{
    tick.expires_after(config.tick);
    tick.async_wait([this](const asio::error_code& ec) {
        if (ec) return;
        sweep();
        scheduleTick();
    });
}

RoomServiceStats RoomService::Impl::currentStats()
{
    sweep();
    RoomServiceStats s = stats;
    s.connections = sessions.size();
    s.pendingHellos = pending.size();
    for (const auto& [id, session] : sessions) s.partialFrames += session->frameSince.has_value();
    s.rooms = rooms.size();
    for (const auto& [key, room] : rooms) s.roomBytes += room->bytes;
    s.inactivePlayers = inactivePlayers;
    s.queuedOutputBytes = queuedOutput;
    s.logLines = serviceLog.queued();
    s.logLinesDropped = serviceLog.dropped();
    return s;
}

RoomService::RoomService(RoomServiceConfig config) : mImpl(std::make_unique<Impl>(std::move(config))) {}

RoomService::~RoomService() { stop(); }

bool RoomService::listen(std::string* error) { return mImpl->listen(error); }

bool RoomService::start(std::string* error) { return TarnService::startOnThread(*mImpl, error); }

bool RoomService::run(std::string* error) { return TarnService::runHere(*mImpl, error, mImpl->config.stopOnSignals); }

void RoomService::stop() { TarnService::stopAndJoin(*mImpl); }

std::uint16_t RoomService::port() const { return mImpl->port; }

std::string RoomService::address() const { return mImpl->address(); }

void RoomService::setRoomFaults(const std::string& roomName, UnreliableFaults faults)
{
    std::lock_guard lock(mImpl->faultsMutex);
    mImpl->roomFaults[roomName] = faults;
}

std::optional<RoomServiceStats> RoomService::stats(std::chrono::milliseconds timeout) const
{
    if (!mImpl->running) return mImpl->stopped ? std::nullopt : std::optional(mImpl->currentStats());
    auto promise = std::make_shared<std::promise<RoomServiceStats>>();
    auto future = promise->get_future();
    asio::post(mImpl->io, [impl = mImpl.get(), promise] { promise->set_value(impl->currentStats()); });
    if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return future.get();
}
} // namespace TarnPhoton
