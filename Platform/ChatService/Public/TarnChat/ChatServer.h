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
	std::size_t maxClients = 256;
	// Relayed bytes that may wait for one reader; past it that reader is dropped.
	std::size_t maxPendingBytesPerClient = 256 * 1024;
	// A write to one reader that has not finished after this long drops that reader.
	std::chrono::milliseconds writeTimeout{30000};
	// The kernel's send buffer of each connection (0: the system's), so that a reader that stops
	// reading shows in the server's own queue soon rather than after megabytes.
	int socketSendBufferBytes = 64 * 1024;
	// Null: the steady clock.
	ChatClock clock;
	// How often write deadlines are checked.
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
	// Connections closed for a length prefix outside 1..4098.
	std::size_t badFrames = 0;
	// Readers dropped for an overfull queue or a write past its deadline.
	std::size_t droppedReaders = 0;
	// Connections closed at once because maxClients were connected.
	std::size_t refusedConnections = 0;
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

// Reads "--bind ADDRESS". False with a reason on an unknown or bad argument. "--help": true with
// the command's help in *help (false without help).
bool parseChatServerArguments(const std::vector<std::string>& args, ChatServerConfig& config, std::string& error,
	std::string* help = nullptr);

// Blocking entry of a program: listens, writes "chat server listening on HOST:10111" to outFd,
// serves until SIGINT or SIGTERM; the log goes to outFd too and never blocks the server. A reason
// it cannot start goes to standard error. Returns a process exit code.
int runChatServerUntilSignalled(ChatServerConfig config, int outFd);
} // namespace TarnChat
