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

namespace TarnChat
{
// The game's chat port; its clients connect to nothing else.
inline constexpr std::uint16_t kChatPort = 10111;
inline constexpr const char* kDefaultChatHost = "127.0.0.1";

// A frame is a 2-byte little-endian body length, then the body ("BoostChat").
namespace Limits
{
inline constexpr std::size_t kFrameHeaderBytes = 2;
inline constexpr std::size_t kMinBodyBytes = 1;
inline constexpr std::size_t kMaxBodyBytes = 4098;
} // namespace Limits

// Monotonic milliseconds.
using ChatClock = std::function<std::int64_t()>;

struct ChatServerConfig
{
    std::string bindAddress = kDefaultChatHost;
    // Connections in all, and from one address. A newcomer past either still gets in: the
    // connection of its own address (past the total: of the address holding the most) that has
    // sent no whole frame for the longest is closed to make room, so idle connections and half
    // frames cannot keep anyone out. The total is cut to what the descriptor limit allows.
    std::size_t maxClients = 4096;
    std::size_t maxClientsPerAddress = 64;
    // Back-pressure instead of dropping readers. Relayed bytes the slowest reader has yet to
    // take: past the high mark no connection is read until they are below the low mark.
    std::size_t readerHighMarkBytes = 1024 * 1024;
    std::size_t readerLowMarkBytes = 512 * 1024;
    // One sender's relayed bytes some reader has yet to take: past the high mark that sender is
    // not read until they are below the low mark, so one fast sender is held before the others.
    std::size_t senderHighMarkBytes = 256 * 1024;
    std::size_t senderLowMarkBytes = 128 * 1024;
    // A reader with bytes waiting whose socket takes none of them for this long is dropped.
    std::chrono::milliseconds drainDeadline{5000};
    // A frame, once begun, must arrive whole within this (time held by back-pressure not counted).
    std::chrono::milliseconds frameDeadline{5000};
    // The kernel's send buffer of each connection (0: the system's), so that a reader that stops
    // reading shows in the server's own accounting soon rather than after megabytes.
    int socketSendBufferBytes = 64 * 1024;
    // Null: the steady clock.
    ChatClock clock;
    // How often deadlines are checked.
    std::chrono::milliseconds tick{20};
    // Stop on SIGINT and SIGTERM (for the blocking run of a program).
    bool stopOnSignals = false;
    // Receives one line per connection that opens or ends, on a log thread of its own (the
    // server thread only queues the line; past logMaxLines waiting, lines are dropped and
    // counted). Null (and no logFd): silent.
    std::function<void(const std::string&)> log;
    // Instead of log: lines go to this descriptor, written only when it can take them.
    int logFd = -1;
    std::size_t logMaxLines = 1024;
};

struct ChatServerStats
{
    std::size_t connections = 0;
    std::uint64_t relayedFrames = 0;
    // Gathered writes to readers, each carrying everything that waited for its reader.
    std::uint64_t writes = 0;
    // Connections closed for a length prefix outside 1..4098.
    std::size_t badFrames = 0;
    // Readers dropped for draining nothing for drainDeadline.
    std::size_t droppedReaders = 0;
    // Connections closed for a frame not whole within frameDeadline.
    std::size_t lateFrames = 0;
    // Connections closed to make room for a newcomer.
    std::size_t evictedConnections = 0;
    // Relayed bytes kept for the slowest reader, now and at most so far.
    std::size_t heldBytes = 0;
    std::size_t peakHeldBytes = 0;
    // Whether no connection is read now, and the connections not read for back-pressure.
    bool readingPaused = false;
    std::size_t heldSenders = 0;
    // The connection cap in force (maxClients, cut to the descriptor limit).
    std::size_t maxClients = 0;
    // The clock's time at the last check of the deadlines.
    std::int64_t checkedDeadlinesAt = -1;
};

// The local chat server: relays every well-formed frame it receives, unchanged, to every
// connection, the sender included, in the order it received them. It does not look into bodies.
class ChatServer
{
public:
    explicit ChatServer(ChatServerConfig config = {});
    ~ChatServer();
    ChatServer(const ChatServer&) = delete;
    ChatServer& operator=(const ChatServer&) = delete;

    // Binds bindAddress:10111 and listens; false with a reason when the address cannot be used.
    bool listen(std::string* error = nullptr);
    // listen() if needed, then serves on a thread of its own.
    bool start(std::string* error = nullptr);
    // listen() if needed, then serves on the calling thread until stop() (or a signal).
    bool run(std::string* error = nullptr);
    // Closes every connection and ends the serving thread. Safe to call twice.
    void stop();

    // "host:10111".
    std::string address() const;
    // Read on the serving thread; empty when it does not answer within timeout.
    std::optional<ChatServerStats> stats(std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

    struct Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

// Reads "--bind ADDRESS", "--max-clients N", "--max-clients-per-address N",
// "--drain-deadline-ms N", "--frame-deadline-ms N". False with a reason on an unknown or bad
// argument. "--help": true with the command's help in *help (false without help).
bool parseChatServerArguments(const std::vector<std::string>& args, ChatServerConfig& config, std::string& error,
                              std::string* help = nullptr);

// Blocking entry of a program: listens, writes "chat server listening on HOST:10111" to outFd,
// serves until SIGINT or SIGTERM; the log goes to outFd too and never blocks the server. A reason
// it cannot start goes to standard error. Returns a process exit code.
int runChatServerUntilSignalled(ChatServerConfig config, int outFd);
} // namespace TarnChat
