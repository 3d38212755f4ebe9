// What the SDK client delivers inside service(): the service's answers and events, read into the
// connection states, the local player and the room, and handed to the listener.
#include "ClientImpl.h"

#include <algorithm>

#include "ValueCodec.h"

namespace ExitGames::LoadBalancing
{
using namespace ExitGames::Common;
namespace Limits = TarnPhoton::Limits;
using detail::PlayerAccess;
using detail::RoomAccess;

// Staying in the same state is silent, so each logged line is a real change.
void Client::Impl::enterState(int next)
{
    if (state == next) return;
    log(DebugLevel::ALL, "state " + std::to_string(state) + " -> " + std::to_string(next));
    state = next;
}

// Resets room data only. The connection state is left alone, so callers pair this with
// enterLobby() or becomeDisconnected(). The number -1 marks the local player as being in no room.
void Client::Impl::leaveRoomState()
{
    RoomAccess::clear(room);
    PlayerAccess::setNumber(localPlayer, -1);
    pendingRoomOp = RoomOp::None;
}

void Client::Impl::failConnect(int code, const std::string& text)
{
    // All state is settled before the first callback, so a listener that calls back into the
    // client finds it already disconnected and out of any room. The listener hears connectReturn
    // with the code first, then disconnectReturn.
    connectResultPending = false;
    becomeDisconnected();
    leaveRoomState();
    log(DebugLevel::WARNINGS, "connect failed (" + std::to_string(code) + "): " + text);
    listener.connectReturn(code, JString(text), JString(), JString());
    listener.disconnectReturn();
}

// Returns false when the bytes can't be read, after logging and warning the listener. Whether the
// surrounding message still counts is up to the caller: a room result fails, a join event goes on
// without the properties.
bool Client::Impl::decodeProperties(const std::string& bytes, Hashtable& out, const char* what)
{
    std::string error;
    if (TarnPhoton::Codec::decodeTable(bytes, out, &error, TarnPhoton::Codec::propertyCaps())) return true;
    log(DebugLevel::WARNINGS, std::string(what) + " dropped: " + error);
    listener.warningReturn(ClientCode::MALFORMED_MESSAGE_DROPPED);
    return false;
}

void Client::Impl::dispatch(Item& item)
{
    // push() stamps each item with the connection it came from and open() raises that number, so
    // an item stamped 3 that is still queued when connection 4 begins is discarded here. Injected
    // items don't pass through push() and are let through whatever the number.
    if (item.kind != Item::Kind::Injected && item.connection != connection) return;
    switch (item.kind)
    {
    case Item::Kind::Injected: item.call(listener); return;
    case Item::Kind::Malformed:
        log(DebugLevel::WARNINGS, "unreadable message from the service dropped");
        listener.warningReturn(ClientCode::MALFORMED_MESSAGE_DROPPED);
        return;
    case Item::Kind::ConnectFailed:
        if (connectResultPending) failConnect(item.code, item.text);
        return;
    case Item::Kind::ConnectionLost:
    case Item::Kind::Closed:
        // Other items of the same connection can still be queued behind a refused connect, such as
        // the service closing the socket. Returning here keeps disconnectReturn from being called
        // a second time.
        if (state == PeerStates::Disconnected || state == PeerStates::Uninitialized) return;
        if (connectResultPending && item.kind == Item::Kind::ConnectionLost)
        {
            failConnect(item.code, item.text);
            return;
        }
        {
            // Judged before becomeDisconnected() runs, because it depends on the state at the
            // moment of the loss. A connection that drops while the client is disconnecting is the
            // expected end and brings only disconnectReturn.
            const bool lost = item.kind == Item::Kind::ConnectionLost && state != PeerStates::Disconnecting;
            connectResultPending = false;
            becomeDisconnected();
            leaveRoomState();
            if (lost)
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

void Client::Impl::dispatchEnvelope(const tarnroom::Envelope& e)
{
    switch (e.body_case())
    {
    case tarnroom::Envelope::kHelloReply: onHelloReply(e.hello_reply()); break;
    case tarnroom::Envelope::kConnectResult: onConnectResult(e.connect_result()); break;
    case tarnroom::Envelope::kRoomResult: onRoomResult(e.room_result()); break;
    case tarnroom::Envelope::kJoinEvent: onJoinEvent(e.join_event()); break;
    case tarnroom::Envelope::kLeaveEvent: onLeaveEvent(e.leave_event()); break;
    case tarnroom::Envelope::kCustomEvent: onCustomEvent(e.custom_event()); break;
    case tarnroom::Envelope::kPropertiesChanged: onPropertiesChanged(e.properties_changed()); break;
    case tarnroom::Envelope::kLeaveResult: onLeaveResult(e.leave_result()); break;
    // A refused request is reported but changes no state; the connection and the room stay as they
    // are.
    case tarnroom::Envelope::kServerError:
        log(DebugLevel::WARNINGS, "service refused a request: " + e.server_error().error_text());
        listener.serverErrorReturn(e.server_error().error_code());
        break;
    default: log(DebugLevel::WARNINGS, "unexpected message from the service dropped"); break;
    }
}

void Client::Impl::onHelloReply(const tarnroom::HelloReply& r)
{
    // A reply counts only while the client waits for it; a late or repeated one is ignored, as in
    // the other result handlers below.
    if (state != PeerStates::ConnectingToNameserver) return;
    if (r.error_code() != ErrorCode::OK)
    {
        // Closing first raises the generation, so handlers of this connection do nothing
        // afterwards and the service's own close isn't queued as a loss.
        closeSocket();
        failConnect(r.error_code(), r.error_text());
        return;
    }
    // Refilled from nothing, so a reconnect doesn't append to the regions of the earlier
    // connection.
    regions.removeAllElements();
    JVector<JString> servers;
    for (const auto& region : r.regions()) regions.addElement(JString(region));
    for (const auto& server : r.region_servers()) servers.addElement(JString(server));
    if (regionSelectionMode == RegionSelectionMode::SELECT)
    {
        // Called before the listener hears of the regions, just as it precedes requestRegion()
        // below, so a region chosen inside the callback finds the client already waiting for one.
        awaitRegionSelection();
        listener.onAvailableRegions(regions, servers);
        return;
    }
    awaitRegionSelection();
    // Without a choice by the application, the first region listed is requested. If the request is
    // refused, the connect ends with INVALID_REGION.
    if (!requestRegion(regions.getIsEmpty() ? JString() : regions[0]))
        failConnect(ErrorCode::INVALID_REGION, "the service lists no region");
}

void Client::Impl::onConnectResult(const tarnroom::ConnectResult& r)
{
    if (state != PeerStates::Authenticating) return;
    if (r.error_code() != ErrorCode::OK)
    {
        closeSocket();
        failConnect(r.error_code(), r.error_text());
        return;
    }
    // From here on a lost connection is reported through connectionErrorReturn and no longer as a
    // failed connect.
    connectResultPending = false;
    enterLobby();
    region = JString(r.region());
    listener.connectReturn(ErrorCode::OK, JString(), JString(r.region()), JString(r.cluster()));
}

void Client::Impl::onRoomResult(const tarnroom::RoomResult& r)
{
    if (state != PeerStates::Joining) return;
    // The operation named in the result wins; the remembered one serves only when the result names
    // none of the three. It is kept in a local and the member is cleared, so a room operation
    // started inside the callback isn't overwritten.
    RoomOp op = pendingRoomOp;
    if (r.operation() == tarnroom::ROOM_OPERATION_CREATE) op = RoomOp::Create;
    else if (r.operation() == tarnroom::ROOM_OPERATION_JOIN) op = RoomOp::Join;
    else if (r.operation() == tarnroom::ROOM_OPERATION_JOIN_RANDOM) op = RoomOp::JoinRandom;
    pendingRoomOp = RoomOp::None;

    Hashtable roomProperties;
    Hashtable playerProperties;
    int localNumber = -1;
    int code = r.error_code();
    JString text(r.error_text());
    // Decoded before the room is touched. Unreadable properties turn an accepted request into
    // INTERNAL_SERVER_ERROR, and the client goes to the lobby with the room unfilled and the local
    // number still -1.
    if (code == ErrorCode::OK &&
        !decodeProperties(r.settings().custom_room_properties(), roomProperties, "room properties"))
        code = ErrorCode::INTERNAL_SERVER_ERROR, text = JString("unreadable room properties");
    if (code == ErrorCode::OK)
    {
        localNumber = r.local_number();
        RoomAccess::enter(room, JString(r.room_name()), localPlayer);
        const auto& s = r.settings();
        // The message carries a wider number than the room's nByte. Clamping turns 300 into 255,
        // where a bare cast would give 44.
        RoomAccess::setSettings(room, static_cast<nByte>(std::min<std::uint32_t>(s.max_players(), 255)), s.is_open(),
                                s.is_visible(), s.player_ttl(), s.empty_room_ttl(), roomProperties);
        PlayerAccess::setNumber(localPlayer, localNumber);
        for (const auto& actor : r.actors())
        {
            // The local player gets no entry among the others, so searches there never find them.
            // Their properties come from the local copy, not from the result.
            if (actor.number() == localNumber)
            {
                playerProperties.put(actor.number(), localPlayer.getCustomProperties());
                continue;
            }
            Player& p = RoomAccess::other(room, actor.number());
            PlayerAccess::setName(p, JString(actor.name()));
            // Unreadable properties of one player cost a warning; that player is still listed and
            // the join goes on.
            decodeProperties(actor.properties(), PlayerAccess::properties(p), "player properties");
            PlayerAccess::setInactive(p, actor.inactive());
            playerProperties.put(actor.number(), p.getCustomProperties());
        }
        enterRoom();
    }
    else enterLobby();

    // Success and failure share one callback per operation. On failure the number is -1 and
    // playerProperties is empty.
    switch (op)
    {
    case RoomOp::Create: listener.createRoomReturn(localNumber, roomProperties, playerProperties, code, text); break;
    case RoomOp::Join: listener.joinRoomReturn(localNumber, roomProperties, playerProperties, code, text); break;
    case RoomOp::JoinRandom:
        listener.joinRandomRoomReturn(localNumber, roomProperties, playerProperties, code, text);
        break;
    case RoomOp::None: break;
    }
}

void Client::Impl::onJoinEvent(const tarnroom::JoinEvent& e)
{
    if (!inRoomForEvents()) return;
    const auto& joiner = e.joiner();
    const Player* player = &localPlayer;
    // The local player's own join is reported with localPlayer itself and adds nobody to the room.
    if (joiner.number() != localPlayer.getNumber())
    {
        Player& p = RoomAccess::other(room, joiner.number());
        PlayerAccess::setName(p, JString(joiner.name()));
        // Decoded into a separate table, so a failure leaves what was known of a returning player
        // untouched. The join is reported either way.
        Hashtable properties;
        if (decodeProperties(joiner.properties(), properties, "player properties"))
            PlayerAccess::properties(p) = properties;
        PlayerAccess::setInactive(p, false);
        player = &p;
    }
    JVector<int> numbers;
    for (int number : e.actor_numbers()) numbers.addElement(number);
    listener.joinRoomEventAction(joiner.number(), numbers, *player);
}

void Client::Impl::onLeaveEvent(const tarnroom::LeaveEvent& e)
{
    // The local player's own leave is settled by onLeaveResult().
    if (!inRoomForEvents() || e.number() == localPlayer.getNumber()) return;
    Player* p = RoomAccess::findOther(room, e.number());
    if (e.inactive())
    {
        // An inactive player stays in the room, only marked, until a later event removes them or a
        // join makes them active again.
        if (p) PlayerAccess::setInactive(*p, true);
        listener.leaveRoomEventAction(e.number(), true);
        return;
    }
    // Still there for look-ups during the call.
    listener.leaveRoomEventAction(e.number(), false);
    // Checked again because the listener may have left the room during the callback. The player is
    // erased by number, as p may no longer be valid by then.
    if (inRoomForEvents()) RoomAccess::remove(room, e.number());
}

void Client::Impl::onCustomEvent(const tarnroom::CustomEvent& e)
{
    // The callback takes the code as an nByte, so 256 would arrive as event 0; such codes are
    // ignored.
    if (!inRoomForEvents() || e.code() > 255) return;
    Object content;
    std::string error;
    if (!TarnPhoton::Codec::decode(e.content(), content, &error))
    {
        log(DebugLevel::WARNINGS, "event " + std::to_string(e.code()) + " dropped: " + error);
        listener.warningReturn(ClientCode::MALFORMED_MESSAGE_DROPPED);
        return;
    }
    listener.customEventAction(e.sender(), static_cast<nByte>(e.code()), content);
}

void Client::Impl::onPropertiesChanged(const tarnroom::PropertiesChanged& e)
{
    if (!inRoomForEvents()) return;
    Player* p = RoomAccess::findOther(room, e.number());
    Hashtable changes;
    // The player is looked up first, so changes for an unknown number are skipped without decoding
    // and without a warning. The local player isn't among the others, so changes carrying the
    // local number end here too.
    if (!p || !decodeProperties(e.changes(), changes, "property change")) return;
    // The stored table becomes the merged result, while the listener receives just the changes.
    PlayerAccess::properties(*p) = TarnPhoton::Codec::mergeChanges(p->getCustomProperties(), changes);
    listener.onPlayerPropertiesChange(e.number(), changes);
}

void Client::Impl::onLeaveResult(const tarnroom::LeaveResult& r)
{
    if (state != PeerStates::Leaving) return;
    if (r.error_code() == ErrorCode::OK)
    {
        // The room is cleared and the lobby entered before the callback, so the listener can ask
        // for another room from inside it.
        leaveRoomState();
        enterLobby();
    }
    else enterRoom(); // the leave failed: still in the room
    listener.leaveRoomReturn(r.error_code(), JString(r.error_text()));
}
} // namespace ExitGames::LoadBalancing
