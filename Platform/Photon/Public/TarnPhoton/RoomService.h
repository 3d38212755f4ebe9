#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarnPhoton/Settings.h"

namespace TarnPhoton
{
// Test faults for unreliable events, applied per receiver.
struct UnreliableFaults
{
	// Drops every n-th unreliable event to a receiver (0: none).
	unsigned dropEveryNth = 0;
	// Holds each unreliable event back until the next one to the same receiver and then sends
	// the two swapped. A held event with no successor is never sent.
	bool reorderPairs = false;
};

// Monotonic milliseconds.
using ServiceClock = std::function<std::int64_t()>;

// A clock that moves only when told; safe to advance from any thread.
class ManualClock
{
public:
	ManualClock() : mNow(std::make_shared<std::atomic<std::int64_t>>(0)) {}
	std::int64_t now() const { return mNow->load(); }
	void advance(std::chrono::milliseconds by) { mNow->fetch_add(by.count()); }
	ServiceClock function() const
	{
		auto now = mNow;
		return [now] { return now->load(); };
	}

private:
	std::shared_ptr<std::atomic<std::int64_t>> mNow;
};

struct RoomServiceConfig
{
	std::string bindAddress = kDefaultServiceHost;
	// 0: an ephemeral port.
	std::uint16_t port = 0;
	std::string appId = kDevelopmentAppId;
	std::vector<std::string> regions = {"kr"};
	std::size_t maxClients = 256;
	std::size_t maxRooms = 256;
	int maxPlayersPerRoom = Limits::kMaxPlayersPerRoom;
	// Time-to-live values above this (or negative, "forever") are cut to it.
	int maxTtlMs = 5 * 60 * 1000;
	// Null: the steady clock.
	ServiceClock clock;
	// How often time-to-live deadlines are checked.
	std::chrono::milliseconds tick{5};
	UnreliableFaults unreliableFaults;
	// Stop on SIGINT and SIGTERM (for the blocking run of a program).
	bool stopOnSignals = false;
	// Receives one line per notable happening (connections, drops); null: silent.
	std::function<void(const std::string&)> log;
};

struct RoomServiceStats
{
	std::size_t connections = 0;
	std::size_t rooms = 0;
	// Frames that could not be read as an envelope, or carried a bad request.
	std::size_t malformedFrames = 0;
	// Connections closed by the service for an oversized frame or an overfull queue.
	std::size_t droppedConnections = 0;
};

// The local room service: rooms keyed by application id, version and region, over loopback
// TCP with length-prefixed protobuf envelopes.
class RoomService
{
public:
	explicit RoomService(RoomServiceConfig config = {});
	~RoomService();
	RoomService(const RoomService&) = delete;
	RoomService& operator=(const RoomService&) = delete;

	// Binds and listens; false with a reason when the address cannot be used.
	bool listen(std::string* error = nullptr);
	// listen() if needed, then serves on a thread of its own.
	bool start(std::string* error = nullptr);
	// listen() if needed, then serves on the calling thread until stop() (or a signal).
	bool run(std::string* error = nullptr);
	// Closes every connection and ends the serving thread. Safe to call twice.
	void stop();

	std::uint16_t port() const;
	// "host:port" for ConnectOptions.
	std::string address() const;

	// Faults for rooms of this name (in every application and version); replaces the
	// default of the config for them.
	void setRoomFaults(const std::string& roomName, UnreliableFaults faults);
	// Read on the serving thread; empty when it does not answer within timeout.
	std::optional<RoomServiceStats> stats(std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

	struct Impl;

private:
	std::unique_ptr<Impl> mImpl;
};

// Reads "--port N", "--bind ADDRESS", "--app-id ID", "--regions a,b", "--max-clients N",
// "--max-rooms N". False with a reason on an unknown or bad argument.
bool parseRoomServiceArguments(const std::vector<std::string>& args, RoomServiceConfig& config, std::string& error);

// Blocking entry of a program: listens, writes "room service listening on HOST:PORT" to out,
// serves until SIGINT or SIGTERM. Returns a process exit code.
int runRoomServiceUntilSignalled(RoomServiceConfig config, std::ostream& out);
} // namespace TarnPhoton
