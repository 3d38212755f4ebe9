#include "TarnContent/ContentService.h"

#include <microhttpd.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TarnService/ServiceArguments.h"
#include "TarnService/ServiceLog.h"
#include "TarnService/StopSignals.h"

namespace fs = std::filesystem;

namespace TarnContent
{
namespace
{
std::int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Memory MHD may use for one connection's request line, headers and buffers.
constexpr std::size_t kConnectionMemoryBytes = 32 * 1024;

bool isUnder(const fs::path& path, const fs::path& root)
{
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

// A request path as the log shows it: control bytes replaced, long ones cut.
std::string printable(const std::string& path)
{
    std::string out = path.substr(0, 200);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return path.size() > out.size() ? out + "..." : out;
}

const char* contentType(const fs::path& path)
{
    return path.extension() == ".json" ? "application/json" : "application/octet-stream";
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX in place. The path reaches the handler as a C string, so a decoded NUL would cut
// it short ("/a/b.bin%00" would name "/a/b.bin"); it becomes a backslash, which no served path
// may hold.
std::size_t unescape(void*, MHD_Connection*, char* text)
{
    char* out = text;
    for (const char* in = text; *in; ++in)
    {
        int high, low;
        if (*in == '%' && (high = hexValue(in[1])) >= 0 && (low = hexValue(in[2])) >= 0)
        {
            const char decoded = static_cast<char>(high * 16 + low);
            *out++ = decoded == '\0' ? '\\' : decoded;
            in += 2;
        }
        else *out++ = *in;
    }
    *out = '\0';
    return static_cast<std::size_t>(out - text);
}

// What the peer has acknowledged on a connection, and what still waits in its send queue.
bool transferState(int fd, std::uint64_t& acked, int& unsent)
{
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || ::ioctl(fd, SIOCOUTQ, &unsent) != 0)
        return false;
    acked = info.tcpi_bytes_acked;
    return true;
}

std::string peerName(const sockaddr* address)
{
    char host[NI_MAXHOST] = "?";
    if (address)
        ::getnameinfo(address, address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in), host,
                      sizeof(host), nullptr, 0, NI_NUMERICHOST);
    return host;
}
} // namespace

struct ContentService::Impl
{
    // One connection MHD holds, from its opening to its close.
    struct Tracked
    {
        int fd = -1;
        std::string peer;
        std::int64_t opened = 0;
        bool answering = false;
        std::int64_t windowStart = 0;
        std::uint64_t ackedAtWindowStart = 0;
        bool cut = false;
    };

    explicit Impl(ContentServiceConfig c)
        : config(std::move(c)), serviceLog("content service", config.log, config.logFd, config.maxQueuedLogLines)
    {
        if (!config.clock) config.clock = steadyNowMs;
        if (config.checkInterval.count() <= 0) config.checkInterval = std::chrono::milliseconds(100);
    }

    std::int64_t now() const { return config.clock(); }

    void log(std::string line) { serviceLog.line(std::move(line)); }

    // The regular file that a request path names below the root, if any: each component a
    // plain name (no "", ".", ".."), no backslash or NUL, and after symbolic links are
    // followed still below the root.
    bool resolve(const std::string& requestPath, fs::path& out, std::uint64_t& size) const
    {
        if (requestPath.size() < 2 || requestPath[0] != '/') return false;
        const std::string relative = requestPath.substr(1);
        if (relative.find_first_of(std::string("\\\0", 2)) != std::string::npos) return false;
        std::size_t start = 0;
        while (start <= relative.size())
        {
            const std::size_t end = std::min(relative.find('/', start), relative.size());
            const std::string part = relative.substr(start, end - start);
            if (part.empty() || part == "." || part == "..") return false;
            start = end + 1;
        }
        std::error_code ec;
        const fs::path canonical = fs::canonical(root / relative, ec);
        if (ec || !isUnder(canonical, root) || !fs::is_regular_file(canonical, ec) || ec) return false;
        size = fs::file_size(canonical, ec);
        if (ec || size > config.maxFileBytes) return false;
        out = canonical;
        return true;
    }

    static MHD_Result queue(MHD_Connection* connection, unsigned status, MHD_Response* response, const char* type)
    {
        if (!response) return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
        // One request per connection: no idle connection is kept.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result result = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return result;
    }

    MHD_Result answerVersion(MHD_Connection* connection)
    {
        ++versionRequests;
        const nlohmann::json record = {{"cdn", config.cdn}, {"url", versionUrl}};
        const std::string body = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        log("GET /v1/rwn -> cdn " + std::to_string(config.cdn) + ", url " + versionUrl);
        return queue(
            connection, MHD_HTTP_OK,
            MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY),
            "application/json");
    }

    MHD_Result answerNotFound(MHD_Connection* connection, const std::string& request)
    {
        ++refused;
        log(request + " -> 404");
        static const char kNotFound[] = "not found\n";
        return queue(connection, MHD_HTTP_NOT_FOUND,
                     MHD_create_response_from_buffer(sizeof(kNotFound) - 1, const_cast<char*>(kNotFound),
                                                     MHD_RESPMEM_PERSISTENT),
                     "text/plain");
    }

    MHD_Result answerFile(MHD_Connection* connection, const std::string& path)
    {
        fs::path file;
        std::uint64_t size = 0;
        int fd = -1;
        if (resolve(path, file, size)) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return answerNotFound(connection, "GET " + printable(path));
        ++filesServed;
        log("GET " + printable(path) + " -> 200, " + std::to_string(size) + " bytes");
        // Sent from the descriptor (sendfile); the length is the one found when it was opened, and
        // a file that shrinks meanwhile cuts the reply short. The response owns fd.
        MHD_Response* response = MHD_create_response_from_fd64(size, fd);
        if (!response) ::close(fd);
        return queue(connection, MHD_HTTP_OK, response, contentType(file));
    }

    static MHD_Result onRequest(void* self, MHD_Connection* connection, const char* url, const char* method,
                                const char*, const char*, std::size_t* uploadBytes, void**)
    {
        Impl& impl = *static_cast<Impl*>(self);
        impl.beginAnswer(connection);
        // The answer is queued at once: a body sent with it is never read.
        *uploadBytes = 0;
        const std::string path = url ? url : "";
        const std::string verb = method ? method : "";
        if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD)
            return impl.answerNotFound(connection, printable(verb) + " " + printable(path));
        return path == "/v1/rwn" ? impl.answerVersion(connection) : impl.answerFile(connection, path);
    }

    static void onConnection(void* self, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code)
    {
        Impl& impl = *static_cast<Impl*>(self);
        std::lock_guard lock(impl.trackedMutex);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED)
        {
            impl.tracked.erase(connection);
            return;
        }
        Tracked t;
        if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
            t.fd = info->connect_fd;
        if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            t.peer = peerName(info->client_addr);
        t.opened = impl.now();
        impl.tracked[connection] = t;
    }

    void beginAnswer(MHD_Connection* connection)
    {
        std::lock_guard lock(trackedMutex);
        const auto it = tracked.find(connection);
        if (it == tracked.end() || it->second.answering) return;
        Tracked& t = it->second;
        t.answering = true;
        t.windowStart = now();
        int unsent = 0;
        transferState(t.fd, t.ackedAtWindowStart, unsent);
    }

    static void onLibraryMessage(void* self, const char* format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        static_cast<Impl*>(self)->log(line);
    }

    // Shuts the socket: MHD sees it end and closes the connection on its own thread. Under
    // trackedMutex, so the descriptor is still MHD's.
    void cut(Tracked& t, const std::string& why)
    {
        t.cut = true;
        ++cutConnections;
        ::shutdown(t.fd, SHUT_RDWR);
        log("connection from " + t.peer + " cut off: " + why);
    }

    void checkProgress()
    {
        const std::int64_t now = this->now();
        std::lock_guard lock(trackedMutex);
        ++checks;
        for (auto& [connection, t] : tracked)
        {
            if (t.cut || t.fd < 0) continue;
            if (!t.answering)
            {
                if (now - t.opened > config.headerDeadline.count())
                    cut(t, "no request within " + std::to_string(config.headerDeadline.count()) + " ms");
                continue;
            }
            if (now - t.windowStart < config.rateWindow.count()) continue;
            std::uint64_t acked = 0;
            int unsent = 0;
            if (!transferState(t.fd, acked, unsent)) continue;
            const std::int64_t elapsedMs = now - t.windowStart;
            const std::uint64_t taken = acked - t.ackedAtWindowStart;
            // A peer that holds everything sent so far is not the one that is slow.
            if (unsent > 0 && taken * 1000 < static_cast<std::uint64_t>(config.minBytesPerSecond) * elapsedMs)
            {
                cut(t, "took " + std::to_string(taken) + " bytes in " + std::to_string(elapsedMs) + " ms, below " +
                           std::to_string(config.minBytesPerSecond) + " bytes/s");
                continue;
            }
            t.windowStart = now;
            t.ackedAtWindowStart = acked;
        }
    }

    void runChecks()
    {
        std::unique_lock lock(checkMutex);
        while (!checkStopping)
        {
            checkWake.wait_for(lock, config.checkInterval, [&] { return checkStopping; });
            if (checkStopping) break;
            lock.unlock();
            checkProgress();
            lock.lock();
        }
    }

    bool openListener(std::string& error)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* found = nullptr;
        const std::string where = config.bindAddress + ":" + std::to_string(config.port);
        if (const int rc =
                ::getaddrinfo(config.bindAddress.c_str(), std::to_string(config.port).c_str(), &hints, &found);
            rc != 0 || !found)
        {
            error = "cannot listen on " + where + ": " + ::gai_strerror(rc);
            return false;
        }
        const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int yes = 1;
        // SO_REUSEADDR only: SO_REUSEPORT would let a second service share the address and take
        // some of its requests; a taken address must be refused instead.
        const bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) == 0 &&
                        ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
        const int saved = errno;
        ::freeaddrinfo(found);
        if (!ok)
        {
            if (fd >= 0) ::close(fd);
            error = "cannot listen on " + where + ": " + std::strerror(saved);
            return false;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof(bound);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                      : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        listenFd = fd;
        return true;
    }

    bool startDaemon(std::string& error)
    {
        const unsigned threads = static_cast<unsigned>(std::max<std::size_t>(config.threads, 1));
        MHD_OptionItem options[] = {
            {MHD_OPTION_LISTEN_SOCKET, listenFd, nullptr},
            {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(std::max<std::size_t>(config.maxConnections, 1)),
             nullptr},
            {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(config.maxConnectionsPerAddress), nullptr},
            {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(std::max<long long>(config.idleTimeout.count(), 1)),
             nullptr},
            {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(kConnectionMemoryBytes), nullptr},
            {MHD_OPTION_THREAD_POOL_SIZE, threads > 1 ? static_cast<intptr_t>(threads) : 0, nullptr},
            {MHD_OPTION_END, 0, nullptr},
        };
        daemon = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG, 0, nullptr, nullptr,
                                  &Impl::onRequest, this, MHD_OPTION_EXTERNAL_LOGGER, &Impl::onLibraryMessage, this,
                                  MHD_OPTION_ARRAY, options, MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, this,
                                  MHD_OPTION_UNESCAPE_CALLBACK, &unescape, nullptr, MHD_OPTION_END);
        if (!daemon)
        {
            error = "cannot serve on " + config.bindAddress + ":" + std::to_string(boundPort);
            return false;
        }
        // MHD closes the listening socket when it stops.
        listenFd = -1;
        checkStopping = false;
        checker = std::thread([this] { runChecks(); });
        return true;
    }

    void stopDaemon()
    {
        {
            std::lock_guard lock(checkMutex);
            checkStopping = true;
        }
        checkWake.notify_all();
        if (checker.joinable()) checker.join();
        if (daemon) MHD_stop_daemon(daemon);
        daemon = nullptr;
        if (listenFd >= 0) ::close(listenFd);
        listenFd = -1;
    }

    ContentServiceConfig config;
    TarnService::ServiceLog serviceLog;
    fs::path root;
    std::string versionUrl;
    int listenFd = -1;
    int boundPort = 0;
    MHD_Daemon* daemon = nullptr;

    std::mutex trackedMutex;
    std::map<MHD_Connection*, Tracked> tracked;

    std::mutex checkMutex;
    std::condition_variable checkWake;
    bool checkStopping = false;
    std::thread checker;

    std::atomic<std::size_t> versionRequests{0}, filesServed{0}, refused{0}, cutConnections{0}, checks{0};
};

ContentService::ContentService(ContentServiceConfig config) : mImpl(std::make_unique<Impl>(std::move(config))) {}

// The serving thread holds a reference to Impl, so it has to be joined before Impl goes away.
ContentService::~ContentService() { stop(); }

bool ContentService::listen(std::string* error)
{
    Impl& impl = *mImpl;
    if (impl.listenFd >= 0 || impl.daemon) return true;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::error_code ec;
    impl.root = fs::canonical(impl.config.directory.empty() ? fs::path(".") : fs::path(impl.config.directory), ec);
    if (ec || !fs::is_directory(impl.root, ec)) return fail("no directory to serve: " + impl.config.directory);
    // A client that goes away mid-reply must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::string why;
    if (!impl.openListener(why)) return fail(why);
    impl.versionUrl = impl.config.url.empty() ? baseUrl() : impl.config.url;
    impl.log("listening on " + baseUrl() + ", files from " + impl.root.string());
    return true;
}

bool ContentService::start(std::string* error)
{
    if (!listen(error)) return false;
    Impl& impl = *mImpl;
    if (impl.daemon) return true;
    std::string why;
    if (!impl.startDaemon(why))
    {
        if (error) *error = why;
        return false;
    }
    return true;
}

void ContentService::stop() { mImpl->stopDaemon(); }

std::uint16_t ContentService::port() const { return static_cast<std::uint16_t>(mImpl->boundPort); }

std::string ContentService::baseUrl() const
{
    return "http://" + mImpl->config.bindAddress + ":" + std::to_string(mImpl->boundPort) + "/";
}

ContentServiceStats ContentService::stats() const
{
    std::size_t open = 0;
    {
        std::lock_guard lock(mImpl->trackedMutex);
        open = mImpl->tracked.size();
    }
    return {mImpl->versionRequests.load(),
            mImpl->filesServed.load(),
            mImpl->refused.load(),
            mImpl->serviceLog.dropped(),
            open,
            mImpl->cutConnections.load(),
            mImpl->checks.load()};
}

bool parseContentServiceArguments(const std::vector<std::string>& args, ContentServiceConfig& config,
                                  std::string& error, std::string* help)
{
    CLI::App app("Serves the version record (GET /v1/rwn) and the files under DIR until interrupted.",
                 "tarn content-service");
    app.add_option("--dir", config.directory, "the folder whose files are served")
        ->required()
        ->check(TarnService::nonEmpty());
    app.add_option("--bind", config.bindAddress, "the address to listen on (port 10001)")
        ->check(TarnService::nonEmpty())
        ->capture_default_str();
    app.add_option("--max-connections", config.maxConnections, "connections open at once")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--max-connections-per-address", config.maxConnectionsPerAddress, "connections from one address")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--threads", config.threads, "threads serving connections, each with its own event loop")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    long long headerMs = config.headerDeadline.count(), windowMs = config.rateWindow.count();
    app.add_option("--header-deadline-ms", headerMs, "time for a request's headers to arrive")
        ->check(CLI::Range(1, 600000))
        ->capture_default_str();
    app.add_option("--min-bytes-per-second", config.minBytesPerSecond, "slowest transfer kept")
        ->check(CLI::Range(0, 1 << 30))
        ->capture_default_str();
    app.add_option("--rate-window-ms", windowMs, "span over which the transfer rate is judged")
        ->check(CLI::Range(1, 600000))
        ->capture_default_str();
    if (!TarnService::readServiceArguments(app, args, error, help)) return false;
    config.headerDeadline = std::chrono::milliseconds(headerMs);
    config.rateWindow = std::chrono::milliseconds(windowMs);
    return true;
}

int runContentServiceUntilSignalled(ContentServiceConfig config, int outFd)
{
    TarnService::StopSignals signals;
    if (!config.log && config.logFd < 0) config.logFd = outFd;
    ContentService service(std::move(config));
    std::string error;
    if (!service.start(&error))
    {
        const std::string line = "content service: " + error + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        return 1;
    }
    while (!signals.wait(std::chrono::hours(1)))
    {
    }
    service.stop();
    return 0;
}
} // namespace TarnContent
