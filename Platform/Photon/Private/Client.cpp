#include "ExitGames/LoadBalancing/Client.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include <asio.hpp>

#include "Framing.h"
#include "Internal.h"
#include "TarnPhoton/ClientProbe.h"
#include "TarnPhoton/Settings.h"
#include "Utf8.h"
#include "ValueCodec.h"

namespace ExitGames::LoadBalancing
{
using namespace ExitGames::Common;
namespace Limits = TarnPhoton::Limits;
using detail::PlayerAccess;
using detail::RoomAccess;

namespace
{
// Arrived items wait here until service(); reading pauses while this many, or this many
// bytes of them, wait.
constexpr std::size_t kMaxInboundItems = 4096;
constexpr std::size_t kMaxInboundBytes = 8 * 1024 * 1024;
// Network handlers run per service(): bounds the time one call takes.
constexpr int kMaxHandlersPerService = 512;
constexpr auto kConnectTimeout = std::chrono::seconds(10);
constexpr std::size_t kReadChunk = 16 * 1024;

std::int64_t steadyNowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

std::mutex gRegistryMutex;
std::vector<Client*> gLiveClients;
std::size_t gConstructedClients = 0;
std::atomic<int> gAttachedProbes{0};

// Appends a call to a record list while a probe is attached; null otherwise.
template <typename T>
T* note(std::vector<T>& list, T call)
{
	if(gAttachedProbes.load(std::memory_order_relaxed) == 0)
		return nullptr;
	list.push_back(std::move(call));
	return &list.back();
}

template <typename T>
bool markSent(T* call, bool sent)
{
	if(call)
		call->sent = sent;
	return sent;
}

std::vector<std::string> toStrings(const JVector<JString>& items)
{
	std::vector<std::string> out;
	for(const JString& item : items)
		out.push_back(item.str());
	return out;
}

bool nameFits(const JString& name)
{
	return name.size() <= Limits::kMaxNameBytes && TarnPhoton::isUtf8(name.str());
}

void fillSettings(tarnroom::RoomSettings& out, const RoomOptions& options, const std::string& properties)
{
	out.set_is_visible(options.getIsVisible());
	out.set_is_open(options.getIsOpen());
	out.set_max_players(options.getMaxPlayers());
	out.set_player_ttl(options.getPlayerTtl());
	out.set_empty_room_ttl(options.getEmptyRoomTtl());
	out.set_suppress_room_events(options.getSuppressRoomEvents());
	out.set_publish_user_id(options.getPublishUserID());
	out.set_custom_room_properties(properties);
}
} // namespace

struct Client::Impl final : detail::LocalPropertySink
{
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

	Impl(Listener& l, const JString& appID, const JString& version, nByte regionMode)
		: listener(l), appId(appID), appVersion(version), regionSelectionMode(regionMode), connectTimer(io)
	{
		PlayerAccess::setSink(localPlayer, this);
	}

	~Impl()
	{
		// No goodbye: the service sees a dropped connection.
		if(socket)
		{
			asio::error_code ignored;
			socket->close(ignored);
		}
	}

	void log(int level, const std::string& line)
	{
		if(level <= debugLevel)
			Base::log(level, JString("Client: " + line));
	}

	// ---- network, run only inside service() and waitForNetwork() ----

	bool open(const asio::ip::tcp::endpoint& endpoint)
	{
		if(socket)
		{
			asio::error_code ignored;
			socket->close(ignored);
		}
		socket = std::make_unique<asio::ip::tcp::socket>(io);
		reader = TarnPhoton::Framing::FrameReader(Limits::kMaxServiceFrameBytes);
		outQueue.clear();
		outBytes = 0;
		writing = reading = readPaused = closing = tcpConnected = false;
		keepAlive = TarnPhoton::keepAliveInterval().count();
		++connection;
		const auto gen = ++generation;
		socket->async_connect(endpoint, [this, gen](const asio::error_code& ec) { onConnected(gen, ec); });
		connectTimer.expires_after(kConnectTimeout);
		connectTimer.async_wait([this, gen](const asio::error_code& ec) {
			if(!ec && gen == generation && !tcpConnected)
				drop(Item::Kind::ConnectFailed, StatusCode::TIMEOUT_DISCONNECT, "connect timed out");
		});
		return true;
	}

	// Ends the connection; later handlers of it see a stale generation and do nothing.
	void closeSocket()
	{
		if(socket)
		{
			asio::error_code ignored;
			socket->close(ignored);
		}
		connectTimer.cancel();
		++generation;
		tcpConnected = false;
		closing = false;
	}

	void drop(Item::Kind kind, int code, std::string text)
	{
		closeSocket();
		push(Item{kind, {}, code, std::move(text), {}});
	}

	void push(Item item)
	{
		item.connection = connection;
		item.bytes = item.envelope.SpaceUsedLong();
		inboundBytes += item.bytes;
		inbound.push_back(std::move(item));
	}

	bool inboundFull() const { return inbound.size() >= kMaxInboundItems || inboundBytes >= kMaxInboundBytes; }

	void onConnected(std::uint64_t gen, const asio::error_code& ec)
	{
		if(gen != generation)
			return;
		connectTimer.cancel();
		if(ec)
		{
			drop(Item::Kind::ConnectFailed, StatusCode::EXCEPTION_ON_CONNECT, ec.message());
			return;
		}
		tcpConnected = true;
		asio::error_code ignored;
		socket->set_option(asio::ip::tcp::no_delay(true), ignored);
		startRead();
		tarnroom::Envelope hello;
		auto* h = hello.mutable_hello();
		h->set_app_id(appId.str());
		h->set_app_version(appVersion.str());
		h->set_user_name(localPlayer.getName().str());
		send(hello);
	}

	void startRead()
	{
		if(reading || readPaused || !tcpConnected)
			return;
		reading = true;
		const auto gen = generation;
		socket->async_read_some(asio::buffer(readBuffer),
			[this, gen](const asio::error_code& ec, std::size_t n) { onRead(gen, ec, n); });
	}

	void onRead(std::uint64_t gen, const asio::error_code& ec, std::size_t n)
	{
		if(gen != generation)
			return;
		reading = false;
		if(ec)
		{
			if(ec == asio::error::eof)
				drop(Item::Kind::ConnectionLost, StatusCode::DISCONNECT_BY_SERVER, "connection closed by the service");
			else
				drop(Item::Kind::ConnectionLost, StatusCode::INTERNAL_RECEIVE_EXCEPTION, ec.message());
			return;
		}
		reader.feed(readBuffer.data(), n);
		std::string frame;
		for(;;)
		{
			const auto result = reader.next(frame);
			if(result == TarnPhoton::Framing::FrameReader::Result::NeedMore)
				break;
			if(result == TarnPhoton::Framing::FrameReader::Result::Oversized)
			{
				drop(Item::Kind::ConnectionLost, StatusCode::INTERNAL_RECEIVE_EXCEPTION, "oversized frame from the service");
				return;
			}
			Item item{Item::Kind::Envelope, {}, 0, {}, {}};
			if(!item.envelope.ParseFromString(frame) || item.envelope.body_case() == tarnroom::Envelope::BODY_NOT_SET)
			{
				item.kind = Item::Kind::Malformed;
				item.envelope.Clear();
			}
			push(std::move(item));
		}
		if(inboundFull())
			readPaused = true;
		else
			startRead();
	}

	bool send(const tarnroom::Envelope& envelope)
	{
		if(!tcpConnected || closing)
			return false;
		std::string frame;
		if(!TarnPhoton::Framing::appendFrame(envelope, Limits::kMaxClientFrameBytes, frame))
		{
			log(DebugLevel::ERRORS, "request larger than a frame, not sent");
			return false;
		}
		if(outBytes + frame.size() > Limits::kMaxClientPendingBytes)
		{
			log(DebugLevel::WARNINGS, "outgoing queue full, request refused");
			return false;
		}
		outBytes += frame.size();
		outQueue.push_back(std::move(frame));
		lastSentAt = now();
		if(!writing)
			startWrite();
		return true;
	}

	void startWrite()
	{
		writing = true;
		const auto gen = generation;
		asio::async_write(*socket, asio::buffer(outQueue.front()),
			[this, gen](const asio::error_code& ec, std::size_t) { onWrite(gen, ec); });
	}

	void onWrite(std::uint64_t gen, const asio::error_code& ec)
	{
		if(gen != generation)
			return;
		writing = false;
		if(ec)
		{
			drop(Item::Kind::ConnectionLost, StatusCode::SEND_ERROR, ec.message());
			return;
		}
		outBytes -= outQueue.front().size();
		outQueue.pop_front();
		if(!outQueue.empty())
			startWrite();
		else if(closing)
			drop(Item::Kind::Closed, 0, {});
	}

	std::int64_t now() const { return clock ? clock() : steadyNowMs(); }

	// The service closes a connection that stays silent; an idle player says it is there.
	void keepAliveIfQuiet()
	{
		if(tcpConnected && !closing && now() - lastSentAt >= keepAlive)
		{
			tarnroom::Envelope e;
			e.mutable_keep_alive();
			send(e);
		}
	}

	void pollNetwork()
	{
		io.restart();
		for(int i = 0; i < kMaxHandlersPerService && io.poll_one(); ++i)
		{
		}
	}

	// ---- connection states: every change goes through here ----

	void enterState(int next)
	{
		if(state == next)
			return;
		log(DebugLevel::ALL, "state " + std::to_string(state) + " -> " + std::to_string(next));
		state = next;
	}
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

	// ---- delivery, inside service() ----

	void leaveRoomState()
	{
		RoomAccess::clear(room);
		PlayerAccess::setNumber(localPlayer, -1);
		pendingRoomOp = RoomOp::None;
	}

	void failConnect(int code, const std::string& text)
	{
		connectResultPending = false;
		becomeDisconnected();
		leaveRoomState();
		log(DebugLevel::WARNINGS, "connect failed (" + std::to_string(code) + "): " + text);
		listener.connectReturn(code, JString(text), JString(), JString());
		listener.disconnectReturn();
	}

	bool decodeProperties(const std::string& bytes, Hashtable& out, const char* what)
	{
		std::string error;
		if(TarnPhoton::Codec::decodeTable(bytes, out, &error, TarnPhoton::Codec::propertyCaps()))
			return true;
		log(DebugLevel::WARNINGS, std::string(what) + " dropped: " + error);
		listener.warningReturn(ClientCode::MALFORMED_MESSAGE_DROPPED);
		return false;
	}

	void dispatch(Item& item)
	{
		if(item.kind != Item::Kind::Injected && item.connection != connection)
			return;
		switch(item.kind)
		{
		case Item::Kind::Injected: item.call(listener); return;
		case Item::Kind::Malformed:
			log(DebugLevel::WARNINGS, "unreadable message from the service dropped");
			listener.warningReturn(ClientCode::MALFORMED_MESSAGE_DROPPED);
			return;
		case Item::Kind::ConnectFailed:
			if(connectResultPending)
				failConnect(item.code, item.text);
			return;
		case Item::Kind::ConnectionLost:
		case Item::Kind::Closed:
			if(state == PeerStates::Disconnected || state == PeerStates::Uninitialized)
				return;
			if(connectResultPending && item.kind == Item::Kind::ConnectionLost)
			{
				failConnect(item.code, item.text);
				return;
			}
			{
				const bool lost = item.kind == Item::Kind::ConnectionLost && state != PeerStates::Disconnecting;
				connectResultPending = false;
				becomeDisconnected();
				leaveRoomState();
				if(lost)
				{
					log(DebugLevel::WARNINGS, "connection lost (" + std::to_string(item.code) + "): " + item.text);
					listener.connectionErrorReturn(item.code);
				}
				listener.disconnectReturn();
			}
			return;
		case Item::Kind::Envelope: dispatchEnvelope(item.envelope); return;
		}
	}

	void dispatchEnvelope(const tarnroom::Envelope& e)
	{
		switch(e.body_case())
		{
		case tarnroom::Envelope::kHelloReply: onHelloReply(e.hello_reply()); break;
		case tarnroom::Envelope::kConnectResult: onConnectResult(e.connect_result()); break;
		case tarnroom::Envelope::kRoomResult: onRoomResult(e.room_result()); break;
		case tarnroom::Envelope::kJoinEvent: onJoinEvent(e.join_event()); break;
		case tarnroom::Envelope::kLeaveEvent: onLeaveEvent(e.leave_event()); break;
		case tarnroom::Envelope::kCustomEvent: onCustomEvent(e.custom_event()); break;
		case tarnroom::Envelope::kPropertiesChanged: onPropertiesChanged(e.properties_changed()); break;
		case tarnroom::Envelope::kLeaveResult: onLeaveResult(e.leave_result()); break;
		case tarnroom::Envelope::kServerError:
			log(DebugLevel::WARNINGS, "service refused a request: " + e.server_error().error_text());
			listener.serverErrorReturn(e.server_error().error_code());
			break;
		default: log(DebugLevel::WARNINGS, "unexpected message from the service dropped"); break;
		}
	}

	void onHelloReply(const tarnroom::HelloReply& r)
	{
		if(state != PeerStates::ConnectingToNameserver)
			return;
		if(r.error_code() != ErrorCode::OK)
		{
			closeSocket();
			failConnect(r.error_code(), r.error_text());
			return;
		}
		regions.removeAllElements();
		JVector<JString> servers;
		for(const auto& region : r.regions())
			regions.addElement(JString(region));
		for(const auto& server : r.region_servers())
			servers.addElement(JString(server));
		if(regionSelectionMode == RegionSelectionMode::SELECT)
		{
			awaitRegionSelection();
			listener.onAvailableRegions(regions, servers);
			return;
		}
		awaitRegionSelection();
		if(!requestRegion(regions.getIsEmpty() ? JString() : regions[0]))
			failConnect(ErrorCode::INVALID_REGION, "the service lists no region");
	}

	bool requestRegion(const JString& region)
	{
		if(state != PeerStates::WaitingForRegionSelection || region.empty() || !nameFits(region))
			return false;
		tarnroom::Envelope e;
		e.mutable_select_region()->set_region(region.str());
		if(!send(e))
			return false;
		startAuthenticating();
		return true;
	}

	void onConnectResult(const tarnroom::ConnectResult& r)
	{
		if(state != PeerStates::Authenticating)
			return;
		if(r.error_code() != ErrorCode::OK)
		{
			closeSocket();
			failConnect(r.error_code(), r.error_text());
			return;
		}
		connectResultPending = false;
		enterLobby();
		region = JString(r.region());
		listener.connectReturn(ErrorCode::OK, JString(), JString(r.region()), JString(r.cluster()));
	}

	void onRoomResult(const tarnroom::RoomResult& r)
	{
		if(state != PeerStates::Joining)
			return;
		RoomOp op = pendingRoomOp;
		if(r.operation() == tarnroom::ROOM_OPERATION_CREATE)
			op = RoomOp::Create;
		else if(r.operation() == tarnroom::ROOM_OPERATION_JOIN)
			op = RoomOp::Join;
		else if(r.operation() == tarnroom::ROOM_OPERATION_JOIN_RANDOM)
			op = RoomOp::JoinRandom;
		pendingRoomOp = RoomOp::None;

		Hashtable roomProperties;
		Hashtable playerProperties;
		int localNumber = -1;
		int code = r.error_code();
		JString text(r.error_text());
		if(code == ErrorCode::OK && !decodeProperties(r.settings().custom_room_properties(), roomProperties, "room properties"))
			code = ErrorCode::INTERNAL_SERVER_ERROR, text = JString("unreadable room properties");
		if(code == ErrorCode::OK)
		{
			localNumber = r.local_number();
			RoomAccess::enter(room, JString(r.room_name()), localPlayer);
			const auto& s = r.settings();
			RoomAccess::setSettings(room, static_cast<nByte>(std::min<std::uint32_t>(s.max_players(), 255)),
				s.is_open(), s.is_visible(), s.player_ttl(), s.empty_room_ttl(), roomProperties);
			PlayerAccess::setNumber(localPlayer, localNumber);
			for(const auto& actor : r.actors())
			{
				if(actor.number() == localNumber)
				{
					playerProperties.put(actor.number(), localPlayer.getCustomProperties());
					continue;
				}
				Player& p = RoomAccess::other(room, actor.number());
				PlayerAccess::setName(p, JString(actor.name()));
				decodeProperties(actor.properties(), PlayerAccess::properties(p), "player properties");
				PlayerAccess::setInactive(p, actor.inactive());
				playerProperties.put(actor.number(), p.getCustomProperties());
			}
			enterRoom();
		}
		else
			enterLobby();

		switch(op)
		{
		case RoomOp::Create: listener.createRoomReturn(localNumber, roomProperties, playerProperties, code, text); break;
		case RoomOp::Join: listener.joinRoomReturn(localNumber, roomProperties, playerProperties, code, text); break;
		case RoomOp::JoinRandom:
			listener.joinRandomRoomReturn(localNumber, roomProperties, playerProperties, code, text);
			break;
		case RoomOp::None: break;
		}
	}

	bool inRoomForEvents() const { return state == PeerStates::Joined || state == PeerStates::Leaving; }

	void onJoinEvent(const tarnroom::JoinEvent& e)
	{
		if(!inRoomForEvents())
			return;
		const auto& joiner = e.joiner();
		const Player* player = &localPlayer;
		if(joiner.number() != localPlayer.getNumber())
		{
			Player& p = RoomAccess::other(room, joiner.number());
			PlayerAccess::setName(p, JString(joiner.name()));
			Hashtable properties;
			if(decodeProperties(joiner.properties(), properties, "player properties"))
				PlayerAccess::properties(p) = properties;
			PlayerAccess::setInactive(p, false);
			player = &p;
		}
		JVector<int> numbers;
		for(int number : e.actor_numbers())
			numbers.addElement(number);
		listener.joinRoomEventAction(joiner.number(), numbers, *player);
	}

	void onLeaveEvent(const tarnroom::LeaveEvent& e)
	{
		if(!inRoomForEvents() || e.number() == localPlayer.getNumber())
			return;
		Player* p = RoomAccess::findOther(room, e.number());
		if(e.inactive())
		{
			if(p)
				PlayerAccess::setInactive(*p, true);
			listener.leaveRoomEventAction(e.number(), true);
			return;
		}
		// Still there for look-ups during the call.
		listener.leaveRoomEventAction(e.number(), false);
		if(inRoomForEvents())
			RoomAccess::remove(room, e.number());
	}

	void onCustomEvent(const tarnroom::CustomEvent& e)
	{
		if(!inRoomForEvents() || e.code() > 255)
			return;
		Object content;
		std::string error;
		if(!TarnPhoton::Codec::decode(e.content(), content, &error))
		{
			log(DebugLevel::WARNINGS, "event " + std::to_string(e.code()) + " dropped: " + error);
			listener.warningReturn(ClientCode::MALFORMED_MESSAGE_DROPPED);
			return;
		}
		listener.customEventAction(e.sender(), static_cast<nByte>(e.code()), content);
	}

	void onPropertiesChanged(const tarnroom::PropertiesChanged& e)
	{
		if(!inRoomForEvents())
			return;
		Player* p = RoomAccess::findOther(room, e.number());
		Hashtable changes;
		if(!p || !decodeProperties(e.changes(), changes, "property change"))
			return;
		PlayerAccess::properties(*p) = TarnPhoton::Codec::mergeChanges(p->getCustomProperties(), changes);
		listener.onPlayerPropertiesChange(e.number(), changes);
	}

	void onLeaveResult(const tarnroom::LeaveResult& r)
	{
		if(state != PeerStates::Leaving)
			return;
		if(r.error_code() == ErrorCode::OK)
		{
			leaveRoomState();
			enterLobby();
		}
		else
			enterRoom(); // the leave failed: still in the room
		listener.leaveRoomReturn(r.error_code(), JString(r.error_text()));
	}

	// ---- operations ----

	bool canStartRoomOperation(const char* what)
	{
		if(state == PeerStates::JoinedLobby && pendingRoomOp == RoomOp::None)
			return true;
		log(DebugLevel::ERRORS, std::string(what) + " refused: not connected, or in or entering a room");
		return false;
	}

	bool encodeLocalProperties(std::string& out)
	{
		return TarnPhoton::Codec::encodeTable(localPlayer.getCustomProperties(), out);
	}

	bool startRoomOperation(const tarnroom::Envelope& e, RoomOp op)
	{
		if(!send(e))
			return false;
		startJoining();
		pendingRoomOp = op;
		return true;
	}

	bool mergeLocalProperties(MutablePlayer& player, const Hashtable& changes, const Hashtable& expected,
		const WebFlags& webFlags) override
	{
		auto* call = note(record.propertyChanges, {changes, expected, webFlags.getFlags(), false});
		if(!expected.getIsEmpty())
		{
			log(DebugLevel::ERRORS, "expected property values are not supported");
			return false;
		}
		Hashtable merged = TarnPhoton::Codec::mergeChanges(player.getCustomProperties(), changes);
		std::string encodedMerged, encodedChanges;
		if(TarnPhoton::Codec::entryCount(merged) > Limits::kMaxPropertyEntries ||
			TarnPhoton::Codec::entryCount(changes) > Limits::kMaxPropertyEntries ||
			!TarnPhoton::Codec::encodeTable(merged, encodedMerged) ||
			encodedMerged.size() > Limits::kMaxPlayerPropertiesBytes ||
			!TarnPhoton::Codec::encodeTable(changes, encodedChanges) ||
			encodedChanges.size() > Limits::kMaxPlayerPropertiesBytes)
		{
			log(DebugLevel::ERRORS, "player properties too large or nested too deeply");
			return false;
		}
		// While a join is on its way the service applies the change after it.
		if(state == PeerStates::Joined || state == PeerStates::Joining)
		{
			tarnroom::Envelope e;
			e.mutable_set_player_properties()->set_changes(encodedChanges);
			if(!send(e))
				return false;
		}
		PlayerAccess::properties(player) = std::move(merged);
		if(call)
			call->accepted = true;
		return true;
	}

	Listener& listener;
	TarnPhoton::ClientRecord record;
	JString appId;
	JString appVersion;
	nByte regionSelectionMode;
	int debugLevel = DebugLevel::WARNINGS;

	// The io_context outlives the socket and timer declared after it.
	asio::io_context io;
	std::unique_ptr<asio::ip::tcp::socket> socket;
	asio::steady_timer connectTimer;
	TarnPhoton::Framing::FrameReader reader{Limits::kMaxServiceFrameBytes};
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

	// Written only by enterState; the named transitions below are its callers.
	int state = PeerStates::Uninitialized;
	bool connectResultPending = false;
	RoomOp pendingRoomOp = RoomOp::None;
	JVector<JString> regions;
	JString region;
	MutablePlayer localPlayer;
	MutableRoom room;
};

Client::Client(Listener& listener, const JString& applicationID, const JString& appVersion, nByte connectionProtocol,
	bool autoLobbyStats, nByte regionSelectionMode, bool useAlternativePorts)
	: mImpl(std::make_unique<Impl>(listener, applicationID, appVersion, regionSelectionMode))
{
	mImpl->record.construction = {applicationID.str(), appVersion.str(), connectionProtocol, autoLobbyStats,
		regionSelectionMode, useAlternativePorts};
	std::lock_guard lock(gRegistryMutex);
	gLiveClients.push_back(this);
	++gConstructedClients;
}

Client::~Client()
{
	std::lock_guard lock(gRegistryMutex);
	gLiveClients.erase(std::remove(gLiveClients.begin(), gLiveClients.end(), this), gLiveClients.end());
}

bool Client::connect(const ConnectOptions& connectOptions)
{
	Impl& m = *mImpl;
	note(m.record.connects, connectOptions);
	if(m.state != PeerStates::Uninitialized && m.state != PeerStates::Disconnected)
	{
		m.log(DebugLevel::ERRORS, "connect refused: already connected or connecting");
		return false;
	}
	if(!nameFits(connectOptions.getUsername()) || !nameFits(m.appId) || !nameFits(m.appVersion))
	{
		m.log(DebugLevel::ERRORS, "connect refused: user name, application id or version too long or not UTF-8");
		return false;
	}
	std::string host;
	std::uint16_t port = 0;
	if(!TarnPhoton::splitServerAddress(connectOptions.getServerAddress().str(), host, port))
	{
		m.log(DebugLevel::ERRORS, "connect refused: server address is not host:port");
		return false;
	}
	asio::error_code ec;
	asio::ip::address address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
	if(ec)
	{
		m.log(DebugLevel::ERRORS, "connect refused: server address must be numeric");
		return false;
	}
	PlayerAccess::setName(m.localPlayer, connectOptions.getUsername());
	m.leaveRoomState();
	m.region = JString();
	m.startConnecting();
	m.connectResultPending = true;
	return m.open(asio::ip::tcp::endpoint(address, port));
}

void Client::disconnect()
{
	Impl& m = *mImpl;
	++m.record.disconnectCalls;
	if(m.state == PeerStates::Uninitialized || m.state == PeerStates::Disconnected ||
		m.state == PeerStates::Disconnecting)
		return;
	m.connectResultPending = false;
	m.startDisconnecting();
	// Let queued requests (a leave, say) go out first.
	if(m.writing && m.tcpConnected)
		m.closing = true;
	else
		m.drop(Impl::Item::Kind::Closed, 0, {});
}

void Client::service(bool dispatchIncomingCommands)
{
	Impl& m = *mImpl;
	++m.record.serviceCalls;
	if(m.inService)
		return;
	m.inService = true;
	m.pollNetwork();
	m.keepAliveIfQuiet();
	if(dispatchIncomingCommands)
	{
		while(!m.inbound.empty())
		{
			Impl::Item item = std::move(m.inbound.front());
			m.inbound.pop_front();
			m.inboundBytes -= item.bytes;
			m.dispatch(item);
		}
	}
	if(m.readPaused && !m.inboundFull())
	{
		m.readPaused = false;
		m.startRead();
	}
	m.inService = false;
}

bool Client::selectRegion(const JString& selectedRegion)
{
	Impl& m = *mImpl;
	note(m.record.selectedRegions, selectedRegion.str());
	if(!m.requestRegion(selectedRegion))
	{
		m.log(DebugLevel::ERRORS, "selectRegion refused: no region list is waiting for an answer");
		return false;
	}
	return true;
}

bool Client::opCreateRoom(const JString& gameID, const RoomOptions& options, const JVector<JString>& expectedUsers)
{
	Impl& m = *mImpl;
	auto* call = note(m.record.createRooms, {gameID.str(), options, toStrings(expectedUsers), false});
	if(!m.canStartRoomOperation("opCreateRoom") || !nameFits(gameID))
		return false;
	std::string roomProperties, playerProperties;
	if(TarnPhoton::Codec::entryCount(options.getCustomRoomProperties()) > Limits::kMaxPropertyEntries ||
		!TarnPhoton::Codec::encodeTable(options.getCustomRoomProperties(), roomProperties) ||
		roomProperties.size() > Limits::kMaxRoomPropertiesBytes || !m.encodeLocalProperties(playerProperties))
	{
		m.log(DebugLevel::ERRORS, "opCreateRoom refused: room properties too large");
		return false;
	}
	tarnroom::Envelope e;
	auto* c = e.mutable_create_room();
	c->set_name(gameID.str());
	fillSettings(*c->mutable_settings(), options, roomProperties);
	c->set_player_properties(playerProperties);
	return markSent(call, m.startRoomOperation(e, Impl::RoomOp::Create));
}

bool Client::opJoinRoom(const JString& gameID, bool rejoin, int cacheSliceIndex, const JVector<JString>& expectedUsers)
{
	Impl& m = *mImpl;
	auto* call = note(m.record.joinRooms, {gameID.str(), rejoin, cacheSliceIndex, toStrings(expectedUsers), false});
	if(!m.canStartRoomOperation("opJoinRoom") || !nameFits(gameID))
		return false;
	std::string playerProperties;
	m.encodeLocalProperties(playerProperties);
	tarnroom::Envelope e;
	auto* j = e.mutable_join_room();
	j->set_name(gameID.str());
	j->set_rejoin(rejoin);
	j->set_player_properties(playerProperties);
	return markSent(call, m.startRoomOperation(e, Impl::RoomOp::Join));
}

bool Client::opJoinRandomRoom(const Hashtable& customRoomProperties, nByte maxPlayers, nByte matchmakingMode,
	const JString& lobbyName, nByte lobbyType, const JString& sqlLobbyFilter, const JVector<JString>& expectedUsers)
{
	Impl& m = *mImpl;
	auto* call = note(m.record.joinRandomRooms, {customRoomProperties, maxPlayers, matchmakingMode, lobbyName.str(),
		lobbyType, sqlLobbyFilter.str(), toStrings(expectedUsers), false});
	if(!m.canStartRoomOperation("opJoinRandomRoom"))
		return false;
	std::string filter, playerProperties;
	if(TarnPhoton::Codec::entryCount(customRoomProperties) > Limits::kMaxFilterEntries ||
		!TarnPhoton::Codec::encodeTable(customRoomProperties, filter) || filter.size() > Limits::kMaxRoomPropertiesBytes)
	{
		m.log(DebugLevel::ERRORS, "opJoinRandomRoom refused: filter too large");
		return false;
	}
	m.encodeLocalProperties(playerProperties);
	tarnroom::Envelope e;
	auto* j = e.mutable_join_random_room();
	j->set_expected_room_properties(filter);
	j->set_max_players(maxPlayers);
	j->set_matchmaking_mode(matchmakingMode);
	j->set_player_properties(playerProperties);
	return markSent(call, m.startRoomOperation(e, Impl::RoomOp::JoinRandom));
}

bool Client::opLeaveRoom(bool willComeBack, bool sendAuthCookie)
{
	Impl& m = *mImpl;
	auto* call = note(m.record.leaveRooms, {willComeBack, sendAuthCookie, false});
	if(m.state != PeerStates::Joined)
	{
		m.log(DebugLevel::ERRORS, "opLeaveRoom refused: not in a room");
		return false;
	}
	tarnroom::Envelope e;
	e.mutable_leave_room()->set_will_come_back(willComeBack);
	if(!m.send(e))
		return false;
	m.startLeaving();
	return markSent(call, true);
}

bool Client::raiseEventObject(bool reliable, const Object& parameters, nByte eventCode, const RaiseEventOptions& options)
{
	Impl& m = *mImpl;
	// The record holds a copy of the content: made only while a probe reads it.
	auto* call = gAttachedProbes.load(std::memory_order_relaxed) == 0
		? nullptr
		: note(m.record.raisedEvents, {reliable, parameters, eventCode, options, false});
	if(m.state != PeerStates::Joined)
	{
		m.log(DebugLevel::ERRORS, "opRaiseEvent refused: not in a room");
		return false;
	}
	if(eventCode > MAX_CUSTOM_EVENT_CODE)
	{
		m.log(DebugLevel::ERRORS, "opRaiseEvent refused: event code reserved");
		return false;
	}
	std::string content;
	if(!TarnPhoton::Codec::encode(parameters, content) || content.size() > Limits::kMaxEventContentBytes)
	{
		m.log(DebugLevel::ERRORS, "opRaiseEvent refused: content too large or nested too deeply");
		return false;
	}
	tarnroom::Envelope e;
	auto* r = e.mutable_raise_event();
	r->set_code(eventCode);
	r->set_reliable(reliable);
	r->set_content(std::move(content));
	r->set_receiver_group(options.getReceiverGroup());
	r->set_channel(options.getChannelID());
	for(short i = 0; i < options.getNumTargetPlayers(); ++i)
		r->add_target_players(options.getTargetPlayers()[i]);
	return markSent(call, m.send(e));
}

MutablePlayer& Client::getLocalPlayer()
{
	return mImpl->localPlayer;
}

const MutablePlayer& Client::getLocalPlayer() const
{
	return mImpl->localPlayer;
}

MutableRoom& Client::getCurrentlyJoinedRoom()
{
	return mImpl->room;
}

const MutableRoom& Client::getCurrentlyJoinedRoom() const
{
	return mImpl->room;
}

bool Client::getIsInRoom() const
{
	return mImpl->state == PeerStates::Joined || mImpl->state == PeerStates::Leaving;
}

int Client::getState() const
{
	return mImpl->state;
}

const JString& Client::getRegion() const
{
	return mImpl->region;
}

const JString& Client::getAppID() const
{
	return mImpl->appId;
}

const JString& Client::getAppVersion() const
{
	return mImpl->appVersion;
}

void Client::setDebugOutputLevel(int debugLevel)
{
	mImpl->debugLevel = debugLevel;
}

int Client::getDebugOutputLevel() const
{
	return mImpl->debugLevel;
}
} // namespace ExitGames::LoadBalancing

namespace TarnPhoton
{
using ExitGames::LoadBalancing::Client;
using ExitGames::LoadBalancing::detail::PlayerAccess;
using ExitGames::LoadBalancing::detail::RoomAccess;

ClientProbe::Attachment::Attachment()
{
	++ExitGames::LoadBalancing::gAttachedProbes;
}

ClientProbe::Attachment::~Attachment()
{
	--ExitGames::LoadBalancing::gAttachedProbes;
}

bool ClientProbe::attached()
{
	return ExitGames::LoadBalancing::gAttachedProbes.load() > 0;
}

const ClientRecord& ClientProbe::record(const Client& client)
{
	return client.mImpl->record;
}

Client* ClientProbe::newest()
{
	std::lock_guard lock(ExitGames::LoadBalancing::gRegistryMutex);
	auto& live = ExitGames::LoadBalancing::gLiveClients;
	return live.empty() ? nullptr : live.back();
}

std::size_t ClientProbe::liveClients()
{
	std::lock_guard lock(ExitGames::LoadBalancing::gRegistryMutex);
	return ExitGames::LoadBalancing::gLiveClients.size();
}

std::size_t ClientProbe::constructedClients()
{
	std::lock_guard lock(ExitGames::LoadBalancing::gRegistryMutex);
	return ExitGames::LoadBalancing::gConstructedClients;
}

void ClientProbe::enterRoom(Client& client, const std::string& roomName, int localNumber)
{
	auto& m = *client.mImpl;
	RoomAccess::enter(m.room, ExitGames::Common::JString(roomName), m.localPlayer);
	PlayerAccess::setNumber(m.localPlayer, localNumber);
	m.pendingRoomOp = Client::Impl::RoomOp::None;
	m.enterRoom();
}

void ClientProbe::putPlayer(Client& client, int number, const std::string& name,
	const ExitGames::Common::Hashtable& properties, bool inactive)
{
	auto& m = *client.mImpl;
	if(number == m.localPlayer.getNumber())
		return;
	auto& p = RoomAccess::other(m.room, number);
	PlayerAccess::setName(p, ExitGames::Common::JString(name));
	PlayerAccess::properties(p) = properties;
	PlayerAccess::setInactive(p, inactive);
}

void ClientProbe::removePlayer(Client& client, int number)
{
	RoomAccess::remove(client.mImpl->room, number);
}

void ClientProbe::inject(Client& client, std::function<void(ExitGames::LoadBalancing::Listener&)> notification)
{
	Client::Impl::Item item{Client::Impl::Item::Kind::Injected, {}, 0, {}, std::move(notification)};
	client.mImpl->inbound.push_back(std::move(item));
}

void ClientProbe::setClock(Client& client, std::function<std::int64_t()> clock)
{
	client.mImpl->clock = std::move(clock);
}

bool ClientProbe::waitForNetwork(Client& client, std::chrono::milliseconds maxWait)
{
	auto& io = client.mImpl->io;
	io.restart();
	return io.run_one_for(maxWait) > 0;
}
} // namespace TarnPhoton
