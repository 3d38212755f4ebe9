#include "TarnChat/ChatServer.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <ostream>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include <asio.hpp>

#include "TarnService/ServiceArguments.h"
#include "TarnService/ServiceLog.h"
#include "TarnService/ServiceRunner.h"

#include "RelayStream.h"

namespace TarnChat
{
using asio::ip::tcp;

namespace
{
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kMaxFrameBytes = Limits::kFrameHeaderBytes + Limits::kMaxBodyBytes;
// A write takes at most this many of the stream's blocks (each 64 KiB).
constexpr std::size_t kWriteSpans = 8;
constexpr std::size_t kWritesPerTurn = 4;
// Descriptors kept back from the connections for the listener, the log and the process.
constexpr std::size_t kSpareDescriptors = 32;
constexpr std::chrono::milliseconds kAcceptRetry{50};

std::int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::size_t descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(limit.rlim_cur);
}
} // namespace

struct ChatServer::Impl
{
    struct Connection
    {
        Connection(tcp::socket s, std::uint64_t connectionId, asio::ip::address from, std::int64_t now)
            : socket(std::move(s)), id(connectionId), peer(from), lastFrameAt(now)
        {
        }

        tcp::socket socket;
        std::uint64_t id;
        asio::ip::address peer;
        // The unfinished frame at the end of the last read: less than one whole frame.
        std::string partial;
        // When its last whole frame arrived (or it connected): the quietest makes room first.
        std::int64_t lastFrameAt;
        // When the frame now arriving began; empty between frames and while held.
        std::optional<std::int64_t> frameSince;
        // When its socket last took bytes, or its wait for that began.
        std::int64_t drainingSince = 0;
        bool writing = false;
        // Not read for back-pressure (listed in held).
        bool held = false;
        bool closed = false;
        std::array<asio::const_buffer, kWriteSpans> spans;
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    explicit Impl(ChatServerConfig c)
        : config(std::move(c)), acceptor(io), tick(io), acceptRetry(io), signals(io),
          serviceLog("chat server", config.log, config.logFd, config.logMaxLines),
          stream(RelayMarks{config.readerHighMarkBytes, config.readerLowMarkBytes, config.senderHighMarkBytes,
                            config.senderLowMarkBytes})
    {
        if (!config.clock) config.clock = steadyNowMs;
        if (config.tick.count() <= 0) config.tick = std::chrono::milliseconds(20);
        config.maxClientsPerAddress = std::max<std::size_t>(config.maxClientsPerAddress, 1);
        const std::size_t descriptors = descriptorLimit();
        config.maxClients = std::clamp<std::size_t>(
            config.maxClients, 1,
            descriptors > 2 * kSpareDescriptors ? descriptors - kSpareDescriptors : kSpareDescriptors);
        scratch.resize(kMaxFrameBytes + kReadChunk);
    }

    void log(const std::string& line) { serviceLog.line(line); }

    std::int64_t now() { return config.clock(); }

    // ---- lifecycle ----

    bool listen(std::string* error)
    {
        if (acceptor.is_open()) return true;
        if (!TarnService::openAcceptor(acceptor, config.bindAddress, kChatPort, error)) return false;
        accept();
        scheduleTick();
        return true;
    }

    void shutdown()
    {
        asio::error_code ignored;
        acceptor.close(ignored);
        tick.cancel();
        acceptRetry.cancel();
        signals.cancel(ignored);
        for (auto& [id, c] : connections)
        {
            c->closed = true;
            c->socket.close(ignored);
        }
        connections.clear();
        byAddress.clear();
        held.clear();
        idle.clear();
        caughtUp.clear();
        io.stop();
    }

    // ---- connections ----

    void accept()
    {
        acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
            if (!acceptor.is_open()) return;
            if (ec)
            {
                if (ec == asio::error::operation_aborted) return;
                // Out of descriptors: the quietest connection makes room, as past the cap; once per
                // connection taken, so that a shortage it cannot cure does not empty the server.
                if ((ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) && !connections.empty() &&
                    !madeRoomForDescriptor)
                {
                    madeRoomForDescriptor = true;
                    makeRoom(nullptr);
                    accept();
                    return;
                }
                // Anything else: try again shortly rather than spin.
                acceptRetry.expires_after(kAcceptRetry);
                acceptRetry.async_wait([this](const asio::error_code& e) {
                    if (!e) accept();
                });
                return;
            }
            madeRoomForDescriptor = false;
            onAccept(std::move(socket));
            accept();
        });
    }

    // The quietest connection of `from` (null: of the address holding the most) is closed.
    void makeRoom(const std::vector<ConnectionPtr>* from)
    {
        if (!from)
        {
            for (const auto& [address, list] : byAddress)
                if (!from || list.size() > from->size()) from = &list;
            if (!from) return;
        }
        ConnectionPtr quietest;
        for (const ConnectionPtr& c : *from)
            if (!quietest || c->lastFrameAt < quietest->lastFrameAt) quietest = c;
        if (!quietest) return;
        ++stats.evictedConnections;
        close(quietest, "closed to make room for a newer connection");
    }

    void onAccept(tcp::socket socket)
    {
        asio::error_code ec;
        const auto peer = socket.remote_endpoint(ec).address();
        if (ec)
        {
            socket.close(ec);
            return;
        }
        if (auto mine = byAddress.find(peer);
            mine != byAddress.end() && mine->second.size() >= config.maxClientsPerAddress)
            makeRoom(&mine->second);
        else if (connections.size() >= config.maxClients) makeRoom(nullptr);
        asio::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        socket.non_blocking(true, ignored);
        if (config.socketSendBufferBytes > 0)
            socket.set_option(asio::socket_base::send_buffer_size(config.socketSendBufferBytes), ignored);
        auto c = std::make_shared<Connection>(std::move(socket), ++nextConnectionId, peer, now());
        connections.emplace(c->id, c);
        byAddress[peer].push_back(c);
        stream.add(c->id);
        idle.push_back(c);
        log("connection " + std::to_string(c->id) + " opened");
        waitForInput(c);
    }

    void waitForInput(const ConnectionPtr& c)
    {
        c->socket.async_wait(tcp::socket::wait_read, [this, c](const asio::error_code& ec) {
            if (c->closed) return;
            if (ec)
            {
                close(c, ec.message());
                return;
            }
            if (mustHold(*c)) hold(c);
            else readInput(c);
        });
    }

    bool mustHold(const Connection& c) const { return stream.readingPaused() || stream.senderPaused(c.id); }

    // Back-pressure: the connection is not read until the pause is lifted; its frame's deadline
    // starts again then.
    void hold(const ConnectionPtr& c)
    {
        c->held = true;
        c->frameSince.reset();
        held.push_back(c);
    }

    void resumeHeld()
    {
        resumePosted = false;
        std::vector<ConnectionPtr> still;
        for (ConnectionPtr& c : held)
        {
            if (c->closed) continue;
            if (mustHold(*c))
            {
                still.push_back(std::move(c));
                continue;
            }
            c->held = false;
            if (!c->partial.empty()) c->frameSince = now();
            waitForInput(c);
        }
        held.swap(still);
    }

    void afterTaken()
    {
        if (stream.takeResumed() && !resumePosted)
        {
            resumePosted = true;
            asio::post(io, [this] { resumeHeld(); });
        }
    }

    // Reads what has arrived, behind the unfinished frame of the last read, and relays the whole
    // frames at once.
    void readInput(const ConnectionPtr& c)
    {
        const std::size_t kept = c->partial.size();
        std::memcpy(scratch.data(), c->partial.data(), kept);
        asio::error_code ec;
        const std::size_t n = c->socket.read_some(asio::buffer(scratch.data() + kept, kReadChunk), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) return waitForInput(c);
        if (ec) return close(c, ec == asio::error::eof ? "closed by the client" : ec.message());
        const std::size_t total = kept + n;
        std::size_t whole = 0, frames = 0;
        std::optional<std::size_t> badLength;
        while (total - whole >= Limits::kFrameHeaderBytes)
        {
            const auto* p = reinterpret_cast<const unsigned char*>(scratch.data() + whole);
            const std::size_t length = std::size_t(p[0]) | (std::size_t(p[1]) << 8);
            // No later frame can be found after a bad length.
            if (length < Limits::kMinBodyBytes || length > Limits::kMaxBodyBytes)
            {
                badLength = length;
                break;
            }
            if (total - whole < Limits::kFrameHeaderBytes + length) break;
            whole += Limits::kFrameHeaderBytes + length;
            ++frames;
        }
        if (frames)
        {
            stream.append(c->id, scratch.data(), whole);
            stats.relayedFrames += frames;
            c->lastFrameAt = now();
            // The sender's own copy leaves at once: a chatter waiting for its line does not wait
            // behind a write to every other reader.
            if (!c->writing)
            {
                c->drainingSince = now();
                write(c);
            }
            scheduleFlush();
        }
        if (badLength)
        {
            ++stats.badFrames;
            return close(c, "bad frame length " + std::to_string(*badLength));
        }
        c->partial.assign(scratch.data() + whole, total - whole);
        if (c->partial.empty()) c->frameSince.reset();
        else if (frames || !c->frameSince) c->frameSince = now();
        if (mustHold(*c)) hold(c);
        else waitForInput(c);
    }

    // Writes start once the reads that are ready have been relayed: what they brought for one
    // reader by then goes out in one write.
    void scheduleFlush()
    {
        // Those a flush found with nothing to write have something now.
        for (ConnectionPtr& c : caughtUp) idle.push_back(std::move(c));
        caughtUp.clear();
        if (flushPosted) return;
        flushPosted = true;
        asio::post(io, [this] { flush(); });
    }

    // A few writes a turn, then the reads that are ready again: a line to a thousand readers does
    // not keep the next line's sender waiting.
    void flush()
    {
        flushPosted = false;
        for (std::size_t started = 0; !idle.empty() && started < kWritesPerTurn;)
        {
            ConnectionPtr c = std::move(idle.front());
            idle.pop_front();
            // A connection writing is listed again when its write ends with nothing waiting.
            if (c->closed || c->writing) continue;
            if (stream.waitingBytes(c->id) == 0)
            {
                caughtUp.push_back(std::move(c));
                continue;
            }
            c->drainingSince = now();
            write(c);
            ++started;
        }
        if (!idle.empty())
        {
            flushPosted = true;
            asio::post(io, [this] { flush(); });
            return;
        }
        idle.swap(caughtUp);
    }

    // Everything that waits for the reader, up to a few blocks, in one gathered write.
    void write(const ConnectionPtr& c)
    {
        c->writing = true;
        const std::size_t count = stream.waitingSpans(c->id, c->spans.data(), c->spans.size());
        for (std::size_t i = count; i < c->spans.size(); ++i) c->spans[i] = asio::const_buffer();
        ++stats.writes;
        c->socket.async_write_some(c->spans, [this, c](const asio::error_code& ec, std::size_t n) {
            c->writing = false;
            if (c->closed) return;
            if (ec) return close(c, "write failed: " + ec.message());
            c->drainingSince = now();
            stream.taken(c->id, n);
            if (stream.waitingBytes(c->id) > 0) write(c);
            else idle.push_back(c);
            afterTaken();
        });
    }

    void close(const ConnectionPtr& c, const std::string& why)
    {
        if (c->closed) return;
        c->closed = true;
        asio::error_code ignored;
        c->socket.close(ignored);
        connections.erase(c->id);
        if (auto mine = byAddress.find(c->peer); mine != byAddress.end())
        {
            std::erase(mine->second, c);
            if (mine->second.empty()) byAddress.erase(mine);
        }
        // A write still under way is cancelled by the close and reads no span of the stream again.
        stream.remove(c->id);
        afterTaken();
        log("connection " + std::to_string(c->id) + " ended: " + why);
    }

    // ---- deadlines ----

    void sweep()
    {
        const std::int64_t t = now();
        std::vector<std::pair<ConnectionPtr, bool>> late;
        for (auto& [id, c] : connections)
        {
            if (c->writing && t - c->drainingSince >= config.drainDeadline.count()) late.emplace_back(c, true);
            else if (c->frameSince && !c->held && t - *c->frameSince >= config.frameDeadline.count())
                late.emplace_back(c, false);
        }
        for (auto& [c, drain] : late)
        {
            if (drain)
            {
                ++stats.droppedReaders;
                close(c, "drained nothing for " + std::to_string(config.drainDeadline.count()) + " ms; " +
                             std::to_string(stream.waitingBytes(c->id)) + " bytes waiting");
            }
            else
            {
                ++stats.lateFrames;
                close(c, "frame incomplete after " + std::to_string(config.frameDeadline.count()) + " ms");
            }
        }
        stats.checkedDeadlinesAt = t;
    }

    void scheduleTick()
    {
        tick.expires_after(config.tick);
        tick.async_wait([this](const asio::error_code& ec) {
            if (ec) return;
            sweep();
            scheduleTick();
        });
    }

    ChatServerStats currentStats()
    {
        ChatServerStats s = stats;
        s.connections = connections.size();
        s.heldBytes = stream.heldBytes();
        s.peakHeldBytes = stream.peakHeldBytes();
        s.readingPaused = stream.readingPaused();
        s.heldSenders = static_cast<std::size_t>(
            std::count_if(held.begin(), held.end(), [](const ConnectionPtr& c) { return !c->closed; }));
        s.maxClients = config.maxClients;
        return s;
    }

    std::string address() const { return config.bindAddress + ":" + std::to_string(kChatPort); }

    ChatServerConfig config;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer tick;
    asio::steady_timer acceptRetry;
    asio::signal_set signals;
    std::thread thread;
    TarnService::ServiceLog serviceLog;
    std::atomic<bool> running{false};
    std::atomic<bool> stopped{false};

    RelayStream stream;
    // One read's bytes behind the unfinished frame of the last: every connection reads here.
    std::vector<char> scratch;
    std::map<std::uint64_t, ConnectionPtr> connections;
    std::map<asio::ip::address, std::vector<ConnectionPtr>> byAddress;
    // Connections with no write under way (those a flush found with nothing to write wait in
    // caughtUp until it ends or more is relayed), and those held by back-pressure.
    std::deque<ConnectionPtr> idle, caughtUp;
    std::vector<ConnectionPtr> held;
    bool flushPosted = false;
    bool madeRoomForDescriptor = false;
    bool resumePosted = false;
    std::uint64_t nextConnectionId = 0;
    ChatServerStats stats;
};

ChatServer::ChatServer(ChatServerConfig config) : mImpl(std::make_unique<Impl>(std::move(config))) {}

ChatServer::~ChatServer() { stop(); }

bool ChatServer::listen(std::string* error) { return mImpl->listen(error); }

bool ChatServer::start(std::string* error) { return TarnService::startOnThread(*mImpl, error); }

bool ChatServer::run(std::string* error) { return TarnService::runHere(*mImpl, error, mImpl->config.stopOnSignals); }

void ChatServer::stop() { TarnService::stopAndJoin(*mImpl); }

std::string ChatServer::address() const { return mImpl->address(); }

std::optional<ChatServerStats> ChatServer::stats(std::chrono::milliseconds timeout) const
{
    if (!mImpl->running) return mImpl->stopped ? std::nullopt : std::optional(mImpl->currentStats());
    auto promise = std::make_shared<std::promise<ChatServerStats>>();
    auto future = promise->get_future();
    asio::post(mImpl->io, [impl = mImpl.get(), promise] { promise->set_value(impl->currentStats()); });
    if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return future.get();
}

bool parseChatServerArguments(const std::vector<std::string>& args, ChatServerConfig& config, std::string& error,
                              std::string* help)
{
    CLI::App app("Runs the local chat server on ADDRESS:10111 until interrupted.", "tarn chat-server");
    long long drainMs = config.drainDeadline.count();
    long long frameMs = config.frameDeadline.count();
    app.add_option("--bind", config.bindAddress, "the address to listen on")
        ->check(TarnService::nonEmpty())
        ->capture_default_str();
    app.add_option("--max-clients", config.maxClients, "connections at once (cut to what the descriptor limit allows)")
        ->check(CLI::Range(1, 1 << 20))
        ->capture_default_str();
    app.add_option("--max-clients-per-address", config.maxClientsPerAddress, "connections at once from one address")
        ->check(CLI::Range(1, 1 << 20))
        ->capture_default_str();
    app.add_option("--drain-deadline-ms", drainMs, "time a reader may take nothing before it is dropped")
        ->check(CLI::Range(1, 24 * 60 * 60 * 1000))
        ->capture_default_str();
    app.add_option("--frame-deadline-ms", frameMs, "time a begun frame has to arrive whole")
        ->check(CLI::Range(1, 24 * 60 * 60 * 1000))
        ->capture_default_str();
    if (!TarnService::readServiceArguments(app, args, error, help)) return false;
    config.drainDeadline = std::chrono::milliseconds(drainMs);
    config.frameDeadline = std::chrono::milliseconds(frameMs);
    return true;
}

int runChatServerUntilSignalled(ChatServerConfig config, int outFd)
{
    // A log reader that goes away must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    config.stopOnSignals = true;
    // Room for every connection the cap allows, as far as the hard limit lets.
    if (rlimit limit{}; ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    {
        const rlim_t wanted = static_cast<rlim_t>(config.maxClients + kSpareDescriptors);
        if (limit.rlim_cur < wanted)
        {
            limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    if (!config.log && config.logFd < 0) config.logFd = outFd;
    auto say = [](int fd, const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    };
    ChatServer server(std::move(config));
    std::string error;
    if (!server.listen(&error))
    {
        say(STDERR_FILENO, "chat server: " + error);
        return 1;
    }
    say(outFd, "chat server listening on " + server.address());
    return server.run(&error) ? 0 : 1;
}
} // namespace TarnChat
