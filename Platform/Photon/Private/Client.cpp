/*
 * Checks what the caller asks of the room service, turns it into envelopes and moves the
 * connection state once an envelope has been accepted for sending. Operations only start things: a
 * true result means the request was sent, and the outcome arrives later through service(), which
 * polls the network and dispatches queued items. Room entry needs the lobby state with no other
 * room request pending, while leaving and raising events need a joined room. Calls are also noted
 * in a record for an attached probe.
 */
#include "ClientImpl.h"

#include <algorithm>

#include "Utf8.h"
#include "ValueCodec.h"

namespace ExitGames::LoadBalancing
{
using namespace ExitGames::Common;
namespace Limits = TarnPhoton::Limits;
using detail::note;
using detail::PlayerAccess;
using detail::RoomAccess;

namespace
{
// Stores the result in the call's record and hands it back, so an operation can end with it. The
// pointer is null without a probe; otherwise it points into the record vector and must be used
// before another call is appended to that list.
template <typename T>
bool markSent(T* call, bool sent)
{
    if (call) call->sent = sent;
    return sent;
}

std::vector<std::string> toStrings(const JVector<JString>& items)
{
    std::vector<std::string> out;
    for (const JString& item : items) out.push_back(item.str());
    return out;
}

// The length is tested first, so an overlong name is refused without scanning its bytes.
bool nameFits(const JString& name) { return name.size() <= Limits::kMaxNameBytes && TarnPhoton::isUtf8(name.str()); }

// Expects the room properties already encoded and checked against their limits by the caller.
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

// Succeeds only while a region choice is awaited, and logs nothing about its own refusals, leaving
// that to the caller. Authenticating is entered only after send has accepted the choice.
bool Client::Impl::requestRegion(const JString& region)
{
    if (state != PeerStates::WaitingForRegionSelection || region.empty() || !nameFits(region)) return false;
    tarnroom::Envelope e;
    e.mutable_select_region()->set_region(region.str());
    if (!send(e)) return false;
    startAuthenticating();
    return true;
}

bool Client::Impl::canStartRoomOperation(const char* what)
{
    // JoinedLobby alone is not enough: a pending operation must also be finished, so that a room
    // result can be matched to the one request it answers.
    if (state == PeerStates::JoinedLobby && pendingRoomOp == RoomOp::None) return true;
    log(DebugLevel::ERRORS, std::string(what) + " refused: not connected, or in or entering a room");
    return false;
}

bool Client::Impl::encodeLocalProperties(std::string& out)
{
    return TarnPhoton::Codec::encodeTable(localPlayer.getCustomProperties(), out);
}

// The state and the pending operation change only after the envelope is accepted; a failed send
// records no pending operation here.
bool Client::Impl::startRoomOperation(const tarnroom::Envelope& e, RoomOp op)
{
    if (!send(e)) return false;
    startJoining();
    pendingRoomOp = op;
    return true;
}

// Applies changes to the player's custom properties, telling the service first when a room is
// joined or being joined. In other states only the local table changes, and the next create or
// join request carries it whole through encodeLocalProperties. On refusal or a failed send the
// stored properties stay as they were and the record's accepted flag stays false.
bool Client::Impl::mergeLocalProperties(MutablePlayer& player, const Hashtable& changes, const Hashtable& expected,
                                        const WebFlags& webFlags)
{
    auto* call = note(record.propertyChanges, {changes, expected, webFlags.getFlags(), false});
    if (!expected.getIsEmpty())
    {
        log(DebugLevel::ERRORS, "expected property values are not supported");
        return false;
    }
    Hashtable merged = TarnPhoton::Codec::mergeChanges(player.getCustomProperties(), changes);
    std::string encodedMerged, encodedChanges;
    // The merged table and the changes are limited separately, because the first is stored and the
    // second is what gets sent. With 10 stored entries and 3 changes under new keys, the counts
    // tested are 13 and 3. The encodings must run before their sizes are read, which the order of
    // the conditions ensures.
    if (TarnPhoton::Codec::entryCount(merged) > Limits::kMaxPropertyEntries ||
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
    if (state == PeerStates::Joined || state == PeerStates::Joining)
    {
        tarnroom::Envelope e;
        e.mutable_set_player_properties()->set_changes(encodedChanges);
        if (!send(e)) return false;
    }
    // Stored last, after every step that can fail.
    PlayerAccess::properties(player) = std::move(merged);
    if (call) call->accepted = true;
    return true;
}

Client::Client(Listener& listener, const JString& applicationID, const JString& appVersion, nByte connectionProtocol,
               bool autoLobbyStats, nByte regionSelectionMode, bool useAlternativePorts)
    : mImpl(std::make_unique<Impl>(listener, applicationID, appVersion, regionSelectionMode))
{
    mImpl->record.construction = {applicationID.str(), appVersion.str(),    connectionProtocol,
                                  autoLobbyStats,      regionSelectionMode, useAlternativePorts};
    // Registered only when mImpl and its construction record exist, so a probe that takes the
    // registry lock finds a complete client.
    std::lock_guard lock(detail::gRegistryMutex);
    detail::gLiveClients.push_back(this);
    ++detail::gConstructedClients;
}

// The body runs before mImpl is destroyed, so the client leaves the registry while its state still
// exists. The constructed count is not lowered: it counts clients ever made.
Client::~Client()
{
    std::lock_guard lock(detail::gRegistryMutex);
    auto& live = detail::gLiveClients;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Validates everything before touching the client, so a refused connect leaves the state, player
// name and room alone. It is accepted only from Uninitialized or Disconnected.
bool Client::connect(const ConnectOptions& connectOptions)
{
    Impl& m = *mImpl;
    note(m.record.connects, connectOptions);
    if (m.state != PeerStates::Uninitialized && m.state != PeerStates::Disconnected)
    {
        m.log(DebugLevel::ERRORS, "connect refused: already connected or connecting");
        return false;
    }
    if (!nameFits(connectOptions.getUsername()) || !nameFits(m.appId) || !nameFits(m.appVersion))
    {
        m.log(DebugLevel::ERRORS, "connect refused: user name, application id or version too long or not UTF-8");
        return false;
    }
    std::string host;
    std::uint16_t port = 0;
    if (!TarnPhoton::splitServerAddress(connectOptions.getServerAddress().str(), host, port))
    {
        m.log(DebugLevel::ERRORS, "connect refused: server address is not host:port");
        return false;
    }
    asio::error_code ec;
    // make_address parses numeric addresses and does no name look-up, so localhost is translated
    // by hand and any other host name is refused.
    asio::ip::address address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec)
    {
        m.log(DebugLevel::ERRORS, "connect refused: server address must be numeric");
        return false;
    }
    PlayerAccess::setName(m.localPlayer, connectOptions.getUsername());
    // Clears the room and region left by an earlier connection before the new one starts.
    m.leaveRoomState();
    m.region = JString();
    m.startConnecting();
    // Set before open, so anything that happens while opening already finds a connect result owed.
    // A call to disconnect withdraws it.
    m.connectResultPending = true;
    return m.open(asio::ip::tcp::endpoint(address, port));
}

void Client::disconnect()
{
    Impl& m = *mImpl;
    ++m.record.disconnectCalls;
    if (m.state == PeerStates::Uninitialized || m.state == PeerStates::Disconnected ||
        m.state == PeerStates::Disconnecting)
        return;
    // The caller gave up the attempt, so no connect result is owed any more.
    m.connectResultPending = false;
    m.startDisconnecting();
    // Let queued requests (a leave, say) go out first.
    if (m.writing && m.tcpConnected) m.closing = true;
    else m.drop(Impl::Item::Kind::Closed, 0, {});
}

// The caller must run this regularly, since network work happens here. Passing false still polls
// and keeps the connection alive but leaves arrived items queued for a later call.
void Client::service(bool dispatchIncomingCommands)
{
    Impl& m = *mImpl;
    ++m.record.serviceCalls;
    // A listener callback may call service() again; the nested call returns at once, so items are
    // neither polled nor dispatched out of order.
    if (m.inService) return;
    m.inService = true;
    m.pollNetwork();
    m.keepAliveIfQuiet();
    if (dispatchIncomingCommands)
    {
        while (!m.inbound.empty())
        {
            // The item is taken out of the queue and its bytes uncounted before dispatch, because
            // the callback may start operations that alter the queue.
            Impl::Item item = std::move(m.inbound.front());
            m.inbound.pop_front();
            m.inboundBytes -= item.bytes;
            m.dispatch(item);
        }
    }
    // Reading stops when the queue reaches its limit and resumes here once there is room. With
    // 4096 items waiting, a call that dispatches empties the queue and restarts the read; one that
    // does not leaves the pause in place.
    if (m.readPaused && !m.inboundFull())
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
    if (!m.requestRegion(selectedRegion))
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
    if (!m.canStartRoomOperation("opCreateRoom") || !nameFits(gameID)) return false;
    std::string roomProperties, playerProperties;
    // Entry count, encoding and encoded size are tested in this order, so the size is read from a
    // finished encoding and nothing has been sent when a limit is exceeded.
    if (TarnPhoton::Codec::entryCount(options.getCustomRoomProperties()) > Limits::kMaxPropertyEntries ||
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
    if (!m.canStartRoomOperation("opJoinRoom") || !nameFits(gameID)) return false;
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
                              const JString& lobbyName, nByte lobbyType, const JString& sqlLobbyFilter,
                              const JVector<JString>& expectedUsers)
{
    Impl& m = *mImpl;
    auto* call = note(m.record.joinRandomRooms, {customRoomProperties, maxPlayers, matchmakingMode, lobbyName.str(),
                                                 lobbyType, sqlLobbyFilter.str(), toStrings(expectedUsers), false});
    if (!m.canStartRoomOperation("opJoinRandomRoom")) return false;
    std::string filter, playerProperties;
    // The filter has an entry limit of its own but shares the byte limit of room properties.
    if (TarnPhoton::Codec::entryCount(customRoomProperties) > Limits::kMaxFilterEntries ||
        !TarnPhoton::Codec::encodeTable(customRoomProperties, filter) ||
        filter.size() > Limits::kMaxRoomPropertiesBytes)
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
    if (m.state != PeerStates::Joined)
    {
        m.log(DebugLevel::ERRORS, "opLeaveRoom refused: not in a room");
        return false;
    }
    tarnroom::Envelope e;
    e.mutable_leave_room()->set_will_come_back(willComeBack);
    // On a failed send the client does not enter Leaving, and the record keeps sent as false.
    if (!m.send(e)) return false;
    m.startLeaving();
    return markSent(call, true);
}

bool Client::raiseEventObject(bool reliable, const Object& parameters, nByte eventCode,
                              const RaiseEventOptions& options)
{
    Impl& m = *mImpl;
    // The record holds a copy of the content: made only while a probe reads it.
    auto* call = detail::gAttachedProbes.load(std::memory_order_relaxed) == 0
                     ? nullptr
                     : note(m.record.raisedEvents, {reliable, parameters, eventCode, options, false});
    if (m.state != PeerStates::Joined)
    {
        m.log(DebugLevel::ERRORS, "opRaiseEvent refused: not in a room");
        return false;
    }
    if (eventCode > MAX_CUSTOM_EVENT_CODE)
    {
        m.log(DebugLevel::ERRORS, "opRaiseEvent refused: event code reserved");
        return false;
    }
    std::string content;
    // Checked on the encoded bytes, since that is the form that is sent.
    if (!TarnPhoton::Codec::encode(parameters, content) || content.size() > Limits::kMaxEventContentBytes)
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
    for (short i = 0; i < options.getNumTargetPlayers(); ++i) r->add_target_players(options.getTargetPlayers()[i]);
    return markSent(call, m.send(e));
}

MutablePlayer& Client::getLocalPlayer() { return mImpl->localPlayer; }

const MutablePlayer& Client::getLocalPlayer() const { return mImpl->localPlayer; }

MutableRoom& Client::getCurrentlyJoinedRoom() { return mImpl->room; }

const MutableRoom& Client::getCurrentlyJoinedRoom() const { return mImpl->room; }

// Still true while a leave is under way, until the state moves on from Leaving.
bool Client::getIsInRoom() const { return mImpl->state == PeerStates::Joined || mImpl->state == PeerStates::Leaving; }

int Client::getState() const { return mImpl->state; }

const JString& Client::getRegion() const { return mImpl->region; }

const JString& Client::getAppID() const { return mImpl->appId; }

const JString& Client::getAppVersion() const { return mImpl->appVersion; }

// Limits this client's own lines only. They then pass the process-wide level in Base::log as well,
// so a warning allowed here is still dropped if that level is ERRORS.
void Client::setDebugOutputLevel(int debugLevel) { mImpl->debugLevel = debugLevel; }

int Client::getDebugOutputLevel() const { return mImpl->debugLevel; }
} // namespace ExitGames::LoadBalancing
