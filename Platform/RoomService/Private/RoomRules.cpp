// The rules of rooms: creating, joining and searching, players and their properties, leaving
// and the time-to-live of players and rooms, events and who receives them, and what a player may
// send in a second.
#include "RoomServiceImpl.h"

#include <algorithm>
#include <climits>

#include "ExitGames/LoadBalancing/Codes.h"
#include "ValueCodec.h"

namespace TarnPhoton
{
using namespace ExitGames::Common;
namespace ErrorCode = ExitGames::LoadBalancing::ErrorCode;
namespace ReceiverGroup = ExitGames::LoadBalancing::ReceiverGroup;

namespace
{
// What a player costs its room beyond its name and properties.
constexpr std::size_t kActorOverheadBytes = 64;
} // namespace

// Both closeAfterOutput and closeSession call this before they enter Closing, because the phase
// still has to read InRoom here. When closeSession follows closeAfterOutput the phase is already
// Closing, so the player leaves its room once.
void RoomService::Impl::leaveRoomOnClose(const SessionPtr& s)
{
    if (s->phase != Phase::InRoom) return;
    Room* room = findRoomByKey(s->roomKey);
    s->roomKey.clear();
    // With a player time-to-live the player stays on as inactive, otherwise it goes at once. A
    // room emptied this way is not removed here, even with an empty time-to-live of 0: sweepRooms
    // takes it.
    if (room) actorGone(*room, s->actor, true);
}

// Whatever is neither a create nor a join counts as a random join, so this holds only for the
// three room requests that handle groups together.
tarnroom::RoomOperation RoomService::Impl::operationOf(const tarnroom::Envelope& e)
{
    if (e.has_create_room()) return tarnroom::ROOM_OPERATION_CREATE;
    if (e.has_join_room()) return tarnroom::ROOM_OPERATION_JOIN;
    return tarnroom::ROOM_OPERATION_JOIN_RANDOM;
}

void RoomService::Impl::roomError(const SessionPtr& s, const tarnroom::Envelope& request, int code,
                                  const std::string& text)
{
    roomError(s, operationOf(request), code, text);
}

void RoomService::Impl::roomError(const SessionPtr& s, tarnroom::RoomOperation op, int code, const std::string& text)
{
    tarnroom::Envelope e;
    auto* r = e.mutable_room_result();
    r->set_operation(op);
    r->set_error_code(code);
    r->set_error_text(text);
    send(s, e);
}

// A property table or filter within its byte and entry caps.
bool RoomService::Impl::readTable(const std::string& bytes, std::size_t maxBytes, std::size_t maxEntries,
                                  Hashtable& out)
{
    // The size is tested first, so an oversized string is never decoded. The cost cap follows from
    // the byte cap: 1,000 bytes allowed means 16,000 bytes held, the most that any accepted input
    // of that size can reach.
    return bytes.size() <= maxBytes &&
           Codec::decodeTable(bytes, out, nullptr, {maxEntries, Limits::kMaxHeldMultiple * maxBytes});
}

// On false the answer has already been sent and counted, so the caller just returns. The decoded
// table serves as the check: the callers hand the original encoded bytes on to join.
bool RoomService::Impl::readPlayerProperties(const SessionPtr& s, tarnroom::RoomOperation op, const std::string& bytes,
                                             Hashtable& out)
{
    if (readTable(bytes, Limits::kMaxPlayerPropertiesBytes, Limits::kMaxPropertyEntries, out)) return true;
    ++stats.malformedFrames;
    roomError(s, op, ErrorCode::OPERATION_INVALID, "player properties unreadable or too large");
    return false;
}

// Every refusal comes before the first change to rooms or to the address counts, so a refused
// create leaves nothing to undo. The creator then enters through join like any other player.
void RoomService::Impl::onCreateRoom(const SessionPtr& s, const tarnroom::CreateRoom& c)
{
    const auto op = tarnroom::ROOM_OPERATION_CREATE;
    Hashtable playerProperties, roomProperties;
    if (!readPlayerProperties(s, op, c.player_properties(), playerProperties)) return;
    const auto& settings = c.settings();
    if (!nameFits(c.name()) || !readTable(settings.custom_room_properties(), Limits::kMaxRoomPropertiesBytes,
                                          Limits::kMaxPropertyEntries, roomProperties))
    {
        ++stats.malformedFrames;
        return roomError(s, op, ErrorCode::OPERATION_INVALID, "room name or room properties unusable");
    }
    std::string name = c.name();
    // Clients may pick names of this form themselves, so the counter moves on until a name is
    // free: with the counter at 6 and room-7 taken, the result is room-8. The counter is shared by
    // all app keys, while names need to be unique only within one.
    if (name.empty()) do
            name = "room-" + std::to_string(++generatedNames);
        while (findRoom(s->appKey, name));
    if (findRoom(s->appKey, name))
        return roomError(s, op, ErrorCode::GAME_ID_ALREADY_EXISTS, "a room of that name exists");
    if (rooms.size() >= config.maxRooms)
        return roomError(s, op, ErrorCode::SERVER_FULL, "the service holds as many rooms as it may");
    if (const auto it = addresses.find(s->address);
        it != addresses.end() && it->second.rooms >= config.maxRoomsPerAddress)
        return roomError(s, op, ErrorCode::SERVER_FULL, "this address holds as many rooms as it may");
    // This is the sum room->bytes will reach once the creator has joined. With 1,000 bytes of room
    // properties, a 5-byte name and 100 bytes of player properties it is 1,000 + 64 + 5 + 100 =
    // 1,169.
    if (settings.custom_room_properties().size() + playerBytes(s->user, c.player_properties()) > config.maxRoomBytes)
        return roomError(s, op, ErrorCode::OPERATION_INVALID, "the room would hold more than a room may");

    auto room = std::make_unique<Room>();
    room->appKey = s->appKey;
    room->name = name;
    // Must be built exactly as findRoom builds it. The app key contains application id, version
    // and region, so the same name under another version or region is a different room.
    room->key = s->appKey + kKeySeparator + name;
    // Rises with each room, so a lower order means an older room; the random join relies on this
    // to prefer the oldest.
    room->order = ++roomOrder;
    room->creatorAddress = s->address;
    room->visible = settings.is_visible();
    room->open = settings.is_open();
    // The minimum is taken while the value is still unsigned, so a huge request cannot turn
    // negative in the cast. A request of 300 becomes 255 and is then cut to the configured limit;
    // 0 asks for the configured limit itself.
    const int wanted = static_cast<int>(std::min<std::uint32_t>(settings.max_players(), 255));
    room->maxPlayers = wanted == 0 ? config.maxPlayersPerRoom : std::min(wanted, config.maxPlayersPerRoom);
    room->playerTtl = clampTtl(settings.player_ttl());
    room->emptyTtl = clampTtl(settings.empty_room_ttl());
    room->suppressEvents = settings.suppress_room_events();
    room->publishUserId = settings.publish_user_id();
    room->customProperties = std::move(roomProperties);
    // The properties are kept in both forms: decoded for matchesFilter, encoded for the answers in
    // join and for the byte count. Code that changes one must change the other and room->bytes.
    room->encodedCustomProperties = settings.custom_room_properties();
    room->bytes = room->encodedCustomProperties.size();
    // Paired with the release in removeRoom, which goes by creatorAddress: the room counts against
    // its creator's address for as long as it exists, even after the creator has left.
    ++use(s->address).rooms;
    // Taken before the pointer moves into the map. The room itself stays where it is on the heap,
    // so the reference remains good for join.
    Room& r = *room;
    rooms.emplace(room->key, std::move(room));
    log("room " + name + " created");
    join(s, r, op, c.player_properties());
}

void RoomService::Impl::onJoinRoom(const SessionPtr& s, const tarnroom::JoinRoom& j)
{
    const auto op = tarnroom::ROOM_OPERATION_JOIN;
    Hashtable playerProperties;
    if (!readPlayerProperties(s, op, j.player_properties(), playerProperties)) return;
    // A name that does not fit is answered like an unknown one. Visibility is not asked here: a
    // hidden room can be joined by name, and only the random join skips it.
    Room* room = nameFits(j.name()) ? findRoom(s->appKey, j.name()) : nullptr;
    if (!room) return roomError(s, op, ErrorCode::GAME_DOES_NOT_EXIST, "no room of that name");
    if (!room->open) return roomError(s, op, ErrorCode::GAME_CLOSED, "the room is closed");
    if (isFull(*room)) return roomError(s, op, ErrorCode::GAME_FULL, "the room is full");
    if (!fits(*room, playerBytes(s->user, j.player_properties())))
        return roomError(s, op, ErrorCode::GAME_FULL, "the room holds as much as a room may");
    join(s, *room, op, j.player_properties());
}

// What a player costs its room.
std::size_t RoomService::Impl::playerBytes(const std::string& name, const std::string& encodedProperties)
{
    // Joining, leaving and property changes must all count with this one formula, or room.bytes
    // drifts away from what the room holds.
    return kActorOverheadBytes + name.size() + encodedProperties.size();
}

bool RoomService::Impl::matchesFilter(const Room& room, const Hashtable& filter)
{
    // Each filter entry must be present in the room with an equal value, while further room
    // properties do not matter. A filter of map=1 matches a room with map=1 and mode=2 but not one
    // with mode=2 alone, and an empty filter matches every room.
    for (const auto& [k, v] : filter.entries())
    {
        const Object* value = room.customProperties.getValueObject(k);
        if (!value || *value != v) return false;
    }
    return true;
}

void RoomService::Impl::onJoinRandomRoom(const SessionPtr& s, const tarnroom::JoinRandomRoom& j)
{
    const auto op = tarnroom::ROOM_OPERATION_JOIN_RANDOM;
    Hashtable playerProperties, filter;
    if (!readPlayerProperties(s, op, j.player_properties(), playerProperties)) return;
    if (!readTable(j.expected_room_properties(), Limits::kMaxRoomPropertiesBytes, Limits::kMaxFilterEntries, filter))
    {
        ++stats.malformedFrames;
        return roomError(s, op, ErrorCode::OPERATION_INVALID, "room filter unreadable or too large");
    }
    // Comparing the filter with a room costs at most the filter's bytes. The search stops
    // where its work would pass the bound; it is paid from the player's byte allowance, and
    // one that would need more than is left is refused. Its work counts in the turn too.
    const std::size_t joinerBytes = playerBytes(s->user, j.player_properties());
    // An empty filter still costs 1 per room, so the work bound also limits a search without a
    // filter.
    const std::size_t perRoom = std::max<std::size_t>(j.expected_room_properties().size(), 1);
    refillAllowance(*s);
    // The credit is in thousandths of a byte, and handle has already charged the request itself.
    // Rounding down (2,500,999 gives 2,500) keeps the charge after the search from taking more
    // than is there.
    const std::size_t allowance = static_cast<std::size_t>(std::max<std::int64_t>(s->byteCredit, 0) / 1000);
    std::size_t matchWork = 0;
    bool overRate = false;
    Room* best = nullptr;
    for (auto& [key, room] : rooms)
    {
        if (room->appKey != s->appKey || !room->open || !room->visible || isFull(*room) || !fits(*room, joinerBytes))
            continue;
        // Compares with the limit the room really got, after onCreateRoom cut it, and demands
        // equality; 0 accepts any size.
        if (j.max_players() != 0 && static_cast<std::uint32_t>(room->maxPlayers) != j.max_players()) continue;
        // A room younger than the best match is passed over before it costs any work. So the
        // oldest match wins, whatever order the map is walked in.
        if (best && room->order > best->order) continue;
        // Stopping here keeps the best match so far, which may not be the oldest of all; running
        // out of allowance below refuses the request even if a match was found. With a 100-byte
        // filter and a bound of 1,000, ten rooms are compared.
        if (matchWork + perRoom > config.maxMatchWorkBytes) break;
        if (matchWork + perRoom > allowance)
        {
            overRate = true;
            break;
        }
        matchWork += perRoom;
        if (matchesFilter(*room, filter)) best = room.get();
    }
    // The comparisons made are charged even when the search ends in a refusal. This comes before
    // refusedForRate, which only raises the work to a full turn and would not add to it.
    s->work += matchWork;
    s->byteCredit -= static_cast<std::int64_t>(matchWork) * 1000;
    if (overRate)
    {
        refusedForRate(*s);
        return roomError(s, op, ErrorCode::OPERATION_DENIED, "searching faster than a player may");
    }
    if (!best) return roomError(s, op, ErrorCode::NO_MATCH_FOUND, "no open room matches");
    join(s, *best, op, j.player_properties());
}

bool RoomService::Impl::isFull(const Room& room) const
{
    // Inactive players are still in actors and so keep their places. Numbers only count up and are
    // not reused within a room, so one that has reached INT_MAX takes nobody more rather than
    // overflow the counter.
    return static_cast<int>(room.actors.size()) >= room.maxPlayers || room.nextActor == INT_MAX;
}

void RoomService::Impl::fillActor(tarnroom::Actor& out, const Actor& a)
{
    out.set_number(a.number);
    out.set_name(a.name);
    out.set_properties(a.encodedProperties);
    out.set_inactive(a.inactive);
}

// Refuses nothing: the caller must have checked that the room is open, has a free place and has
// room for the player's bytes, and the session must be in the lobby.
void RoomService::Impl::join(const SessionPtr& s, Room& room, tarnroom::RoomOperation op, const std::string& encoded)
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
    // Later requests and the closing of the connection find the player through this key and
    // number, so both must be set whenever the phase is InRoom.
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
    // The joiner is already in the map, so the list includes it, and inactive players are listed
    // with their mark.
    for (const auto& [n, a] : room.actors) fillActor(*r->add_actors(), a);
    send(s, result);

    if (room.suppressEvents) return;
    tarnroom::Envelope event;
    auto* j = event.mutable_join_event();
    fillActor(*j->mutable_joiner(), room.actors.at(number));
    for (const auto& [n, a] : room.actors) j->add_actor_numbers(n);
    // The joiner receives its own join event too; inactive players have no session and are passed
    // over.
    for (const auto& [n, a] : room.actors)
        if (a.session) send(a.session, event);
}

void RoomService::Impl::broadcastLeave(Room& room, int number, bool inactive)
{
    if (room.suppressEvents) return;
    tarnroom::Envelope e;
    e.mutable_leave_event()->set_number(number);
    e.mutable_leave_event()->set_inactive(inactive);
    // The number is compared as well as the session because the player may still be in the map, as
    // inactive, or may already be erased.
    for (const auto& [n, a] : room.actors)
        if (n != number && a.session) send(a.session, e);
}

// A player left the room (canComeBack: it may return within the player time-to-live).
void RoomService::Impl::actorGone(Room& room, int number, bool canComeBack)
{
    // Can run twice for one player: first when it disconnects and becomes inactive, then from
    // sweepRooms with canComeBack false once its time is up. An unknown number is ignored.
    auto it = room.actors.find(number);
    if (it == room.actors.end()) return;
    Actor& actor = it->second;
    // The session goes first, so no broadcast below can reach the leaving player. An event still
    // held back for reordering is dropped with it.
    actor.session.reset();
    actor.held.reset();
    if (canComeBack && room.playerTtl > 0)
    {
        // Its room still holds it, and its address counts it until it is gone.
        actor.inactive = true;
        // With the clock at 10,000 and a time-to-live of 5,000, the first sweep at 15,000 or later
        // removes the player. Until then it keeps its place and its bytes, and the room does not
        // count as empty.
        actor.removeAt = now() + room.playerTtl;
        ++inactivePlayers;
        ++use(actor.address).inactivePlayers;
        broadcastLeave(room, number, true);
        return;
    }
    // Only a player that went inactive earlier was added to these two counts, so only then are
    // they taken back.
    if (actor.inactive)
    {
        --inactivePlayers;
        release(actor.address, &AddressUse::inactivePlayers);
    }
    // Worked out before the erase, after which actor refers to nothing.
    const std::size_t bytes = playerBytes(actor.name, actor.encodedProperties);
    room.bytes -= bytes;
    releasedSinceTrim += bytes;
    room.actors.erase(it);
    broadcastLeave(room, number, false);
    if (room.actors.empty()) room.emptySince = now();
}

void RoomService::Impl::onLeaveRoom(const SessionPtr& s, const tarnroom::LeaveRoom& l)
{
    Room* room = findRoomByKey(s->roomKey);
    enterPhase(s, Phase::Lobby);
    s->roomKey.clear();
    // A wish to come back has an effect only in a room with a player time-to-live. The others'
    // leave event is queued before the leaver's own result, and s->actor is still needed here, so
    // it is cleared afterwards.
    if (room) actorGone(*room, s->actor, l.will_come_back());
    s->actor = 0;
    tarnroom::Envelope e;
    e.mutable_leave_result()->set_error_code(ErrorCode::OK);
    send(s, e);
    // A room left empty with no time-to-live goes now, not at the next tick.
    if (room && room->actors.empty() && room->emptyTtl == 0) removeRoom(room->key);
}

void RoomService::Impl::onSetProperties(const SessionPtr& s, const tarnroom::SetPlayerProperties& p)
{
    Room* room = findRoomByKey(s->roomKey);
    if (!room) return;
    // Charged before the table is decoded, so a change over the rate costs no decoding.
    if (!withinRate(s, p.changes().size())) return;
    // A change is never larger than the properties it may leave behind.
    Hashtable changes;
    if (!readTable(p.changes(), Limits::kMaxPlayerPropertiesBytes, Limits::kMaxPropertyEntries, changes))
        return badRequest(s, "property change unreadable or too large");
    auto found = room->actors.find(s->actor);
    if (found == room->actors.end()) return;
    Actor& actor = found->second;
    Hashtable stored;
    if (!Codec::decodeTable(actor.encodedProperties, stored, nullptr, Limits::kMaxPropertyEntries))
        return badRequest(s, "player properties unreadable");
    // With a=1 and b=2 stored, a change of a=null and c=3 leaves b=2 and c=3.
    Hashtable merged = Codec::mergeChanges(stored, changes);
    std::string encoded;
    // Two tables that each keep the caps can pass them once merged, so the result is checked again
    // before anything is stored.
    if (Codec::entryCount(merged) > Limits::kMaxPropertyEntries || !Codec::encodeTable(merged, encoded) ||
        encoded.size() > Limits::kMaxPlayerPropertiesBytes)
        return badRequest(s, "player properties too large");
    const std::size_t before = playerBytes(actor.name, actor.encodedProperties);
    const std::size_t after = playerBytes(actor.name, encoded);
    // Only growth has to fit: going from 300 to 340 bytes asks for 40 more. The first test also
    // keeps the unsigned subtraction from wrapping, and a change that shrinks the properties
    // passes even in a full room.
    if (after > before && !fits(*room, after - before)) return badRequest(s, "the room holds as much as a room may");
    room->bytes = room->bytes - before + after;
    actor.encodedProperties = std::move(encoded);
    s->work += p.changes().size() + before + after;
    tarnroom::Envelope e;
    e.mutable_properties_changed()->set_number(actor.number);
    // The others get the change as it was sent, null values included, so that they can remove
    // those keys too. The sender gets no copy.
    e.mutable_properties_changed()->set_changes(p.changes());
    for (const auto& [n, a] : room->actors)
        if (n != actor.number && a.session) send(a.session, e);
}

// Takes one message of this many bytes from the player's allowance, which refills at the
// configured rate up to a second's worth; false (and the answer sent) when it is spent.
bool RoomService::Impl::withinRate(const SessionPtr& s, std::size_t bytes)
{
    if (takeAllowance(*s, bytes)) return true;
    refusedForRate(*s);
    serverError(s, ErrorCode::OPERATION_DENIED, "sending faster than a player may");
    return false;
}

// A sender over its rate yields the rest of its turn with each refusal.
void RoomService::Impl::refusedForRate(Session& s)
{
    ++stats.refusedForRate;
    // serveFrames ends the turn once its sum reaches turnWorkBytes. Work that is already larger is
    // kept, since the turns owed are reckoned from it: three turns' worth means two turns sat out.
    s.work = std::max(s.work, config.turnWorkBytes);
}

// A message (an event or a property change) counts against both allowances; a room
// request only against the bytes.
bool RoomService::Impl::takeAllowance(Session& s, std::size_t bytes, bool message)
{
    refillAllowance(s);
    const std::int64_t cost = static_cast<std::int64_t>(bytes) * 1000;
    // Both allowances are tested before either is charged, so a refusal costs no credit. A
    // 200-byte event takes 1,000 from the event credit and 200,000 from the byte credit. A message
    // larger than a full second's bytes never passes, however long the sender waits.
    if ((message && s.eventCredit < 1000) || s.byteCredit < cost) return false;
    if (message) s.eventCredit -= 1000;
    s.byteCredit -= cost;
    return true;
}

void RoomService::Impl::refillAllowance(Session& s)
{
    // Credits are in thousandths so that whole milliseconds add up without rounding: at 50 events
    // a second, 20 ms bring 20 * 50 = 1,000, exactly one event.
    const std::int64_t t = now();
    const std::int64_t eventsCap = static_cast<std::int64_t>(config.eventsPerSecond) * 1000;
    const std::int64_t bytesCap = static_cast<std::int64_t>(config.eventBytesPerSecond) * 1000;
    // A negative event credit marks a session not yet set up, which starts with a full second's
    // worth. Charging never makes it negative, as takeAllowance asks for 1,000 before it takes
    // 1,000.
    if (s.eventCredit < 0) s.eventCredit = eventsCap, s.byteCredit = bytesCap;
    // One second already refills everything, so a longer pause counts as 1,000, which also keeps
    // the products small. A clock that stepped back adds nothing.
    const std::int64_t elapsed = std::clamp<std::int64_t>(t - s.rateSince, 0, 1000);
    s.rateSince = t;
    s.eventCredit = std::min(eventsCap, s.eventCredit + elapsed * static_cast<std::int64_t>(config.eventsPerSecond));
    s.byteCredit = std::min(bytesCap, s.byteCredit + elapsed * static_cast<std::int64_t>(config.eventBytesPerSecond));
}

UnreliableFaults RoomService::Impl::faultsFor(const std::string& roomName)
{
    // The result is returned by value, so nothing refers to the map once the lock is gone. The
    // lookup goes by room name alone: rooms of the same name under different app keys share their
    // entry.
    std::lock_guard lock(faultsMutex);
    auto it = roomFaults.find(roomName);
    return it == roomFaults.end() ? config.unreliableFaults : it->second;
}

void RoomService::Impl::onRaiseEvent(const SessionPtr& s, const tarnroom::RaiseEvent& r)
{
    Room* room = findRoomByKey(s->roomKey);
    if (!room) return;
    if (r.code() > ExitGames::LoadBalancing::MAX_CUSTOM_EVENT_CODE) return badRequest(s, "event code reserved");
    // Over-rate traffic is refused before it costs a decode.
    if (!withinRate(s, r.content().size())) return;
    // Decoded only to check it; the receivers get the original bytes.
    Object content;
    if (r.content().size() > Limits::kMaxEventContentBytes ||
        !Codec::decode(r.content(), content, nullptr, {Limits::kMaxTableEntries, config.maxEventContentCost}))
        return badRequest(s, "event content unreadable or too large");

    tarnroom::Envelope e;
    auto* c = e.mutable_custom_event();
    // The sender number comes from the session, not from the request, so a player cannot raise an
    // event in another's name.
    c->set_sender(s->actor);
    c->set_code(r.code());
    c->set_content(r.content());
    std::string frame;
    if (!Framing::appendFrame(e, Limits::kMaxServiceFrameBytes, frame))
        return log("an event of connection " + std::to_string(s->id) + " exceeds the frame limit; not sent");

    if (r.target_players_size() > Limits::kMaxPlayersPerRoom)
        return badRequest(s, "more target players than a room holds");
    // Reused from event to event: the fan-out allocates nothing of its own.
    std::vector<Actor*>& receivers = eventReceivers;
    // The pointers lead into room->actors and are good only during this call. Nothing in the loop
    // below erases a player, since an overflow puts off its close to a later handler.
    receivers.clear();
    if (r.target_players_size() > 0)
    {
        // Walking the players rather than the targets gives a number listed twice a single copy
        // and ignores unknown ones. The receiver group plays no part once targets are named.
        for (auto& [n, a] : room->actors)
            if (a.session &&
                std::find(r.target_players().begin(), r.target_players().end(), n) != r.target_players().end())
                receivers.push_back(&a);
    }
    else
    {
        for (auto& [n, a] : room->actors)
        {
            if (!a.session) continue;
            if (r.receiver_group() == ReceiverGroup::MASTER_CLIENT)
            {
                // The lowest active number is the master client.
                receivers.push_back(&a);
                // Inactive players were skipped above, so the role passes to the next active
                // number when the master drops out. The sender itself may be the one found.
                break;
            }
            // Any group other than ALL and MASTER_CLIENT is treated as everyone but the sender.
            if (n != s->actor || r.receiver_group() == ReceiverGroup::ALL) receivers.push_back(&a);
        }
    }

    // Each receiver's copy is work of this request.
    s->work += frame.size() * receivers.size();
    const UnreliableFaults faults = r.reliable() ? UnreliableFaults{} : faultsFor(room->name);
    for (Actor* a : receivers)
    {
        // Not a copy: an overflow only marks the session and closes it from a later handler,
        // so the actor keeps its session for the rest of this loop.
        const SessionPtr& target = a->session;
        if (!target) continue;
        if (r.reliable())
        {
            sendFrame(target, frame);
            continue;
        }
        // Counted for each receiver, dropped events included: with dropEveryNth at 3, its 3rd, 6th
        // and 9th unreliable events are lost. 0 drops none.
        ++a->unreliableCount;
        if (faults.dropEveryNth && a->unreliableCount % faults.dropEveryNth == 0) continue;
        if (faults.reorderPairs)
        {
            // Events leave in swapped pairs: 1, 2, 3, 4 arrive as 2, 1, 4, 3. An odd last one
            // waits until the next unreliable event that is not dropped, or is discarded when the
            // player goes.
            if (!a->held)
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

RoomService::Impl::Room* RoomService::Impl::findRoomByKey(const std::string& key)
{
    // The map owns the room, so the pointer is good only until the room is removed; sessions
    // therefore keep the key and look it up each time.
    auto it = rooms.find(key);
    return it == rooms.end() ? nullptr : it->second.get();
}

RoomService::Impl::Room* RoomService::Impl::findRoom(const std::string& appKey, const std::string& name)
{
    return findRoomByKey(appKey + kKeySeparator + name);
}

void RoomService::Impl::sweepRooms()
{
    const std::int64_t t = now();
    for (auto it = rooms.begin(); it != rooms.end();)
    {
        Room& room = *it->second;
        std::vector<int> expired;
        for (const auto& [n, a] : room.actors)
            if (a.inactive && a.removeAt <= t) expired.push_back(n);
        // The numbers are collected first because actorGone erases from the map that the loop
        // above walks.
        for (int n : expired) actorGone(room, n, false);
        // Moved on before the removal, which would otherwise erase the entry the iterator stands
        // on.
        ++it;
        if (room.actors.empty() && room.emptySince && t - *room.emptySince >= room.emptyTtl) removeRoom(room.key);
    }
}

// The key is taken by value: the callers here pass the room's own key, which is destroyed with the
// room.
void RoomService::Impl::removeRoom(std::string key)
{
    auto it = rooms.find(key);
    if (it == rooms.end()) return;
    release(it->second->creatorAddress, &AddressUse::rooms);
    // Players still held as inactive must come off both counts here, since actorGone will not run
    // for them any more.
    for (const auto& [n, a] : it->second->actors)
        if (a.inactive)
        {
            --inactivePlayers;
            release(a.address, &AddressUse::inactivePlayers);
        }
    releasedSinceTrim += it->second->bytes;
    log("room " + it->second->name + " removed");
    rooms.erase(it);
}
} // namespace TarnPhoton
