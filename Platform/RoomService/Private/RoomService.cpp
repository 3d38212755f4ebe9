#include "TarnRoom/RoomService.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <csignal>
#include <malloc.h>
#include <unistd.h>

#include <asio.hpp>

#include "TarnService/ServiceRunner.h"

#include "ExitGames/Common/Object.h"
#include "ExitGames/LoadBalancing/Codes.h"
#include "Framing.h"
#include "TarnService/ServiceArguments.h"
#include "TarnService/ServiceLog.h"
#include "Utf8.h"
#include "ValueCodec.h"

namespace TarnPhoton
{
using namespace ExitGames::Common;
namespace ErrorCode = ExitGames::LoadBalancing::ErrorCode;
namespace ReceiverGroup = ExitGames::LoadBalancing::ReceiverGroup;
using asio::ip::tcp;
using Framing::FrameReader;

namespace
{
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kKeptWriteBuffer = 256 * 1024;
constexpr char kKeySeparator = '\x1f';
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);
constexpr std::size_t kTrimAfterBytes = 8 * 1024 * 1024;
// Requests of one connection handled before the others get a turn (besides the work bound).
constexpr int kFramesPerTurn = 16;
// What a player costs its room beyond its name and properties.
constexpr std::size_t kActorOverheadBytes = 64;

std::int64_t steadyNowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

bool nameFits(const std::string& name)
{
	return name.size() <= Limits::kMaxNameBytes && isUtf8(name);
}
} // namespace

struct RoomService::Impl
{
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

	explicit Impl(RoomServiceConfig c)
		: config(std::move(c)), acceptor(io), tick(io), acceptRetry(io), signals(io),
		  serviceLog("room service", config.log, config.logFd, config.logMaxLines)
	{
		if(!config.clock)
			config.clock = steadyNowMs;
		if(config.maxPlayersPerRoom <= 0 || config.maxPlayersPerRoom > Limits::kMaxPlayersPerRoom)
			config.maxPlayersPerRoom = Limits::kMaxPlayersPerRoom;
		if(config.tick.count() <= 0)
			config.tick = std::chrono::milliseconds(5);
		config.maxPendingHellos = std::max<std::size_t>(config.maxPendingHellos, 1);
		// One largest frame must always fit.
		config.maxQueuedBytesPerClient =
			std::max(config.maxQueuedBytesPerClient, Limits::kMaxServiceFrameBytes + Limits::kFrameHeaderBytes);
		config.outputBudgetBytes = std::max(config.outputBudgetBytes, config.maxQueuedBytesPerClient);
		refusalAtAccept = encodedRefusal(ErrorCode::MAX_CCU_REACHED, "too many connections");
		refusalForAddress = encodedRefusal(ErrorCode::MAX_CCU_REACHED, "too many connections from this address");
		config.maxConnectionsPerAddress = std::max<std::size_t>(config.maxConnectionsPerAddress, 1);
		config.maxPendingHellosPerAddress = std::max<std::size_t>(config.maxPendingHellosPerAddress, 1);
		config.turnWorkBytes = std::max<std::size_t>(config.turnWorkBytes, 1);
	}

	void log(const std::string& line) { serviceLog.line(line); }

	// What one address holds against its limits.
	struct AddressUse
	{
		std::size_t connections = 0, pendingHellos = 0, rooms = 0, inactivePlayers = 0;
		bool unused() const { return connections == 0 && pendingHellos == 0 && rooms == 0 && inactivePlayers == 0; }
	};

	AddressUse& use(const std::string& address) { return addresses[address]; }

	// Counts one thing fewer for the address and forgets an address that holds nothing.
	void release(const std::string& address, std::size_t AddressUse::*what)
	{
		auto it = addresses.find(address);
		if(it == addresses.end())
			return;
		if(it->second.*what > 0)
			--(it->second.*what);
		if(it->second.unused())
			addresses.erase(it);
	}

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
			const tcp::endpoint endpoint(address, config.port);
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
				*error = "cannot listen on " + config.bindAddress + ":" + std::to_string(config.port) + ": " + ec.message();
			asio::error_code ignored;
			acceptor.close(ignored);
			return false;
		}
		port = acceptor.local_endpoint().port();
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
		for(auto& [id, session] : sessions)
		{
			session->closed = true;
			session->socket.close(ignored);
		}
		sessions.clear();
		pending.clear();
		rooms.clear();
		addresses.clear();
		inactivePlayers = 0;
		queuedOutput = 0;
		io.stop();
	}

	// ---- connection phases: every change goes through here ----

	void enterPhase(const SessionPtr& s, Phase phase)
	{
		if(s->phase == phase)
			return;
		if(s->phase == Phase::AwaitHello)
		{
			pending.erase(s->id);
			release(s->address, &AddressUse::pendingHellos);
		}
		else if(s->phase != Phase::Closing)
			--players;
		s->phase = phase;
		if(phase == Phase::AwaitHello)
		{
			pending.insert(s->id);
			++use(s->address).pendingHellos;
		}
		else if(phase == Phase::Closing)
		{
			// Nothing more is read: only the answer's own deadline runs from here.
			s->closingSince = now();
			s->frameSince.reset();
		}
		else
			++players;
	}

	// ---- connections ----

	void accept()
	{
		acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
			if(!acceptor.is_open())
				return;
			if(ec)
			{
				// Out of descriptors, say: try again shortly rather than spin.
				if(ec != asio::error::operation_aborted)
				{
					acceptRetry.expires_after(kAcceptRetry);
					acceptRetry.async_wait([this](const asio::error_code& e) {
						if(!e)
							accept();
					});
				}
				return;
			}
			onAccept(std::move(socket));
			accept();
		});
	}

	static std::string encodedRefusal(int code, const std::string& text)
	{
		tarnroom::Envelope e;
		e.mutable_hello_reply()->set_error_code(code);
		e.mutable_hello_reply()->set_error_text(text);
		std::string frame;
		Framing::appendFrame(e, Limits::kMaxServiceFrameBytes, frame);
		return frame;
	}

	// Past a cap there is no session for it, but still an answer: a fresh socket takes a few
	// bytes without blocking.
	static void refuseAtAccept(tcp::socket& socket, const std::string& refusal)
	{
		asio::error_code ignored;
		socket.non_blocking(true, ignored);
		socket.send(asio::buffer(refusal), 0, ignored);
		socket.close(ignored);
	}

	void onAccept(tcp::socket socket)
	{
		asio::error_code ec;
		const auto peer = socket.remote_endpoint(ec);
		if(ec)
			return;
		std::string address = peer.address().to_string();
		if(sessions.size() >= config.maxClients + 2 * config.maxPendingHellos)
			return refuseAtAccept(socket, refusalAtAccept);
		{
			const auto it = addresses.find(address);
			if(it != addresses.end() &&
				it->second.connections + it->second.inactivePlayers >= config.maxConnectionsPerAddress)
				return refuseAtAccept(socket, refusalForAddress);
		}
		socket.set_option(tcp::no_delay(true), ec);
		// The oldest connection still owing its hello makes room, of the newcomer's address
		// first: idle connections cannot keep newcomers out, while a real client sends its
		// hello at once.
		if(const auto it = addresses.find(address);
			it != addresses.end() && it->second.pendingHellos >= config.maxPendingHellosPerAddress)
			for(std::uint64_t id : pending)
				if(auto oldest = sessions.find(id); oldest != sessions.end() && oldest->second->address == address)
				{
					refuse(oldest->second, ErrorCode::MAX_CCU_REACHED, "too many connections waiting for their hello");
					break;
				}
		if(pending.size() >= config.maxPendingHellos)
			if(auto oldest = sessions.find(*pending.begin()); oldest != sessions.end())
				refuse(oldest->second, ErrorCode::MAX_CCU_REACHED, "too many connections waiting for their hello");
		auto session = std::make_shared<Session>(std::move(socket), ++nextSessionId, std::move(address), now());
		sessions.emplace(session->id, session);
		++use(session->address).connections;
		pending.insert(session->id);
		++use(session->address).pendingHellos;
		read(session);
	}

	void read(const SessionPtr& s)
	{
		s->socket.async_read_some(asio::buffer(s->buffer), [this, s](const asio::error_code& ec, std::size_t n) {
			if(s->closed)
				return;
			if(ec)
			{
				closeSession(s, ec == asio::error::eof ? "closed by the client" : ec.message());
				return;
			}
			if(s->phase == Phase::Closing)
				return;
			s->reader.feed(s->buffer.data(), n);
			resumeServing(s);
		});
	}

	// A connection that did more than its share of work sits out turns to match, so the
	// others are served in the meantime; none of that counts against its deadlines.
	void resumeServing(const SessionPtr& s)
	{
		if(s->turnsOwed == 0)
			return serveFrames(s);
		--s->turnsOwed;
		s->frameSince.reset();
		s->heardAt = now();
		asio::post(io, [this, s] {
			if(!s->closed && s->phase != Phase::Closing)
				resumeServing(s);
		});
	}

	// Handles the frames that have arrived, a share of work per turn, so that one busy
	// connection cannot keep the others waiting; reads again once none is left.
	void serveFrames(const SessionPtr& s)
	{
		std::string frame;
		bool completed = false;
		std::size_t work = 0;
		for(int handled = 0;; ++handled)
		{
			if(handled == kFramesPerTurn || work >= config.turnWorkBytes)
			{
				s->turnsOwed = work / config.turnWorkBytes - (work >= config.turnWorkBytes ? 1 : 0);
				s->frameSince.reset();
				asio::post(io, [this, s] {
					if(!s->closed && s->phase != Phase::Closing)
						resumeServing(s);
				});
				return;
			}
			const auto result = s->reader.next(frame);
			if(result == FrameReader::Result::NeedMore)
				break;
			tarnroom::Envelope envelope;
			if(result == FrameReader::Result::Oversized || !envelope.ParseFromString(frame) ||
				envelope.body_case() == tarnroom::Envelope::BODY_NOT_SET)
			{
				++stats.malformedFrames;
				return dropForInput(s, result == FrameReader::Result::Oversized ? "oversized frame" : "unreadable frame");
			}
			completed = true;
			s->heardAt = now();
			s->work = frame.size();
			handle(s, envelope);
			work += s->work;
			if(s->closed || s->phase == Phase::Closing)
				return;
		}
		if(s->reader.buffered() == 0)
			s->frameSince.reset();
		else if(completed || !s->frameSince)
			s->frameSince = now();
		read(s);
	}

	// Our own client never sends what lands here: answer once and close.
	void dropForInput(const SessionPtr& s, const std::string& why)
	{
		++stats.droppedConnections;
		if(s->phase == Phase::AwaitHello)
			return refuse(s, ErrorCode::OPERATION_INVALID, why);
		tarnroom::Envelope e;
		e.mutable_server_error()->set_error_code(ErrorCode::OPERATION_INVALID);
		e.mutable_server_error()->set_error_text(why + "; closing");
		send(s, e);
		closeAfterOutput(s, why);
	}

	// No more requests are read; the connection closes once its output is written.
	void closeAfterOutput(const SessionPtr& s, const std::string& why)
	{
		s->closeReason = why;
		leaveRoomOnClose(s);
		enterPhase(s, Phase::Closing);
		if(!s->writing && s->out.empty())
			closeSession(s, why);
	}

	void send(const SessionPtr& s, const tarnroom::Envelope& envelope)
	{
		if(s->closed || s->overflowed)
			return;
		std::string frame;
		if(!Framing::appendFrame(envelope, Limits::kMaxServiceFrameBytes, frame))
		{
			log("a message for connection " + std::to_string(s->id) + " exceeds the frame limit; not sent");
			return;
		}
		sendFrame(s, frame);
	}

	// A frame serialised once for all its receivers.
	void sendFrame(const SessionPtr& s, const std::string& frame)
	{
		if(s->closed || s->overflowed)
			return;
		if(s->outBytes + frame.size() > config.maxQueuedBytesPerClient)
			return overflow(s, "not reading: its output passed its share");
		// Over the budget the biggest holder goes first; it is over its share of it.
		while(queuedOutput + frame.size() > config.outputBudgetBytes)
		{
			Session* biggest = nullptr;
			for(const auto& [id, other] : sessions)
				if(!other->overflowed && !other->closed && (!biggest || other->outBytes > biggest->outBytes))
					biggest = other.get();
			if(!biggest || biggest == s.get() || biggest->outBytes == 0)
				return overflow(s, "not reading: the service's output budget is spent");
			overflow(sessions.at(biggest->id), "not reading: the service's output budget is spent");
		}
		s->outBytes += frame.size();
		queuedOutput += frame.size();
		stats.peakQueuedOutputBytes = std::max(stats.peakQueuedOutputBytes, queuedOutput);
		s->out.append(frame);
		queueFlush(s);
	}

	// Written once the handlers that are ready have run: what they send to this client by then
	// goes out together, in one write per client and round.
	void queueFlush(const SessionPtr& s)
	{
		if(!s->writing && !s->flushQueued)
		{
			s->flushQueued = true;
			toFlush.push_back(s);
			if(toFlush.size() == 1)
				asio::post(io, [this] { flush(); });
		}
	}

	void flush()
	{
		flushing.swap(toFlush);
		for(const SessionPtr& s : flushing)
		{
			s->flushQueued = false;
			if(!s->closed && !s->overflowed && !s->writing && !s->out.empty())
				write(s);
		}
		flushing.clear();
	}

	// Releases the client's queued output at once; the close runs from a fresh handler, since
	// the caller may be walking the room's players.
	void overflow(const SessionPtr& s, const std::string& why)
	{
		s->overflowed = true;
		++stats.droppedConnections;
		releaseOutput(*s);
		asio::post(io, [this, s, why] { closeSession(s, why); });
	}

	void releaseOutput(Session& s)
	{
		queuedOutput -= s.outBytes;
		releasedSinceTrim += s.outBytes;
		s.outBytes = 0;
		// A write in progress still reads its own buffer; what waited behind it goes now.
		std::string().swap(s.out);
	}

	void write(const SessionPtr& s)
	{
		s->writing = true;
		s->outWriting.swap(s->out);
		asio::async_write(s->socket, asio::buffer(s->outWriting), [this, s](const asio::error_code& ec, std::size_t) {
			s->writing = false;
			if(s->closed)
				return;
			if(ec)
			{
				closeSession(s, ec.message());
				return;
			}
			if(!s->overflowed)
			{
				s->outBytes -= s->outWriting.size();
				queuedOutput -= s->outWriting.size();
			}
			// A burst's buffer is not kept for good.
			if(s->outWriting.capacity() > kKeptWriteBuffer)
				std::string().swap(s->outWriting);
			s->outWriting.clear();
			if(s->overflowed)
				return;
			// What queued meanwhile joins the round's flush rather than leaving at once.
			if(!s->out.empty())
				queueFlush(s);
			else if(s->phase == Phase::Closing)
				closeSession(s, s->closeReason);
		});
	}

	// Answers the hello (or what stands for it) with the error and closes once it is out.
	void refuse(const SessionPtr& s, int code, const std::string& text)
	{
		tarnroom::Envelope e;
		auto* r = e.mutable_hello_reply();
		r->set_error_code(code);
		r->set_error_text(text);
		send(s, e);
		closeAfterOutput(s, "refused: " + text);
	}

	void refuseConnect(const SessionPtr& s, int code, const std::string& text)
	{
		tarnroom::Envelope e;
		auto* r = e.mutable_connect_result();
		r->set_error_code(code);
		r->set_error_text(text);
		send(s, e);
		closeAfterOutput(s, "refused: " + text);
	}

	void leaveRoomOnClose(const SessionPtr& s)
	{
		if(s->phase != Phase::InRoom)
			return;
		Room* room = findRoomByKey(s->roomKey);
		s->roomKey.clear();
		if(room)
			actorGone(*room, s->actor, true);
	}

	// The one log line of a connection.
	void closeSession(const SessionPtr& s, const std::string& why)
	{
		if(s->closed)
			return;
		leaveRoomOnClose(s);
		enterPhase(s, Phase::Closing);
		s->closed = true;
		if(!s->overflowed)
			releaseOutput(*s);
		asio::error_code ignored;
		s->socket.close(ignored);
		sessions.erase(s->id);
		release(s->address, &AddressUse::connections);
		// The buffers it read with go back with it.
		releasedSinceTrim += kReadChunk + s->reader.buffered();
		log("connection " + std::to_string(s->id) + " ended: " + why);
	}

	// ---- requests ----

	void serverError(const SessionPtr& s, int code, const std::string& text)
	{
		tarnroom::Envelope e;
		e.mutable_server_error()->set_error_code(code);
		e.mutable_server_error()->set_error_text(text);
		send(s, e);
	}

	void badRequest(const SessionPtr& s, const std::string& text)
	{
		++stats.malformedFrames;
		serverError(s, ErrorCode::OPERATION_INVALID, text);
	}

	void handle(const SessionPtr& s, const tarnroom::Envelope& e)
	{
		switch(e.body_case())
		{
		case tarnroom::Envelope::kHello:
			if(s->phase != Phase::AwaitHello)
				return badRequest(s, "hello out of order");
			return onHello(s, e.hello());
		case tarnroom::Envelope::kSelectRegion:
			if(s->phase != Phase::AwaitRegion)
				return badRequest(s, "region selection out of order");
			return onSelectRegion(s, e.select_region());
		case tarnroom::Envelope::kCreateRoom:
		case tarnroom::Envelope::kJoinRoom:
		case tarnroom::Envelope::kJoinRandomRoom:
			if(s->phase != Phase::Lobby)
				return roomError(s, e, ErrorCode::OPERATION_INVALID, "not connected, or already in a room");
			// Its tables are read, and a search compares, only within the player's allowance.
			if(!takeAllowance(*s, e.ByteSizeLong(), false))
			{
				refusedForRate(*s);
				return roomError(s, e, ErrorCode::OPERATION_DENIED, "requesting faster than a player may");
			}
			if(e.has_create_room())
				return onCreateRoom(s, e.create_room());
			if(e.has_join_room())
				return onJoinRoom(s, e.join_room());
			return onJoinRandomRoom(s, e.join_random_room());
		case tarnroom::Envelope::kLeaveRoom:
			if(s->phase != Phase::InRoom)
				return badRequest(s, "leave outside a room");
			return onLeaveRoom(s, e.leave_room());
		case tarnroom::Envelope::kSetPlayerProperties:
			// Outside a room the client sends its properties with the next create or join.
			if(s->phase == Phase::Lobby)
				return;
			if(s->phase != Phase::InRoom)
				return badRequest(s, "properties before connecting");
			return onSetProperties(s, e.set_player_properties());
		case tarnroom::Envelope::kRaiseEvent:
			if(s->phase != Phase::InRoom)
				return badRequest(s, "event outside a room");
			return onRaiseEvent(s, e.raise_event());
		case tarnroom::Envelope::kKeepAlive:
			// Its arrival is all it says; before the hello it extends nothing.
			return;
		default:
			// A reply sent as a request: no client of ours does that.
			++stats.malformedFrames;
			return dropForInput(s, "not a request");
		}
	}

	void onHello(const SessionPtr& s, const tarnroom::Hello& h)
	{
		if(!nameFits(h.app_id()) || !nameFits(h.app_version()) || !nameFits(h.user_name()))
		{
			++stats.malformedFrames;
			return refuse(s, ErrorCode::OPERATION_INVALID,
				"application id, version or user name too long or not UTF-8");
		}
		if(h.app_id() != config.appId)
			return refuse(s, ErrorCode::INVALID_AUTHENTICATION, "invalid application id");
		if(players >= config.maxClients)
			return refuse(s, ErrorCode::MAX_CCU_REACHED, "too many clients connected");
		s->appId = h.app_id();
		s->appVersion = h.app_version();
		s->user = h.user_name();
		enterPhase(s, Phase::AwaitRegion);
		tarnroom::Envelope e;
		auto* r = e.mutable_hello_reply();
		r->set_error_code(ErrorCode::OK);
		for(const auto& region : config.regions)
		{
			r->add_regions(region);
			r->add_region_servers(address());
		}
		send(s, e);
	}

	void onSelectRegion(const SessionPtr& s, const tarnroom::SelectRegion& r)
	{
		if(std::find(config.regions.begin(), config.regions.end(), r.region()) == config.regions.end())
			return refuseConnect(s, ErrorCode::INVALID_REGION, "region not served");
		s->appKey = s->appId + kKeySeparator + s->appVersion + kKeySeparator + r.region();
		enterPhase(s, Phase::Lobby);
		tarnroom::Envelope e;
		auto* c = e.mutable_connect_result();
		c->set_error_code(ErrorCode::OK);
		c->set_region(r.region());
		c->set_cluster("local");
		send(s, e);
	}

	static tarnroom::RoomOperation operationOf(const tarnroom::Envelope& e)
	{
		if(e.has_create_room())
			return tarnroom::ROOM_OPERATION_CREATE;
		if(e.has_join_room())
			return tarnroom::ROOM_OPERATION_JOIN;
		return tarnroom::ROOM_OPERATION_JOIN_RANDOM;
	}

	void roomError(const SessionPtr& s, const tarnroom::Envelope& request, int code, const std::string& text)
	{
		roomError(s, operationOf(request), code, text);
	}

	void roomError(const SessionPtr& s, tarnroom::RoomOperation op, int code, const std::string& text)
	{
		tarnroom::Envelope e;
		auto* r = e.mutable_room_result();
		r->set_operation(op);
		r->set_error_code(code);
		r->set_error_text(text);
		send(s, e);
	}

	// A property table or filter within its byte and entry caps.
	static bool readTable(const std::string& bytes, std::size_t maxBytes, std::size_t maxEntries, Hashtable& out)
	{
		return bytes.size() <= maxBytes &&
			Codec::decodeTable(bytes, out, nullptr, {maxEntries, Limits::kMaxHeldMultiple * maxBytes});
	}

	bool readPlayerProperties(const SessionPtr& s, tarnroom::RoomOperation op, const std::string& bytes, Hashtable& out)
	{
		if(readTable(bytes, Limits::kMaxPlayerPropertiesBytes, Limits::kMaxPropertyEntries, out))
			return true;
		++stats.malformedFrames;
		roomError(s, op, ErrorCode::OPERATION_INVALID, "player properties unreadable or too large");
		return false;
	}

	// Negative means the default (0); above the maximum means the maximum.
	int clampTtl(int ttl) const { return ttl < 0 ? 0 : std::min(ttl, config.maxTtlMs); }

	void onCreateRoom(const SessionPtr& s, const tarnroom::CreateRoom& c)
	{
		const auto op = tarnroom::ROOM_OPERATION_CREATE;
		Hashtable playerProperties, roomProperties;
		if(!readPlayerProperties(s, op, c.player_properties(), playerProperties))
			return;
		const auto& settings = c.settings();
		if(!nameFits(c.name()) ||
			!readTable(settings.custom_room_properties(), Limits::kMaxRoomPropertiesBytes, Limits::kMaxPropertyEntries,
				roomProperties))
		{
			++stats.malformedFrames;
			return roomError(s, op, ErrorCode::OPERATION_INVALID, "room name or room properties unusable");
		}
		std::string name = c.name();
		if(name.empty())
			do
				name = "room-" + std::to_string(++generatedNames);
			while(findRoom(s->appKey, name));
		if(findRoom(s->appKey, name))
			return roomError(s, op, ErrorCode::GAME_ID_ALREADY_EXISTS, "a room of that name exists");
		if(rooms.size() >= config.maxRooms)
			return roomError(s, op, ErrorCode::SERVER_FULL, "the service holds as many rooms as it may");
		if(const auto it = addresses.find(s->address); it != addresses.end() && it->second.rooms >= config.maxRoomsPerAddress)
			return roomError(s, op, ErrorCode::SERVER_FULL, "this address holds as many rooms as it may");
		if(settings.custom_room_properties().size() + playerBytes(s->user, c.player_properties()) > config.maxRoomBytes)
			return roomError(s, op, ErrorCode::OPERATION_INVALID, "the room would hold more than a room may");

		auto room = std::make_unique<Room>();
		room->appKey = s->appKey;
		room->name = name;
		room->key = s->appKey + kKeySeparator + name;
		room->order = ++roomOrder;
		room->creatorAddress = s->address;
		room->visible = settings.is_visible();
		room->open = settings.is_open();
		const int wanted = static_cast<int>(std::min<std::uint32_t>(settings.max_players(), 255));
		room->maxPlayers = wanted == 0 ? config.maxPlayersPerRoom : std::min(wanted, config.maxPlayersPerRoom);
		room->playerTtl = clampTtl(settings.player_ttl());
		room->emptyTtl = clampTtl(settings.empty_room_ttl());
		room->suppressEvents = settings.suppress_room_events();
		room->publishUserId = settings.publish_user_id();
		room->customProperties = std::move(roomProperties);
		room->encodedCustomProperties = settings.custom_room_properties();
		room->bytes = room->encodedCustomProperties.size();
		++use(s->address).rooms;
		Room& r = *room;
		rooms.emplace(room->key, std::move(room));
		log("room " + name + " created");
		join(s, r, op, c.player_properties());
	}

	void onJoinRoom(const SessionPtr& s, const tarnroom::JoinRoom& j)
	{
		const auto op = tarnroom::ROOM_OPERATION_JOIN;
		Hashtable playerProperties;
		if(!readPlayerProperties(s, op, j.player_properties(), playerProperties))
			return;
		Room* room = nameFits(j.name()) ? findRoom(s->appKey, j.name()) : nullptr;
		if(!room)
			return roomError(s, op, ErrorCode::GAME_DOES_NOT_EXIST, "no room of that name");
		if(!room->open)
			return roomError(s, op, ErrorCode::GAME_CLOSED, "the room is closed");
		if(isFull(*room))
			return roomError(s, op, ErrorCode::GAME_FULL, "the room is full");
		if(!fits(*room, playerBytes(s->user, j.player_properties())))
			return roomError(s, op, ErrorCode::GAME_FULL, "the room holds as much as a room may");
		join(s, *room, op, j.player_properties());
	}

	// What a player costs its room.
	static std::size_t playerBytes(const std::string& name, const std::string& encodedProperties)
	{
		return kActorOverheadBytes + name.size() + encodedProperties.size();
	}

	bool fits(const Room& room, std::size_t more) const { return room.bytes + more <= config.maxRoomBytes; }

	static bool matchesFilter(const Room& room, const Hashtable& filter)
	{
		for(const auto& [k, v] : filter.entries())
		{
			const Object* value = room.customProperties.getValueObject(k);
			if(!value || *value != v)
				return false;
		}
		return true;
	}

	void onJoinRandomRoom(const SessionPtr& s, const tarnroom::JoinRandomRoom& j)
	{
		const auto op = tarnroom::ROOM_OPERATION_JOIN_RANDOM;
		Hashtable playerProperties, filter;
		if(!readPlayerProperties(s, op, j.player_properties(), playerProperties))
			return;
		if(!readTable(j.expected_room_properties(), Limits::kMaxRoomPropertiesBytes, Limits::kMaxFilterEntries, filter))
		{
			++stats.malformedFrames;
			return roomError(s, op, ErrorCode::OPERATION_INVALID, "room filter unreadable or too large");
		}
		// Comparing the filter with a room costs at most the filter's bytes. The search stops
		// where its work would pass the bound; it is paid from the player's byte allowance, and
		// one that would need more than is left is refused. Its work counts in the turn too.
		const std::size_t joinerBytes = playerBytes(s->user, j.player_properties());
		const std::size_t perRoom = std::max<std::size_t>(j.expected_room_properties().size(), 1);
		refillAllowance(*s);
		const std::size_t allowance = static_cast<std::size_t>(std::max<std::int64_t>(s->byteCredit, 0) / 1000);
		std::size_t matchWork = 0;
		bool overRate = false;
		Room* best = nullptr;
		for(auto& [key, room] : rooms)
		{
			if(room->appKey != s->appKey || !room->open || !room->visible || isFull(*room) || !fits(*room, joinerBytes))
				continue;
			if(j.max_players() != 0 && static_cast<std::uint32_t>(room->maxPlayers) != j.max_players())
				continue;
			if(best && room->order > best->order)
				continue;
			if(matchWork + perRoom > config.maxMatchWorkBytes)
				break;
			if(matchWork + perRoom > allowance)
			{
				overRate = true;
				break;
			}
			matchWork += perRoom;
			if(matchesFilter(*room, filter))
				best = room.get();
		}
		s->work += matchWork;
		s->byteCredit -= static_cast<std::int64_t>(matchWork) * 1000;
		if(overRate)
		{
			refusedForRate(*s);
			return roomError(s, op, ErrorCode::OPERATION_DENIED, "searching faster than a player may");
		}
		if(!best)
			return roomError(s, op, ErrorCode::NO_MATCH_FOUND, "no open room matches");
		join(s, *best, op, j.player_properties());
	}

	bool isFull(const Room& room) const
	{
		return static_cast<int>(room.actors.size()) >= room.maxPlayers || room.nextActor == INT_MAX;
	}

	static void fillActor(tarnroom::Actor& out, const Actor& a)
	{
		out.set_number(a.number);
		out.set_name(a.name);
		out.set_properties(a.encodedProperties);
		out.set_inactive(a.inactive);
	}

	void join(const SessionPtr& s, Room& room, tarnroom::RoomOperation op, const std::string& encoded)
	{
		Actor actor;
		actor.number = room.nextActor++;
		actor.name = s->user;
		actor.encodedProperties = encoded;
		actor.address = s->address;
		actor.session = s;
		room.bytes += playerBytes(actor.name, actor.encodedProperties);
		const int number = actor.number;
		room.actors.emplace(number, std::move(actor));
		room.emptySince.reset();
		enterPhase(s, Phase::InRoom);
		s->roomKey = room.key;
		s->actor = number;

		// The result first: the joiner knows the room before any event of it.
		tarnroom::Envelope result;
		auto* r = result.mutable_room_result();
		r->set_operation(op);
		r->set_error_code(ErrorCode::OK);
		r->set_local_number(number);
		r->set_room_name(room.name);
		auto* settings = r->mutable_settings();
		settings->set_is_visible(room.visible);
		settings->set_is_open(room.open);
		settings->set_max_players(static_cast<std::uint32_t>(room.maxPlayers));
		settings->set_player_ttl(room.playerTtl);
		settings->set_empty_room_ttl(room.emptyTtl);
		settings->set_suppress_room_events(room.suppressEvents);
		settings->set_publish_user_id(room.publishUserId);
		settings->set_custom_room_properties(room.encodedCustomProperties);
		for(const auto& [n, a] : room.actors)
			fillActor(*r->add_actors(), a);
		send(s, result);

		if(room.suppressEvents)
			return;
		tarnroom::Envelope event;
		auto* j = event.mutable_join_event();
		fillActor(*j->mutable_joiner(), room.actors.at(number));
		for(const auto& [n, a] : room.actors)
			j->add_actor_numbers(n);
		for(const auto& [n, a] : room.actors)
			if(a.session)
				send(a.session, event);
	}

	void broadcastLeave(Room& room, int number, bool inactive)
	{
		if(room.suppressEvents)
			return;
		tarnroom::Envelope e;
		e.mutable_leave_event()->set_number(number);
		e.mutable_leave_event()->set_inactive(inactive);
		for(const auto& [n, a] : room.actors)
			if(n != number && a.session)
				send(a.session, e);
	}

	// A player left the room (canComeBack: it may return within the player time-to-live).
	void actorGone(Room& room, int number, bool canComeBack)
	{
		auto it = room.actors.find(number);
		if(it == room.actors.end())
			return;
		Actor& actor = it->second;
		actor.session.reset();
		actor.held.reset();
		if(canComeBack && room.playerTtl > 0)
		{
			// Its room still holds it, and its address counts it until it is gone.
			actor.inactive = true;
			actor.removeAt = now() + room.playerTtl;
			++inactivePlayers;
			++use(actor.address).inactivePlayers;
			broadcastLeave(room, number, true);
			return;
		}
		if(actor.inactive)
		{
			--inactivePlayers;
			release(actor.address, &AddressUse::inactivePlayers);
		}
		const std::size_t bytes = playerBytes(actor.name, actor.encodedProperties);
		room.bytes -= bytes;
		releasedSinceTrim += bytes;
		room.actors.erase(it);
		broadcastLeave(room, number, false);
		if(room.actors.empty())
			room.emptySince = now();
	}

	void onLeaveRoom(const SessionPtr& s, const tarnroom::LeaveRoom& l)
	{
		Room* room = findRoomByKey(s->roomKey);
		enterPhase(s, Phase::Lobby);
		s->roomKey.clear();
		if(room)
			actorGone(*room, s->actor, l.will_come_back());
		s->actor = 0;
		tarnroom::Envelope e;
		e.mutable_leave_result()->set_error_code(ErrorCode::OK);
		send(s, e);
		// A room left empty with no time-to-live goes now, not at the next tick.
		if(room && room->actors.empty() && room->emptyTtl == 0)
			removeRoom(room->key);
	}

	void onSetProperties(const SessionPtr& s, const tarnroom::SetPlayerProperties& p)
	{
		Room* room = findRoomByKey(s->roomKey);
		if(!room)
			return;
		if(!withinRate(s, p.changes().size()))
			return;
		// A change is never larger than the properties it may leave behind.
		Hashtable changes;
		if(!readTable(p.changes(), Limits::kMaxPlayerPropertiesBytes, Limits::kMaxPropertyEntries, changes))
			return badRequest(s, "property change unreadable or too large");
		auto found = room->actors.find(s->actor);
		if(found == room->actors.end())
			return;
		Actor& actor = found->second;
		Hashtable stored;
		if(!Codec::decodeTable(actor.encodedProperties, stored, nullptr, Limits::kMaxPropertyEntries))
			return badRequest(s, "player properties unreadable");
		Hashtable merged = Codec::mergeChanges(stored, changes);
		std::string encoded;
		if(Codec::entryCount(merged) > Limits::kMaxPropertyEntries || !Codec::encodeTable(merged, encoded) ||
			encoded.size() > Limits::kMaxPlayerPropertiesBytes)
			return badRequest(s, "player properties too large");
		const std::size_t before = playerBytes(actor.name, actor.encodedProperties);
		const std::size_t after = playerBytes(actor.name, encoded);
		if(after > before && !fits(*room, after - before))
			return badRequest(s, "the room holds as much as a room may");
		room->bytes = room->bytes - before + after;
		actor.encodedProperties = std::move(encoded);
		s->work += p.changes().size() + before + after;
		tarnroom::Envelope e;
		e.mutable_properties_changed()->set_number(actor.number);
		e.mutable_properties_changed()->set_changes(p.changes());
		for(const auto& [n, a] : room->actors)
			if(n != actor.number && a.session)
				send(a.session, e);
	}

	// Takes one message of this many bytes from the player's allowance, which refills at the
	// configured rate up to a second's worth; false (and the answer sent) when it is spent.
	bool withinRate(const SessionPtr& s, std::size_t bytes)
	{
		if(takeAllowance(*s, bytes))
			return true;
		refusedForRate(*s);
		serverError(s, ErrorCode::OPERATION_DENIED, "sending faster than a player may");
		return false;
	}

	// A sender over its rate yields the rest of its turn with each refusal.
	void refusedForRate(Session& s)
	{
		++stats.refusedForRate;
		s.work = std::max(s.work, config.turnWorkBytes);
	}

	// A message (an event or a property change) counts against both allowances; a room
	// request only against the bytes.
	bool takeAllowance(Session& s, std::size_t bytes, bool message = true)
	{
		refillAllowance(s);
		const std::int64_t cost = static_cast<std::int64_t>(bytes) * 1000;
		if((message && s.eventCredit < 1000) || s.byteCredit < cost)
			return false;
		if(message)
			s.eventCredit -= 1000;
		s.byteCredit -= cost;
		return true;
	}

	void refillAllowance(Session& s)
	{
		const std::int64_t t = now();
		const std::int64_t eventsCap = static_cast<std::int64_t>(config.eventsPerSecond) * 1000;
		const std::int64_t bytesCap = static_cast<std::int64_t>(config.eventBytesPerSecond) * 1000;
		if(s.eventCredit < 0)
			s.eventCredit = eventsCap, s.byteCredit = bytesCap;
		const std::int64_t elapsed = std::clamp<std::int64_t>(t - s.rateSince, 0, 1000);
		s.rateSince = t;
		s.eventCredit = std::min(eventsCap, s.eventCredit + elapsed * static_cast<std::int64_t>(config.eventsPerSecond));
		s.byteCredit = std::min(bytesCap, s.byteCredit + elapsed * static_cast<std::int64_t>(config.eventBytesPerSecond));
	}

	UnreliableFaults faultsFor(const std::string& roomName)
	{
		std::lock_guard lock(faultsMutex);
		auto it = roomFaults.find(roomName);
		return it == roomFaults.end() ? config.unreliableFaults : it->second;
	}

	void onRaiseEvent(const SessionPtr& s, const tarnroom::RaiseEvent& r)
	{
		Room* room = findRoomByKey(s->roomKey);
		if(!room)
			return;
		if(r.code() > ExitGames::LoadBalancing::MAX_CUSTOM_EVENT_CODE)
			return badRequest(s, "event code reserved");
		// Over-rate traffic is refused before it costs a decode.
		if(!withinRate(s, r.content().size()))
			return;
		Object content;
		if(r.content().size() > Limits::kMaxEventContentBytes ||
			!Codec::decode(r.content(), content, nullptr, {Limits::kMaxTableEntries, config.maxEventContentCost}))
			return badRequest(s, "event content unreadable or too large");

		tarnroom::Envelope e;
		auto* c = e.mutable_custom_event();
		c->set_sender(s->actor);
		c->set_code(r.code());
		c->set_content(r.content());
		std::string frame;
		if(!Framing::appendFrame(e, Limits::kMaxServiceFrameBytes, frame))
			return log("an event of connection " + std::to_string(s->id) + " exceeds the frame limit; not sent");

		if(r.target_players_size() > Limits::kMaxPlayersPerRoom)
			return badRequest(s, "more target players than a room holds");
		std::vector<Actor*> receivers;
		if(r.target_players_size() > 0)
		{
			for(auto& [n, a] : room->actors)
				if(a.session && std::find(r.target_players().begin(), r.target_players().end(), n) != r.target_players().end())
					receivers.push_back(&a);
		}
		else
		{
			for(auto& [n, a] : room->actors)
			{
				if(!a.session)
					continue;
				if(r.receiver_group() == ReceiverGroup::MASTER_CLIENT)
				{
					// The lowest active number is the master client.
					receivers.push_back(&a);
					break;
				}
				if(n != s->actor || r.receiver_group() == ReceiverGroup::ALL)
					receivers.push_back(&a);
			}
		}

		// Each receiver's copy is work of this request.
		s->work += frame.size() * receivers.size();
		const UnreliableFaults faults = r.reliable() ? UnreliableFaults{} : faultsFor(room->name);
		for(Actor* a : receivers)
		{
			// A copy: an overflow below may drop the receiver's session from its actor.
			const SessionPtr target = a->session;
			if(!target)
				continue;
			if(r.reliable())
			{
				sendFrame(target, frame);
				continue;
			}
			++a->unreliableCount;
			if(faults.dropEveryNth && a->unreliableCount % faults.dropEveryNth == 0)
				continue;
			if(faults.reorderPairs)
			{
				if(!a->held)
				{
					a->held = e;
					continue;
				}
				const tarnroom::Envelope earlier = std::move(*a->held);
				a->held.reset();
				sendFrame(target, frame);
				send(target, earlier);
				continue;
			}
			sendFrame(target, frame);
		}
	}

	// ---- rooms and time ----

	Room* findRoomByKey(const std::string& key)
	{
		auto it = rooms.find(key);
		return it == rooms.end() ? nullptr : it->second.get();
	}

	Room* findRoom(const std::string& appKey, const std::string& name)
	{
		return findRoomByKey(appKey + kKeySeparator + name);
	}

	void sweepRooms()
	{
		const std::int64_t t = now();
		for(auto it = rooms.begin(); it != rooms.end();)
		{
			Room& room = *it->second;
			std::vector<int> expired;
			for(const auto& [n, a] : room.actors)
				if(a.inactive && a.removeAt <= t)
					expired.push_back(n);
			for(int n : expired)
				actorGone(room, n, false);
			++it;
			if(room.actors.empty() && room.emptySince && t - *room.emptySince >= room.emptyTtl)
				removeRoom(room.key);
		}
	}

	void removeRoom(std::string key)
	{
		auto it = rooms.find(key);
		if(it == rooms.end())
			return;
		release(it->second->creatorAddress, &AddressUse::rooms);
		for(const auto& [n, a] : it->second->actors)
			if(a.inactive)
			{
				--inactivePlayers;
				release(a.address, &AddressUse::inactivePlayers);
			}
		releasedSinceTrim += it->second->bytes;
		log("room " + it->second->name + " removed");
		rooms.erase(it);
	}

	void sweepConnections()
	{
		const std::int64_t t = now();
		std::vector<SessionPtr> late;
		for(const auto& [id, s] : sessions)
		{
			const bool helloLate = s->phase == Phase::AwaitHello && t - s->acceptedAt >= config.helloDeadline.count();
			const bool frameLate = s->frameSince && t - *s->frameSince >= config.frameDeadline.count();
			const bool refusalLate = s->phase == Phase::Closing && t - s->closingSince >= config.frameDeadline.count();
			if(helloLate || frameLate || refusalLate || silent(*s, t))
				late.push_back(s);
		}
		for(const SessionPtr& s : late)
		{
			if(s->closed)
				continue;
			if(s->phase == Phase::Closing)
				closeSession(s, s->closeReason + "; the answer was not taken in time");
			else if(s->frameSince && t - *s->frameSince >= config.frameDeadline.count())
				dropForInput(s, "frame incomplete past the deadline");
			else if(s->phase == Phase::AwaitHello)
				dropForInput(s, "no hello within the deadline");
			else
				dropForInput(s, "silent past the deadline");
		}
	}

	// Past its hello a connection must keep talking, if only with keep-alives.
	bool silent(const Session& s, std::int64_t t) const
	{
		return s.phase != Phase::AwaitHello && s.phase != Phase::Closing && t - s.heardAt >= config.silenceDeadline.count();
	}

	void sweep()
	{
		sweepConnections();
		sweepRooms();
		// Hand memory that dropped clients and rooms held back to the system, rather than keep
		// the peak; once nobody is connected whatever is left over goes too.
		if(releasedSinceTrim >= kTrimAfterBytes || (sessions.empty() && releasedSinceTrim > 0))
		{
			releasedSinceTrim = 0;
			::malloc_trim(0);
		}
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

	RoomServiceStats currentStats()
	{
		sweep();
		RoomServiceStats s = stats;
		s.connections = sessions.size();
		s.pendingHellos = pending.size();
		for(const auto& [id, session] : sessions)
			s.partialFrames += session->frameSince.has_value();
		s.rooms = rooms.size();
		for(const auto& [key, room] : rooms)
			s.roomBytes += room->bytes;
		s.inactivePlayers = inactivePlayers;
		s.queuedOutputBytes = queuedOutput;
		s.logLines = serviceLog.queued();
		s.logLinesDropped = serviceLog.dropped();
		return s;
	}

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
	std::map<std::string, std::unique_ptr<Room>> rooms;
	std::uint64_t nextSessionId = 0;
	std::uint64_t roomOrder = 0;
	std::uint64_t generatedNames = 0;
	RoomServiceStats stats;

	std::mutex faultsMutex;
	std::map<std::string, UnreliableFaults> roomFaults;
};

RoomService::RoomService(RoomServiceConfig config) : mImpl(std::make_unique<Impl>(std::move(config))) {}

RoomService::~RoomService()
{
	stop();
}

bool RoomService::listen(std::string* error)
{
	return mImpl->listen(error);
}

bool RoomService::start(std::string* error)
{
	return TarnService::startOnThread(*mImpl, error);
}

bool RoomService::run(std::string* error)
{
	return TarnService::runHere(*mImpl, error, mImpl->config.stopOnSignals);
}

void RoomService::stop()
{
	TarnService::stopAndJoin(*mImpl);
}

std::uint16_t RoomService::port() const
{
	return mImpl->port;
}

std::string RoomService::address() const
{
	return mImpl->address();
}

void RoomService::setRoomFaults(const std::string& roomName, UnreliableFaults faults)
{
	std::lock_guard lock(mImpl->faultsMutex);
	mImpl->roomFaults[roomName] = faults;
}

std::optional<RoomServiceStats> RoomService::stats(std::chrono::milliseconds timeout) const
{
	if(!mImpl->running)
		return mImpl->stopped ? std::nullopt : std::optional(mImpl->currentStats());
	auto promise = std::make_shared<std::promise<RoomServiceStats>>();
	auto future = promise->get_future();
	asio::post(mImpl->io, [impl = mImpl.get(), promise] { promise->set_value(impl->currentStats()); });
	if(future.wait_for(timeout) != std::future_status::ready)
		return std::nullopt;
	return future.get();
}

bool parseRoomServiceArguments(
	const std::vector<std::string>& args, RoomServiceConfig& config, std::string& error, std::string* help)
{
	CLI::App app("Runs the local realtime room service until interrupted.", "tarn room-service");
	unsigned port = config.port;
	std::string regions;
	long long helloMs = config.helloDeadline.count();
	app.add_option("--port", port, "the port to listen on (0: any)")->check(CLI::Range(0, 65535))->capture_default_str();
	app.add_option("--bind", config.bindAddress, "the address to listen on")
		->check(TarnService::nonEmpty())
		->capture_default_str();
	app.add_option("--app-id", config.appId, "the application id clients must name")
		->check(CLI::Validator(
			[](std::string& value) { return value.empty() || !nameFits(value) ? "bad application id" : std::string(); },
			"ID"));
	app.add_option("--regions", regions, "the regions served, comma-separated");
	app.add_option("--max-clients", config.maxClients, "players at once")
		->check(CLI::Range(1, 100000))
		->capture_default_str();
	app.add_option("--max-rooms", config.maxRooms, "rooms at once")->check(CLI::Range(1, 100000))->capture_default_str();
	app.add_option("--hello-deadline-ms", helloMs, "time a connection has for its hello")
		->check(CLI::Range(1, 600000))
		->capture_default_str();
	if(!TarnService::readServiceArguments(app, args, error, help))
		return false;
	if(app.count("--regions"))
	{
		std::vector<std::string> named;
		std::size_t start = 0;
		while(start <= regions.size())
		{
			const std::size_t comma = std::min(regions.find(',', start), regions.size());
			if(comma > start)
				named.push_back(regions.substr(start, comma - start));
			start = comma + 1;
		}
		if(named.empty())
			return error = "no region named", false;
		config.regions = std::move(named);
	}
	config.port = static_cast<std::uint16_t>(port);
	config.helloDeadline = std::chrono::milliseconds(helloMs);
	return true;
}

int runRoomServiceUntilSignalled(RoomServiceConfig config, int outFd)
{
	// A log reader that goes away must not end the service.
	std::signal(SIGPIPE, SIG_IGN);
	config.stopOnSignals = true;
	if(!config.log && config.logFd < 0)
		config.logFd = outFd;
	RoomService service(std::move(config));
	std::string error;
	if(!service.listen(&error))
	{
		const std::string text = "room service: " + error + "\n";
		[[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
		return 1;
	}
	const std::string ready = "room service listening on " + service.address() + "\n";
	[[maybe_unused]] const ssize_t n = ::write(outFd, ready.data(), ready.size());
	return service.run(&error) ? 0 : 1;
}

} // namespace TarnPhoton
