// The room service's state, which its parts share: the connections (Connections.cpp), the room
// rules (RoomRules.cpp) and the service's own start, stop, sweeps and stats (RoomService.cpp).
// Everything runs on the service's loop thread; other threads touch only roomFaults (under
// faultsMutex) and the running and stopped flags.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "ExitGames/Common/Object.h"
#include "Framing.h"
#include "TarnRoom/RoomService.h"
#include "TarnService/ServiceLog.h"
#include "Utf8.h"

namespace TarnPhoton
{
struct RoomService::Impl
{
    using tcp = asio::ip::tcp;
    using Hashtable = ExitGames::Common::Hashtable;
    using FrameReader = Framing::FrameReader;

    static constexpr std::size_t kReadChunk = 16 * 1024;
    static constexpr char kKeySeparator = '\x1f';

    static bool nameFits(const std::string& name) { return name.size() <= Limits::kMaxNameBytes && isUtf8(name); }

    struct Session
    {
        enum class Phase
        {
            AwaitHello,
            AwaitRegion,
            Lobby,
            InRoom,
            // A refusal is on its way out; nothing more is read.
            Closing
        };

        Session(tcp::socket s, std::uint64_t sessionId, std::string from, std::int64_t now)
            : socket(std::move(s)), id(sessionId), address(std::move(from)), acceptedAt(now), heardAt(now),
              rateSince(now)
        {
        }

        tcp::socket socket;
        std::uint64_t id;
        // The peer's address, without the port: the key of its limits.
        std::string address;
        FrameReader reader{Limits::kMaxClientFrameBytes};
        std::array<char, kReadChunk> buffer{};
        // Frames waiting for the socket, and those being written: whatever waits when a write
        // ends leaves in the next one, so a busy client costs one write per batch.
        std::string out, outWriting;
        std::size_t outBytes = 0;
        bool writing = false;
        bool flushQueued = false;
        bool closed = false;
        // Dropped for its output: nothing more is queued, the close follows.
        bool overflowed = false;
        Phase phase = Phase::AwaitHello;
        std::int64_t acceptedAt = 0;
        // When the last whole frame arrived.
        std::int64_t heardAt = 0;
        // Turns to sit out for work done beyond its share; work of the frame being handled.
        std::size_t turnsOwed = 0;
        std::size_t work = 0;
        // What the player may still send now, in thousandths of an event and of a byte, and
        // when that was last topped up.
        std::int64_t eventCredit = -1, byteCredit = -1;
        std::int64_t rateSince = 0;
        // When the frame now arriving began; empty between frames.
        std::optional<std::int64_t> frameSince;
        std::int64_t closingSince = 0;
        std::string closeReason;
        std::string appId, appVersion, appKey, user;
        std::string roomKey;
        int actor = 0;
    };

    using SessionPtr = std::shared_ptr<Session>;
    using Phase = Session::Phase;

    struct Actor
    {
        int number = 0;
        std::string name;
        // Kept encoded only: decoded for a change, which is rare beside the joins that send them.
        std::string encodedProperties;
        // Where its connection came from: an inactive player counts against that address.
        std::string address;
        SessionPtr session;
        bool inactive = false;
        std::int64_t removeAt = 0;
        unsigned unreliableCount = 0;
        std::optional<tarnroom::Envelope> held;
    };

    struct Room
    {
        std::string key, appKey, name;
        std::uint64_t order = 0;
        std::string creatorAddress;
        // Encoded bytes held: room properties and every player (see playerBytes).
        std::size_t bytes = 0;
        bool visible = true, open = true, suppressEvents = false, publishUserId = false;
        int maxPlayers = 0, playerTtl = 0, emptyTtl = 0;
        Hashtable customProperties;
        std::string encodedCustomProperties;
        std::map<int, Actor> actors;
        int nextActor = 1;
        std::optional<std::int64_t> emptySince;
    };

    // What one address holds against its limits.
    struct AddressUse
    {
        std::size_t connections = 0, pendingHellos = 0, rooms = 0, inactivePlayers = 0;
        bool unused() const { return connections == 0 && pendingHellos == 0 && rooms == 0 && inactivePlayers == 0; }
    };

    explicit Impl(RoomServiceConfig c);

    void log(const std::string& line) { serviceLog.line(line); }
    AddressUse& use(const std::string& address) { return addresses[address]; }
    std::int64_t now() { return config.clock(); }

    // The connections: accept, phases, deadlines, reading and framing, the output budget, the
    // hello and the region, and the requests each phase takes.
    void release(const std::string& address, std::size_t AddressUse::*what);
    bool listen(std::string* error);
    void shutdown();
    void enterPhase(const SessionPtr& s, Phase phase);
    void accept();
    static std::string encodedRefusal(int code, const std::string& text);
    static void refuseAtAccept(tcp::socket& socket, const std::string& refusal);
    void onAccept(tcp::socket socket);
    void read(const SessionPtr& s);
    void resumeServing(const SessionPtr& s);
    void serveFrames(const SessionPtr& s);
    void dropForInput(const SessionPtr& s, const std::string& why);
    void closeAfterOutput(const SessionPtr& s, const std::string& why);
    void send(const SessionPtr& s, const tarnroom::Envelope& envelope);
    void sendFrame(const SessionPtr& s, const std::string& frame);
    void queueFlush(const SessionPtr& s);
    void flush();
    void overflow(const SessionPtr& s, const std::string& why);
    void releaseOutput(Session& s);
    void write(const SessionPtr& s);
    void refuse(const SessionPtr& s, int code, const std::string& text);
    void refuseConnect(const SessionPtr& s, int code, const std::string& text);
    void closeSession(const SessionPtr& s, const std::string& why);
    void serverError(const SessionPtr& s, int code, const std::string& text);
    void badRequest(const SessionPtr& s, const std::string& text);
    void handle(const SessionPtr& s, const tarnroom::Envelope& e);
    void onHello(const SessionPtr& s, const tarnroom::Hello& h);
    void onSelectRegion(const SessionPtr& s, const tarnroom::SelectRegion& r);
    void sweepConnections();
    bool silent(const Session& s, std::int64_t t) const;

    // The room rules: rooms, players, properties, joins, events, rates and time-to-live sweeps.
    // Negative means the default (0); above the maximum means the maximum.
    int clampTtl(int ttl) const { return ttl < 0 ? 0 : std::min(ttl, config.maxTtlMs); }
    bool fits(const Room& room, std::size_t more) const { return room.bytes + more <= config.maxRoomBytes; }
    void leaveRoomOnClose(const SessionPtr& s);
    static tarnroom::RoomOperation operationOf(const tarnroom::Envelope& e);
    void roomError(const SessionPtr& s, const tarnroom::Envelope& request, int code, const std::string& text);
    void roomError(const SessionPtr& s, tarnroom::RoomOperation op, int code, const std::string& text);
    static bool readTable(const std::string& bytes, std::size_t maxBytes, std::size_t maxEntries, Hashtable& out);
    bool readPlayerProperties(const SessionPtr& s, tarnroom::RoomOperation op, const std::string& bytes,
                              Hashtable& out);
    void onCreateRoom(const SessionPtr& s, const tarnroom::CreateRoom& c);
    void onJoinRoom(const SessionPtr& s, const tarnroom::JoinRoom& j);
    static std::size_t playerBytes(const std::string& name, const std::string& encodedProperties);
    static bool matchesFilter(const Room& room, const Hashtable& filter);
    void onJoinRandomRoom(const SessionPtr& s, const tarnroom::JoinRandomRoom& j);
    bool isFull(const Room& room) const;
    static void fillActor(tarnroom::Actor& out, const Actor& a);
    void join(const SessionPtr& s, Room& room, tarnroom::RoomOperation op, const std::string& encoded);
    void broadcastLeave(Room& room, int number, bool inactive);
    void actorGone(Room& room, int number, bool canComeBack);
    void onLeaveRoom(const SessionPtr& s, const tarnroom::LeaveRoom& l);
    void onSetProperties(const SessionPtr& s, const tarnroom::SetPlayerProperties& p);
    bool withinRate(const SessionPtr& s, std::size_t bytes);
    void refusedForRate(Session& s);
    bool takeAllowance(Session& s, std::size_t bytes, bool message = true);
    void refillAllowance(Session& s);
    UnreliableFaults faultsFor(const std::string& roomName);
    void onRaiseEvent(const SessionPtr& s, const tarnroom::RaiseEvent& r);
    Room* findRoomByKey(const std::string& key);
    Room* findRoom(const std::string& appKey, const std::string& name);
    void sweepRooms();
    void removeRoom(std::string key);

    // The service's own: its sweeps on the tick, and its stats.
    void sweep();
    void scheduleTick();
    RoomServiceStats currentStats();
    std::string address() const { return config.bindAddress + ":" + std::to_string(port); }

    RoomServiceConfig config;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer tick;
    asio::steady_timer acceptRetry;
    asio::signal_set signals;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stopped{false};
    std::uint16_t port = 0;
    TarnService::ServiceLog serviceLog;

    std::map<std::uint64_t, SessionPtr> sessions;
    // Connections still owing their hello, oldest first.
    std::set<std::uint64_t> pending;
    std::size_t players = 0;
    std::size_t queuedOutput = 0;
    std::size_t releasedSinceTrim = 0;
    std::string refusalAtAccept, refusalForAddress;
    std::map<std::string, AddressUse> addresses;
    // Players of every room waiting out their time-to-live.
    std::size_t inactivePlayers = 0;
    std::vector<SessionPtr> toFlush, flushing;
    std::vector<Actor*> eventReceivers;
    std::map<std::string, std::unique_ptr<Room>> rooms;
    std::uint64_t nextSessionId = 0;
    std::uint64_t roomOrder = 0;
    std::uint64_t generatedNames = 0;
    RoomServiceStats stats;

    std::mutex faultsMutex;
    std::map<std::string, UnreliableFaults> roomFaults;
};
} // namespace TarnPhoton
