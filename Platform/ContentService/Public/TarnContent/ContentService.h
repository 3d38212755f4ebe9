#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TarnContent
{
// The version service answers on this port of its host, whatever the host is.
inline constexpr std::uint16_t kVersionServicePort = 10001;
inline constexpr const char* kDefaultServiceHost = "127.0.0.1";

struct ContentServiceConfig
{
    // Every regular file below it is served at its path relative to it; nothing else is.
    std::string directory;
    std::string bindAddress = kDefaultServiceHost;
    // 0: an ephemeral port.
    std::uint16_t port = kVersionServicePort;
    // The version record that GET /v1/rwn answers: {"cdn": cdn, "url": url}. An empty url is
    // the service's own address, "http://HOST:PORT/".
    int cdn = 1;
    std::string url;
    // Connections open at once, and from one address. Past an address's cap a newcomer from it is
    // closed at once; past the total, newcomers wait unaccepted until a connection ends.
    std::size_t maxConnections = 1000;
    std::size_t maxConnectionsPerAddress = 64;
    // A connection's request line and headers must have arrived within this of its opening.
    std::chrono::milliseconds headerDeadline{5000};
    // While an answer is being sent, the peer must take at least minBytesPerSecond in every
    // rateWindow (what it has taken is what TCP saw acknowledged); a slower one is cut off.
    std::size_t minBytesPerSecond = 16 * 1024;
    std::chrono::milliseconds rateWindow{5000};
    // How often the two rules above are checked, and the clock they read (monotonic
    // milliseconds; null: the steady clock).
    std::chrono::milliseconds checkInterval{100};
    std::function<std::int64_t()> clock;
    // A connection on which nothing at all happens for this long is closed (whole seconds).
    std::chrono::seconds idleTimeout{10};
    // Threads that serve connections, each with its own event loop.
    std::size_t threads = 4;
    // Larger files are not served: the game reads sizes as 32-bit signed numbers.
    std::uint64_t maxFileBytes = 0x7FFFFFFF;
    // Receives one line per request and per notable happening, on a thread of its own; lines
    // beyond maxQueuedLogLines waiting for it are dropped, so serving never waits for the log.
    std::function<void(const std::string&)> log;
    // Instead of log: lines go to this descriptor ("content service: ..."), written only when it
    // can take them.
    int logFd = -1;
    std::size_t maxQueuedLogLines = 1024;
};

struct ContentServiceStats
{
    std::size_t versionRequests = 0;
    std::size_t filesServed = 0;
    // Paths that name nothing servable: missing, outside the directory, not a regular file.
    std::size_t refused = 0;
    std::size_t droppedLogLines = 0;
    // Connections open now, and those cut off for a late request or a slow transfer.
    std::size_t connections = 0;
    std::size_t cutConnections = 0;
    // Rounds of the deadline and rate checks so far.
    std::size_t checks = 0;
};

class ContentService
{
public:
    explicit ContentService(ContentServiceConfig config);
    ~ContentService();
    ContentService(const ContentService&) = delete;
    ContentService& operator=(const ContentService&) = delete;

    // Binds and listens (the socket is not inherited by programs the process starts); false with
    // a reason when the directory or the address cannot be used.
    bool listen(std::string* error = nullptr);
    // listen() if needed, then serves on a thread of its own.
    bool start(std::string* error = nullptr);
    // Ends serving, every connection and the threads, whatever the peers do. Safe to call twice.
    void stop();

    std::uint16_t port() const;
    // "http://HOST:PORT/"
    std::string baseUrl() const;
    ContentServiceStats stats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

// Reads "--dir DIR" (required), "--bind ADDRESS" and the limits' options. False with a reason
// otherwise. "--help": true with the command's help in *help (false without help).
bool parseContentServiceArguments(const std::vector<std::string>& args, ContentServiceConfig& config,
                                  std::string& error, std::string* help = nullptr);

// Blocking entry of a program: listens, logs to outFd ("content service: listening on URL, files
// from DIR", then a line per request), serves until SIGINT or SIGTERM. A reason it cannot start
// goes to standard error. Returns an exit code.
int runContentServiceUntilSignalled(ContentServiceConfig config, int outFd);
} // namespace TarnContent
