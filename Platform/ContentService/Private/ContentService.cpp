/*
 * Serves the regular files below one directory over HTTP, plus a small JSON version record at
 * /v1/rwn. listen() fixes the root, sets up the routes and binds; start() calls it and then runs
 * the accept loop on a thread of its own; stop() ends that loop and joins the thread. Request
 * handlers run on the library's worker threads and share Impl, so their counters are atomic, while
 * root and versionUrl are set before the loop starts.
 */
#include "TarnContent/ContentService.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace TarnContent
{
namespace
{
// Lines wait here for the log's own thread; a full queue drops them.
class LogQueue
{
public:
	LogQueue(std::function<void(const std::string&)> sink, std::size_t capacity)
		: mSink(std::move(sink)), mCapacity(capacity)
	{
		if(mSink)
			mThread = std::thread([this] { drain(); });
	}
	// Lines still queued are written first: drain() returns only once the queue is empty, so
	// destruction waits for the sink to take them.
	~LogQueue()
	{
		{
			// Set under the mutex, or drain() could test the flag, miss the notification and then
			// sleep for good.
			std::lock_guard lock(mMutex);
			mStopping = true;
		}
		mChanged.notify_all();
		if(mThread.joinable())
			mThread.join();
	}
	void write(std::string line)
	{
		if(!mSink)
			return;
		{
			std::lock_guard lock(mMutex);
			// The line being handed to the sink has already left the queue and does not count
			// towards the capacity.
			if(mLines.size() >= mCapacity)
			{
				++mDropped;
				return;
			}
			mLines.push_back(std::move(line));
		}
		mChanged.notify_one();
	}
	std::size_t dropped() const
	{
		std::lock_guard lock(mMutex);
		return mDropped;
	}

private:
	void drain()
	{
		std::unique_lock lock(mMutex);
		while(true)
		{
			mChanged.wait(lock, [this] { return mStopping || !mLines.empty(); });
			// The wait ended with nothing queued, so mStopping must be set.
			if(mLines.empty())
				return;
			std::string line = std::move(mLines.front());
			mLines.pop_front();
			// The sink runs without the lock, so a slow one does not block write() on a request
			// thread.
			lock.unlock();
			mSink(line);
			lock.lock();
		}
	}

	std::function<void(const std::string&)> mSink;
	std::size_t mCapacity;
	mutable std::mutex mMutex;
	std::condition_variable mChanged;
	std::deque<std::string> mLines;
	std::size_t mDropped = 0;
	bool mStopping = false;
	std::thread mThread;
};

// Compares whole components, so /srv/data2 is not under /srv/data, as a string prefix test would
// have it. Both paths must be canonical; the root counts as under itself.
bool isUnder(const fs::path& path, const fs::path& root)
{
	auto r = root.begin(), p = path.begin();
	for(; r != root.end(); ++r, ++p)
		if(p == path.end() || *p != *r)
			return false;
	return true;
}

// A request path as the log shows it: control bytes replaced, long ones cut.
std::string printable(const std::string& path)
{
	std::string out = path.substr(0, 200);
	// Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 names
	// would turn into question marks.
	for(char& c : out)
		if(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
			c = '?';
	return path.size() > out.size() ? out + "..." : out;
}

const char* contentType(const fs::path& path)
{
	return path.extension() == ".json" ? "application/json" : "application/octet-stream";
}
} // namespace

struct ContentService::Impl
{
	explicit Impl(ContentServiceConfig c) : config(std::move(c)), log(config.log, config.maxQueuedLogLines) {}

	// The regular file that a request path names below the root, if any: each component a
	// plain name (no "", ".", ".."), no backslash or NUL, and after symbolic links are
	// followed still below the root.
	bool resolve(const std::string& requestPath, fs::path& out, std::uint64_t& size) const
	{
		if(requestPath.size() < 2 || requestPath[0] != '/')
			return false;
		const std::string relative = requestPath.substr(1);
		// The explicit length 2 keeps the NUL in the search set; a plain literal would end before
		// it.
		if(relative.find_first_of(std::string("\\\0", 2)) != std::string::npos)
			return false;
		std::size_t start = 0;
		// The <= lets a trailing slash yield an empty last part: for "a/" the second round starts
		// at 2, the size, and is refused. For "a/b" start goes 0, 2, 4 and the loop ends.
		while(start <= relative.size())
		{
			const std::size_t end = std::min(relative.find('/', start), relative.size());
			const std::string part = relative.substr(start, end - start);
			if(part.empty() || part == "." || part == "..")
				return false;
			start = end + 1;
		}
		std::error_code ec;
		const fs::path canonical = fs::canonical(root / relative, ec);
		if(ec || !isUnder(canonical, root) || !fs::is_regular_file(canonical, ec) || ec)
			return false;
		size = fs::file_size(canonical, ec);
		if(ec || size > config.maxFileBytes)
			return false;
		out = canonical;
		return true;
	}

	void serveVersion(httplib::Response& res)
	{
		++versionRequests;
		const nlohmann::json record = {{"cdn", config.cdn}, {"url", versionUrl}};
		// Bytes in the url that are not valid UTF-8 are replaced; the default handler would throw.
		res.set_content(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
		log.write("GET /v1/rwn -> cdn " + std::to_string(config.cdn) + ", url " + versionUrl);
	}

	void serveFile(const httplib::Request& req, httplib::Response& res)
	{
		fs::path path;
		std::uint64_t size = 0;
		int fd = -1;
		// O_NONBLOCK keeps the open from waiting if the name has become a FIFO since resolve()
		// looked at it.
		if(resolve(req.path, path, size))
			fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
		// A rejected path and a failed open get the same 404.
		if(fd < 0)
		{
			++refused;
			res.status = 404;
			res.set_content("not found\n", "text/plain");
			log.write("GET " + printable(req.path) + " -> 404");
			return;
		}
		++filesServed;
		// Read as it is sent, never held whole; the length is the one found when it was opened.
		res.set_content_provider(
			static_cast<std::size_t>(size), contentType(path),
			[fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
				// The library calls again with a later offset until the length is sent: with full
				// reads, 150000 bytes go out as 65536, 65536 and 18928. The descriptor stays open
				// across these calls and is closed by the release callback.
				char buffer[64 * 1024];
				const ssize_t n = ::pread(fd, buffer, std::min(length, sizeof(buffer)), static_cast<off_t>(offset));
				if(n <= 0)
					return false; // the file shrank: the reply is cut short
				return sink.write(buffer, static_cast<std::size_t>(n));
			},
			[fd](bool) { ::close(fd); });
		log.write("GET " + printable(req.path) + " -> 200, " + std::to_string(size) + " bytes");
	}

	// Must stay declared before log, whose initialiser reads the sink and the limit from it.
	ContentServiceConfig config;
	LogQueue log;
	fs::path root;
	std::string versionUrl;
	httplib::Server server;
	bool listening = false;
	int boundPort = 0;
	std::thread thread;
	std::atomic<bool> serving{false};
	std::atomic<std::size_t> versionRequests{0}, filesServed{0}, refused{0};
};

ContentService::ContentService(ContentServiceConfig config) : mImpl(std::make_unique<Impl>(std::move(config))) {}

// The serving thread holds a reference to Impl, so it has to be joined before Impl goes away.
ContentService::~ContentService() { stop(); }

bool ContentService::listen(std::string* error)
{
	Impl& impl = *mImpl;
	if(impl.listening)
		return true;
	auto fail = [&](const std::string& why) {
		if(error)
			*error = why;
		return false;
	};
	std::error_code ec;
	// Canonical because isUnder() compares it with canonical file paths. An empty setting means
	// the current directory.
	impl.root = fs::canonical(impl.config.directory.empty() ? fs::path(".") : fs::path(impl.config.directory), ec);
	if(ec || !fs::is_directory(impl.root, ec))
		return fail("no directory to serve: " + impl.config.directory);
	// A client that goes away mid-reply must not end the process: the library writes with
	// plain send().
	std::signal(SIGPIPE, SIG_IGN);

	httplib::Server& server = impl.server;
	const std::size_t workers = std::max<std::size_t>(impl.config.workers, 1);
	// The library takes ownership of the returned pool.
	server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
	const auto timeout = static_cast<time_t>(impl.config.ioTimeout.count());
	server.set_read_timeout(timeout, 0);
	server.set_write_timeout(timeout, 0);
	// One request per connection: no idle connection holds a worker, or stop(), for long.
	server.set_keep_alive_max_count(1);
	server.set_payload_max_length(64 * 1024);
	// The library's default also sets SO_REUSEPORT, which would let a second service share the
	// address and take some of its requests; a taken address must be refused instead.
	server.set_socket_options([](socket_t sock) {
		int yes = 1;
		::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
	});
	// Routes are tried in the order they were added, so this one must precede the catch-all below.
	server.Get("/v1/rwn", [&impl](const httplib::Request&, httplib::Response& res) { impl.serveVersion(res); });
	server.Get(R"(/.*)", [&impl](const httplib::Request& req, httplib::Response& res) { impl.serveFile(req, res); });

	if(impl.config.port == 0)
		impl.boundPort = server.bind_to_any_port(impl.config.bindAddress);
	else if(server.bind_to_port(impl.config.bindAddress, impl.config.port))
		impl.boundPort = impl.config.port;
	if(impl.boundPort <= 0)
		return fail("cannot listen on " + impl.config.bindAddress + ":" + std::to_string(impl.config.port));
	impl.listening = true;
	impl.versionUrl = impl.config.url.empty() ? baseUrl() : impl.config.url;
	impl.log.write("listening on " + baseUrl() + ", files from " + impl.root.string());
	return true;
}

bool ContentService::start(std::string* error)
{
	if(!listen(error))
		return false;
	Impl& impl = *mImpl;
	if(!impl.thread.joinable())
	{
		// Set before the thread exists, so the wait below cannot end on a stale false. The thread
		// clears it when the loop returns, so a loop that fails at once does not leave start()
		// spinning.
		impl.serving = true;
		impl.thread = std::thread([&impl] {
			impl.server.listen_after_bind();
			impl.serving = false;
		});
		// stop() only reaches a server that has started its loop; this takes microseconds.
		while(impl.serving && !impl.server.is_running())
			std::this_thread::yield();
	}
	return true;
}

void ContentService::stop()
{
	if(!mImpl->listening)
		return;
	mImpl->server.stop();
	if(mImpl->thread.joinable())
		mImpl->thread.join();
	mImpl->listening = false;
}

std::uint16_t ContentService::port() const { return static_cast<std::uint16_t>(mImpl->boundPort); }

std::string ContentService::baseUrl() const
{
	return "http://" + mImpl->config.bindAddress + ":" + std::to_string(mImpl->boundPort) + "/";
}

ContentServiceStats ContentService::stats() const
{
	// Each counter is loaded separately, so figures taken while serving need not belong to one
	// instant.
	return {mImpl->versionRequests.load(), mImpl->filesServed.load(), mImpl->refused.load(), mImpl->log.dropped()};
}

// Expects the arguments without the program name. A repeated flag overrides the earlier value, and
// config may already be partly changed when this returns false.
bool parseContentServiceArguments(const std::vector<std::string>& args, ContentServiceConfig& config, std::string& error)
{
	bool haveDirectory = false;
	for(std::size_t i = 0; i < args.size(); ++i)
	{
		const std::string& flag = args[i];
		if(flag != "--dir" && flag != "--bind")
			return error = "unknown argument: " + flag, false;
		if(i + 1 >= args.size() || args[i + 1].empty())
			return error = "missing value after " + flag, false;
		if(flag == "--dir")
		{
			config.directory = args[++i];
			haveDirectory = true;
		}
		else
			config.bindAddress = args[++i];
	}
	if(!haveDirectory)
		return error = "--dir DIR is required", false;
	return true;
}

int runContentServiceUntilSignalled(ContentServiceConfig config, std::ostream& out)
{
	// The signals go to this thread's sigwait only: every thread started from here on keeps
	// them blocked.
	sigset_t signals;
	sigemptyset(&signals);
	sigaddset(&signals, SIGINT);
	sigaddset(&signals, SIGTERM);
	// Has to precede the service's construction, since threads inherit the mask and the log thread
	// starts in the constructor.
	pthread_sigmask(SIG_BLOCK, &signals, nullptr);
	if(!config.log)
		config.log = [&out](const std::string& line) { out << "content service: " << line << std::endl; };
	ContentService service(std::move(config));
	std::string error;
	if(!service.start(&error))
	{
		out << "content service: " << error << std::endl;
		return 1;
	}
	int received = 0;
	// A signal that arrived during start() is still pending and is taken here at once.
	sigwait(&signals, &received);
	service.stop();
	return 0;
}
} // namespace TarnContent
