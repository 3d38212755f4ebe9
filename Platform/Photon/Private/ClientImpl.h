// The SDK client's state, which its parts share: the connection and its bounds
// (ClientTransport.cpp), what arrives and the states and room it moves (ClientNotifications.cpp),
// and the operations (Client.cpp); the probe reads and seeds it for tests (ClientProbe.cpp).
// Everything runs inside service() and the operations, on the caller's thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <asio.hpp>

#include "ExitGames/LoadBalancing/Client.h"
#include "Framing.h"
#include "Internal.h"
#include "TarnPhoton/ClientProbe.h"
#include "TarnPhoton/Settings.h"

namespace ExitGames::LoadBalancing
{
namespace detail
{
// Every live client, for the probe; calls are recorded only while a probe is attached.
extern std::mutex gRegistryMutex;
extern std::vector<Client*> gLiveClients;
extern std::size_t gConstructedClients;
extern std::atomic<int> gAttachedProbes;

// Appends a call to a record list while a probe is attached; null otherwise.
template <typename T>
T* note(std::vector<T>& list, T call)
{
    if (gAttachedProbes.load(std::memory_order_relaxed) == 0) return nullptr;
    list.push_back(std::move(call));
    return &list.back();
}
} // namespace detail

struct Client::Impl final : detail::LocalPropertySink
{
    using JString = Common::JString;
    using Hashtable = Common::Hashtable;
    template <typename T>
    using JVector = Common::JVector<T>;

    // Arrived items wait here until service(); reading pauses while this many, or this many
    // bytes of them, wait.
    static constexpr std::size_t kMaxInboundItems = 4096;
    static constexpr std::size_t kMaxInboundBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kReadChunk = 16 * 1024;

    enum class RoomOp
    {
        None,
        Create,
        Join,
        JoinRandom
    };

    struct Item
    {
        enum class Kind
        {
            Envelope,
            ConnectFailed,
            ConnectionLost,
            Closed,
            Malformed,
            Injected
        };
        Kind kind;
        tarnroom::Envelope envelope;
        int code = 0;
        std::string text;
        std::function<void(Listener&)> call;
        // Items of an earlier connection are not delivered.
        std::uint64_t connection = 0;
        std::size_t bytes = 0;
    };

    Impl(Listener& l, const JString& appID, const JString& version, nByte regionMode);
    ~Impl();

    void log(int level, const std::string& line)
    {
        if (level <= debugLevel) Common::Base::log(level, JString("Client: " + line));
    }

    // The connection: opening, reading into the inbound queue, writing, keep-alives.
    bool open(const asio::ip::tcp::endpoint& endpoint);
    void closeSocket();
    void drop(Item::Kind kind, int code, std::string text);
    void push(Item item);
    void onConnected(std::uint64_t gen, const asio::error_code& ec);
    void startRead();
    void onRead(std::uint64_t gen, const asio::error_code& ec, std::size_t n);
    bool send(const tarnroom::Envelope& envelope);
    void startWrite();
    void onWrite(std::uint64_t gen, const asio::error_code& ec);
    std::int64_t now() const;
    void keepAliveIfQuiet();
    void pollNetwork();
    bool inboundFull() const { return inbound.size() >= kMaxInboundItems || inboundBytes >= kMaxInboundBytes; }

    // Connection states: every change goes through enterState, by these names.
    void startConnecting() { enterState(PeerStates::ConnectingToNameserver); }
    void awaitRegionSelection() { enterState(PeerStates::WaitingForRegionSelection); }
    void startAuthenticating() { enterState(PeerStates::Authenticating); }
    // Connected and outside a room: after the connect result, a failed room request, a leave.
    void enterLobby() { enterState(PeerStates::JoinedLobby); }
    void startJoining() { enterState(PeerStates::Joining); }
    void enterRoom() { enterState(PeerStates::Joined); }
    void startLeaving() { enterState(PeerStates::Leaving); }
    void startDisconnecting() { enterState(PeerStates::Disconnecting); }
    void becomeDisconnected() { enterState(PeerStates::Disconnected); }

    // What arrives, delivered inside service(): the states and the room it moves.
    void enterState(int next);
    void leaveRoomState();
    void failConnect(int code, const std::string& text);
    bool decodeProperties(const std::string& bytes, Hashtable& out, const char* what);
    void dispatch(Item& item);
    void dispatchEnvelope(const tarnroom::Envelope& e);
    void onHelloReply(const tarnroom::HelloReply& r);
    void onConnectResult(const tarnroom::ConnectResult& r);
    void onRoomResult(const tarnroom::RoomResult& r);
    void onJoinEvent(const tarnroom::JoinEvent& e);
    void onLeaveEvent(const tarnroom::LeaveEvent& e);
    void onCustomEvent(const tarnroom::CustomEvent& e);
    void onPropertiesChanged(const tarnroom::PropertiesChanged& e);
    void onLeaveResult(const tarnroom::LeaveResult& r);
    bool inRoomForEvents() const { return state == PeerStates::Joined || state == PeerStates::Leaving; }

    // The operations' own steps.
    bool requestRegion(const JString& region);
    bool canStartRoomOperation(const char* what);
    bool encodeLocalProperties(std::string& out);
    bool startRoomOperation(const tarnroom::Envelope& e, RoomOp op);
    bool mergeLocalProperties(MutablePlayer& player, const Hashtable& changes, const Hashtable& expected,
                              const WebFlags& webFlags) override;

    Listener& listener;
    TarnPhoton::ClientRecord record;
    JString appId;
    JString appVersion;
    nByte regionSelectionMode;
    int debugLevel = Common::DebugLevel::WARNINGS;

    // The io_context outlives the socket and timer declared after it.
    asio::io_context io;
    std::unique_ptr<asio::ip::tcp::socket> socket;
    asio::steady_timer connectTimer;
    TarnPhoton::Framing::FrameReader reader{TarnPhoton::Limits::kMaxServiceFrameBytes};
    std::array<char, kReadChunk> readBuffer{};
    std::deque<std::string> outQueue;
    std::size_t outBytes = 0;
    std::uint64_t generation = 0;
    std::uint64_t connection = 0;
    std::function<std::int64_t()> clock;
    std::int64_t keepAlive = 0;
    std::int64_t lastSentAt = 0;
    bool writing = false;
    bool reading = false;
    bool readPaused = false;
    bool closing = false;
    bool tcpConnected = false;

    std::deque<Item> inbound;
    std::size_t inboundBytes = 0;
    bool inService = false;

    // Written only by enterState; the named transitions above are its callers.
    int state = PeerStates::Uninitialized;
    bool connectResultPending = false;
    RoomOp pendingRoomOp = RoomOp::None;
    JVector<JString> regions;
    JString region;
    MutablePlayer localPlayer;
    MutableRoom room;
};
} // namespace ExitGames::LoadBalancing
