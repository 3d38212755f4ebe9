#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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
    // Connections past their hello (players).
    std::size_t maxClients = 256;
    // Connections still owing their hello; they do not count against maxClients. When this
    // many wait, the oldest of them is refused to make room for the newcomer.
    std::size_t maxPendingHellos = 32;
    // A connection must send its hello within this, and every frame, once begun, must arrive
    // whole within frameDeadline; a refusal not taken by then is cut off too.
    std::chrono::milliseconds helloDeadline{5000};
    std::chrono::milliseconds frameDeadline{5000};
    std::size_t maxRooms = 256;
    // Limits of one address (a reconnect does not reset them). Connections of every phase
    // count, and so do the players it left inactive in rooms until their time-to-live ends;
    // past the cap a newcomer is refused at once. Connections owing their hello: when this many
    // of an address wait, its oldest is refused. Rooms: those created from the address that
    // still exist.
    std::size_t maxConnectionsPerAddress = 64;
    std::size_t maxPendingHellosPerAddress = 8;
    std::size_t maxRoomsPerAddress = 8;
    // A connection past its hello that sends no frame for this long is closed; the SDK client
    // sends a keep-alive well within it (keepAliveInterval).
    std::chrono::milliseconds silenceDeadline{Limits::kDefaultSilenceDeadlineMs};
    // What a room holds, counted in encoded bytes: its properties and every player's name and
    // properties (inactive players too) with a fixed overhead each. A join, a property change
    // or a creation that would pass it is refused. It bounds the room result a join returns.
    std::size_t maxRoomBytes = 128 * 1024;
    // Events and property changes one player may send: a second's worth may come at once,
    // the excess is refused with OPERATION_DENIED. A join-random's comparisons (see
    // maxMatchWorkBytes) are paid from the same bytes.
    std::size_t eventsPerSecond = 100;
    std::size_t eventBytesPerSecond = 256 * 1024;
    // Work one connection may do in a turn before the others get theirs, in units of a byte
    // read or compared; a request costing more makes its connection sit out turns to match.
    std::size_t turnWorkBytes = 64 * 1024;
    // Work one join-random may spend comparing its filter with rooms (filter bytes per room
    // compared); the search ends there, as if no further room matched.
    std::size_t maxMatchWorkBytes = 64 * 1024;
    int maxPlayersPerRoom = Limits::kMaxPlayersPerRoom;
    // Bytes an event's content may hold decoded (the codec's count); content past it is refused
    // while it is read.
    std::size_t maxEventContentCost = Limits::kMaxEventContentCost;
    // Time-to-live values above this are cut to it; negative ones mean the default, 0.
    int maxTtlMs = 5 * 60 * 1000;
    // Memory budget for output waiting to be written: per client, and for all clients
    // together. A client over its share is dropped; when the total would pass the budget, the
    // client holding the most is dropped.
    std::size_t maxQueuedBytesPerClient = Limits::kMaxServicePendingBytesPerClient;
    std::size_t outputBudgetBytes = Limits::kServiceOutputBudgetBytes;
    // Null: the steady clock.
    ServiceClock clock;
    // How often time-to-live deadlines are checked.
    std::chrono::milliseconds tick{5};
    UnreliableFaults unreliableFaults;
    // Stop on SIGINT and SIGTERM (for the blocking run of a program).
    bool stopOnSignals = false;
    // Receives one line per notable happening (one per connection at most, rooms, drops), on
    // a log thread of its own: the service thread only queues the line, and drops and counts
    // it when logMaxLines are waiting. Null (and no logFd): silent.
    std::function<void(const std::string&)> log;
    // Instead of log: lines go to this descriptor, written only when it can take them, so a
    // reader that stops reading costs lines, never the service.
    int logFd = -1;
    std::size_t logMaxLines = 1024;
};

struct RoomServiceStats
{
    // Open connections, of them still owing their hello.
    std::size_t connections = 0;
    std::size_t pendingHellos = 0;
    // Connections in the middle of a frame (each has frameDeadline to finish it).
    std::size_t partialFrames = 0;
    std::size_t rooms = 0;
    // Frames that could not be read as an envelope, or carried a bad request.
    std::size_t malformedFrames = 0;
    // Connections closed by the service: bad frames, deadlines, output over the budget.
    std::size_t droppedConnections = 0;
    // Encoded bytes that rooms hold (properties, players), all rooms together.
    std::size_t roomBytes = 0;
    // Inactive players waiting out their time-to-live.
    std::size_t inactivePlayers = 0;
    // Events and property changes refused for their sender's rate.
    std::size_t refusedForRate = 0;
    // Output waiting to be written, now and at most so far.
    std::size_t queuedOutputBytes = 0;
    std::size_t peakQueuedOutputBytes = 0;
    // Log lines queued for the sink, and those dropped because the sink was not keeping up.
    std::size_t logLines = 0;
    std::size_t logLinesDropped = 0;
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
// "--max-rooms N", "--hello-deadline-ms N". False with a reason on an unknown or bad argument.
// "--help": true with the command's help in *help (false without help).
bool parseRoomServiceArguments(const std::vector<std::string>& args, RoomServiceConfig& config, std::string& error,
                               std::string* help = nullptr);

// Blocking entry of a program: ignores SIGPIPE, listens, writes "room service listening on
// HOST:PORT" and then the log lines to outFd, serves until SIGINT or SIGTERM. A reason it cannot
// start goes to standard error. Returns a process exit code.
int runRoomServiceUntilSignalled(RoomServiceConfig config, int outFd);
} // namespace TarnPhoton
