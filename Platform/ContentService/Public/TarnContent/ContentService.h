#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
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
	// Connections served at once; further ones wait for a worker.
	std::size_t workers = 4;
	// Deadline of every read and write on a connection.
	std::chrono::seconds ioTimeout{5};
	// Larger files are not served: the game reads sizes as 32-bit signed numbers.
	std::uint64_t maxFileBytes = 0x7FFFFFFF;
	// Receives one line per request and per notable happening, on a thread of its own; lines
	// beyond maxQueuedLogLines waiting for it are dropped, so serving never waits for the log.
	std::function<void(const std::string&)> log;
	std::size_t maxQueuedLogLines = 1024;
};

struct ContentServiceStats
{
	std::size_t versionRequests = 0;
	std::size_t filesServed = 0;
	// Paths that name nothing servable: missing, outside the directory, not a regular file.
	std::size_t refused = 0;
	std::size_t droppedLogLines = 0;
};

class ContentService
{
public:
	explicit ContentService(ContentServiceConfig config);
	~ContentService();
	ContentService(const ContentService&) = delete;
	ContentService& operator=(const ContentService&) = delete;

	// Binds and listens; false with a reason when the directory or the address cannot be used.
	bool listen(std::string* error = nullptr);
	// listen() if needed, then serves on a thread of its own.
	bool start(std::string* error = nullptr);
	// Ends serving and the threads. Safe to call twice.
	void stop();

	std::uint16_t port() const;
	// "http://HOST:PORT/"
	std::string baseUrl() const;
	ContentServiceStats stats() const;

	struct Impl;

private:
	std::unique_ptr<Impl> mImpl;
};

// Reads "--dir DIR" (required) and "--bind ADDRESS". False with a reason otherwise.
bool parseContentServiceArguments(const std::vector<std::string>& args, ContentServiceConfig& config, std::string& error);

// Blocking entry of a program: listens, logs to out ("content service: listening on URL, files
// from DIR", then a line per request), serves until SIGINT or SIGTERM. Returns an exit code.
int runContentServiceUntilSignalled(ContentServiceConfig config, std::ostream& out);
} // namespace TarnContent
