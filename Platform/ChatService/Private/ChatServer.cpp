#include "TarnChat/ChatServer.h"

#include <array>
#include <csignal>
#include <deque>
#include <future>
#include <map>
#include <ostream>
#include <thread>

#include <unistd.h>

#include <asio.hpp>

#include "TarnService/ServiceArguments.h"
#include "TarnService/ServiceLog.h"
#include "TarnService/ServiceRunner.h"

namespace TarnChat
{
using asio::ip::tcp;

namespace
{
constexpr std::size_t kReadChunk = 16 * 1024;

std::int64_t steadyNowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
		.count();
}
} // namespace

struct ChatServer::Impl
{
	// One relayed frame, shared by every reader's queue.
	using Frame = std::shared_ptr<const std::string>;

	struct Connection
	{
		Connection(tcp::socket s, std::uint64_t connectionId) : socket(std::move(s)), id(connectionId) {}

		tcp::socket socket;
		std::uint64_t id;
		std::array<char, kReadChunk> buffer{};
		// Received bytes not yet relayed: at most one partial frame and one read.
		std::string in;
		std::deque<Frame> out;
		std::size_t outBytes = 0;
		bool writing = false;
		std::int64_t writeStartedAt = 0;
		bool closed = false;
		bool dropping = false;
	};
	using ConnectionPtr = std::shared_ptr<Connection>;

	explicit Impl(ChatServerConfig c)
		: config(std::move(c)), acceptor(io), tick(io), signals(io),
		  serviceLog("chat server", config.log, config.logFd, config.logMaxLines)
	{
		if(!config.clock)
			config.clock = steadyNowMs;
		if(config.tick.count() <= 0)
			config.tick = std::chrono::milliseconds(20);
	}

	void log(const std::string& line) { serviceLog.line(line); }

	std::int64_t now() { return config.clock(); }

	// ---- lifecycle ----

	bool listen(std::string* error)
	{
		if(acceptor.is_open())
			return true;
		asio::error_code ec;
		const auto address = asio::ip::make_address(config.bindAddress, ec);
		if(!ec)
		{
			const tcp::endpoint endpoint(address, kChatPort);
			acceptor.open(endpoint.protocol(), ec);
			if(!ec && !TarnService::closeOnExec(acceptor.native_handle()))
				ec = asio::error_code(errno, asio::system_category());
			if(!ec)
				acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
			if(!ec)
				acceptor.bind(endpoint, ec);
			if(!ec)
				acceptor.listen(asio::socket_base::max_listen_connections, ec);
		}
		if(ec)
		{
			if(error)
				*error = "cannot listen on " + config.bindAddress + ":" + std::to_string(kChatPort) + ": " + ec.message();
			asio::error_code ignored;
			acceptor.close(ignored);
			return false;
		}
		accept();
		scheduleTick();
		return true;
	}

	void shutdown()
	{
		asio::error_code ignored;
		acceptor.close(ignored);
		tick.cancel();
		signals.cancel(ignored);
		for(auto& [id, c] : connections)
		{
			c->closed = true;
			c->socket.close(ignored);
		}
		connections.clear();
		io.stop();
	}

	// ---- connections ----

	void accept()
	{
		acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
			if(ec)
			{
				if(acceptor.is_open() && ec != asio::error::operation_aborted)
					accept();
				return;
			}
			onAccept(std::move(socket));
			accept();
		});
	}

	void onAccept(tcp::socket socket)
	{
		asio::error_code ignored;
		if(connections.size() >= config.maxClients)
		{
			++stats.refusedConnections;
			log("refusing a connection: " + std::to_string(config.maxClients) + " clients connected");
			socket.close(ignored);
			return;
		}
		socket.set_option(tcp::no_delay(true), ignored);
		if(config.socketSendBufferBytes > 0)
			socket.set_option(asio::socket_base::send_buffer_size(config.socketSendBufferBytes), ignored);
		auto c = std::make_shared<Connection>(std::move(socket), ++nextConnectionId);
		connections.emplace(c->id, c);
		log("connection " + std::to_string(c->id) + " opened");
		read(c);
	}

	void read(const ConnectionPtr& c)
	{
		c->socket.async_read_some(asio::buffer(c->buffer), [this, c](const asio::error_code& ec, std::size_t n) {
			if(c->closed)
				return;
			if(ec)
			{
				close(c, ec == asio::error::eof ? "closed by the client" : ec.message());
				return;
			}
			c->in.append(c->buffer.data(), n);
			if(relayFrames(c))
				read(c);
		});
	}

	// Relays every complete frame at the front of c's received bytes; false when c was closed.
	bool relayFrames(const ConnectionPtr& c)
	{
		std::size_t offset = 0;
		while(c->in.size() - offset >= Limits::kFrameHeaderBytes)
		{
			const auto* p = reinterpret_cast<const unsigned char*>(c->in.data() + offset);
			const std::size_t length = std::size_t(p[0]) | (std::size_t(p[1]) << 8);
			// No later frame can be found after a bad length.
			if(length < Limits::kMinBodyBytes || length > Limits::kMaxBodyBytes)
			{
				++stats.badFrames;
				close(c, "bad frame length " + std::to_string(length));
				return false;
			}
			const std::size_t frameBytes = Limits::kFrameHeaderBytes + length;
			if(c->in.size() - offset < frameBytes)
				break;
			relay(std::make_shared<const std::string>(c->in, offset, frameBytes));
			offset += frameBytes;
			if(c->closed)
				return false;
		}
		c->in.erase(0, offset);
		return true;
	}

	void relay(const Frame& frame)
	{
		++stats.relayedFrames;
		for(auto& [id, c] : connections)
			enqueue(c, frame);
	}

	void enqueue(const ConnectionPtr& c, const Frame& frame)
	{
		if(c->closed || c->dropping)
			return;
		if(c->outBytes + frame->size() > config.maxPendingBytesPerClient)
		{
			drop(c, "not reading; " + std::to_string(c->outBytes) + " bytes waiting");
			return;
		}
		c->outBytes += frame->size();
		c->out.push_back(frame);
		if(!c->writing)
			write(c);
	}

	void write(const ConnectionPtr& c)
	{
		c->writing = true;
		c->writeStartedAt = now();
		const Frame frame = c->out.front();
		asio::async_write(c->socket, asio::buffer(*frame), [this, c, frame](const asio::error_code& ec, std::size_t) {
			c->writing = false;
			if(c->closed)
				return;
			if(ec)
			{
				close(c, "write failed: " + ec.message());
				return;
			}
			c->outBytes -= frame->size();
			c->out.pop_front();
			if(!c->out.empty())
				write(c);
		});
	}

	// Closed from a fresh handler: the caller may be walking the connections.
	void drop(const ConnectionPtr& c, const std::string& why)
	{
		c->dropping = true;
		++stats.droppedReaders;
		asio::post(io, [this, c, why] { close(c, why); });
	}

	void close(const ConnectionPtr& c, const std::string& why)
	{
		if(c->closed)
			return;
		c->closed = true;
		asio::error_code ignored;
		c->socket.close(ignored);
		connections.erase(c->id);
		log("connection " + std::to_string(c->id) + " ended: " + why);
	}

	// ---- deadlines ----

	void sweep()
	{
		const std::int64_t t = now();
		for(auto& [id, c] : connections)
			if(c->writing && !c->dropping && t - c->writeStartedAt >= config.writeTimeout.count())
				drop(c, "a write took longer than " + std::to_string(config.writeTimeout.count()) + " ms");
	}

	void scheduleTick()
	{
		tick.expires_after(config.tick);
		tick.async_wait([this](const asio::error_code& ec) {
			if(ec)
				return;
			sweep();
			scheduleTick();
		});
	}

	ChatServerStats currentStats()
	{
		ChatServerStats s = stats;
		s.connections = connections.size();
		return s;
	}

	std::string address() const { return config.bindAddress + ":" + std::to_string(kChatPort); }

	ChatServerConfig config;
	asio::io_context io;
	tcp::acceptor acceptor;
	asio::steady_timer tick;
	asio::signal_set signals;
	std::thread thread;
	TarnService::ServiceLog serviceLog;
	std::atomic<bool> running{false};
	std::atomic<bool> stopped{false};

	std::map<std::uint64_t, ConnectionPtr> connections;
	std::uint64_t nextConnectionId = 0;
	ChatServerStats stats;
};

ChatServer::ChatServer(ChatServerConfig config) : mImpl(std::make_unique<Impl>(std::move(config))) {}

ChatServer::~ChatServer()
{
	stop();
}

bool ChatServer::listen(std::string* error)
{
	return mImpl->listen(error);
}

bool ChatServer::start(std::string* error)
{
	return TarnService::startOnThread(*mImpl, error);
}

bool ChatServer::run(std::string* error)
{
	return TarnService::runHere(*mImpl, error, mImpl->config.stopOnSignals);
}

void ChatServer::stop()
{
	TarnService::stopAndJoin(*mImpl);
}

std::string ChatServer::address() const
{
	return mImpl->address();
}

std::optional<ChatServerStats> ChatServer::stats(std::chrono::milliseconds timeout) const
{
	if(!mImpl->running)
		return mImpl->stopped ? std::nullopt : std::optional(mImpl->currentStats());
	auto promise = std::make_shared<std::promise<ChatServerStats>>();
	auto future = promise->get_future();
	asio::post(mImpl->io, [impl = mImpl.get(), promise] { promise->set_value(impl->currentStats()); });
	if(future.wait_for(timeout) != std::future_status::ready)
		return std::nullopt;
	return future.get();
}

bool parseChatServerArguments(
	const std::vector<std::string>& args, ChatServerConfig& config, std::string& error, std::string* help)
{
	CLI::App app("Runs the local chat server on ADDRESS:10111 until interrupted.", "tarn chat-server");
	app.add_option("--bind", config.bindAddress, "the address to listen on")
		->check(TarnService::nonEmpty())
		->capture_default_str();
	return TarnService::readServiceArguments(app, args, error, help);
}

int runChatServerUntilSignalled(ChatServerConfig config, int outFd)
{
	// A log reader that goes away must not end the server.
	std::signal(SIGPIPE, SIG_IGN);
	config.stopOnSignals = true;
	if(!config.log && config.logFd < 0)
		config.logFd = outFd;
	auto say = [](int fd, const std::string& line) {
		const std::string text = line + "\n";
		[[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
	};
	ChatServer server(std::move(config));
	std::string error;
	if(!server.listen(&error))
	{
		say(STDERR_FILENO, "chat server: " + error);
		return 1;
	}
	say(outFd, "chat server listening on " + server.address());
	return server.run(&error) ? 0 : 1;
}
} // namespace TarnChat
