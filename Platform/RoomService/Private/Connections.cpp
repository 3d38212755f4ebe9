// The service's connections: accept and its caps, the phases a connection goes through, its
// deadlines, reading and framing with a share of work per turn, the output budget and the writes,
// and the hello and region selection that lead a connection to the lobby.
#include "RoomServiceImpl.h"

#include <algorithm>

#include "ExitGames/LoadBalancing/Codes.h"
#include "TarnService/ServiceRunner.h"

namespace TarnPhoton
{
namespace ErrorCode = ExitGames::LoadBalancing::ErrorCode;

namespace
{
constexpr std::size_t kKeptWriteBuffer = 256 * 1024;
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);
// Requests of one connection handled before the others get a turn (besides the work bound).
constexpr int kFramesPerTurn = 16;
} // namespace

// Counts one thing fewer for the address and forgets an address that holds nothing.
void RoomService::Impl::release(const std::string& address, std::size_t AddressUse::*what)
{
    auto it = addresses.find(address);
    if (it == addresses.end()) return;
    if (it->second.*what > 0) --(it->second.*what);
    if (it->second.unused()) addresses.erase(it);
}

bool RoomService::Impl::listen(std::string* error)
{
    if (acceptor.is_open()) return true;
    if (!TarnService::openAcceptor(acceptor, config.bindAddress, config.port, error)) return false;
    port = acceptor.local_endpoint().port();
    accept();
    scheduleTick();
    return true;
}

void RoomService::Impl::shutdown()
{
    asio::error_code ignored;
    acceptor.close(ignored);
    tick.cancel();
    acceptRetry.cancel();
    signals.cancel(ignored);
    for (auto& [id, session] : sessions)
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

void RoomService::Impl::enterPhase(const SessionPtr& s, Phase phase)
{
    if (s->phase == phase) return;
    if (s->phase == Phase::AwaitHello)
    {
        pending.erase(s->id);
        release(s->address, &AddressUse::pendingHellos);
    }
    else if (s->phase != Phase::Closing) --players;
    s->phase = phase;
    if (phase == Phase::AwaitHello)
    {
        pending.insert(s->id);
        ++use(s->address).pendingHellos;
    }
    else if (phase == Phase::Closing)
    {
        // Nothing more is read: only the answer's own deadline runs from here.
        s->closingSince = now();
        s->frameSince.reset();
    }
    else ++players;
}

void RoomService::Impl::accept()
{
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (ec)
        {
            // Out of descriptors, say: try again shortly rather than spin.
            if (ec != asio::error::operation_aborted)
            {
                acceptRetry.expires_after(kAcceptRetry);
                acceptRetry.async_wait([this](const asio::error_code& e) {
                    if (!e) accept();
                });
            }
            return;
        }
        onAccept(std::move(socket));
        accept();
    });
}

std::string RoomService::Impl::encodedRefusal(int code, const std::string& text)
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
void RoomService::Impl::refuseAtAccept(tcp::socket& socket, const std::string& refusal)
{
    asio::error_code ignored;
    socket.non_blocking(true, ignored);
    socket.send(asio::buffer(refusal), 0, ignored);
    socket.close(ignored);
}

void RoomService::Impl::onAccept(tcp::socket socket)
{
    asio::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    if (ec) return;
    std::string address = peer.address().to_string();
    if (sessions.size() >= config.maxClients + 2 * config.maxPendingHellos)
        return refuseAtAccept(socket, refusalAtAccept);
    {
        const auto it = addresses.find(address);
        if (it != addresses.end() &&
            it->second.connections + it->second.inactivePlayers >= config.maxConnectionsPerAddress)
            return refuseAtAccept(socket, refusalForAddress);
    }
    socket.set_option(tcp::no_delay(true), ec);
    // The oldest connection still owing its hello makes room, of the newcomer's address
    // first: idle connections cannot keep newcomers out, while a real client sends its
    // hello at once.
    if (const auto it = addresses.find(address);
        it != addresses.end() && it->second.pendingHellos >= config.maxPendingHellosPerAddress)
        for (std::uint64_t id : pending)
            if (auto oldest = sessions.find(id); oldest != sessions.end() && oldest->second->address == address)
            {
                refuse(oldest->second, ErrorCode::MAX_CCU_REACHED, "too many connections waiting for their hello");
                break;
            }
    if (pending.size() >= config.maxPendingHellos)
        if (auto oldest = sessions.find(*pending.begin()); oldest != sessions.end())
            refuse(oldest->second, ErrorCode::MAX_CCU_REACHED, "too many connections waiting for their hello");
    auto session = std::make_shared<Session>(std::move(socket), ++nextSessionId, std::move(address), now());
    sessions.emplace(session->id, session);
    ++use(session->address).connections;
    pending.insert(session->id);
    ++use(session->address).pendingHellos;
    read(session);
}

void RoomService::Impl::read(const SessionPtr& s)
{
    s->socket.async_read_some(asio::buffer(s->buffer), [this, s](const asio::error_code& ec, std::size_t n) {
        if (s->closed) return;
        if (ec)
        {
            closeSession(s, ec == asio::error::eof ? "closed by the client" : ec.message());
            return;
        }
        if (s->phase == Phase::Closing) return;
        s->reader.feed(s->buffer.data(), n);
        resumeServing(s);
    });
}

// A connection that did more than its share of work sits out turns to match, so the
// others are served in the meantime; none of that counts against its deadlines.
void RoomService::Impl::resumeServing(const SessionPtr& s)
{
    if (s->turnsOwed == 0) return serveFrames(s);
    --s->turnsOwed;
    s->frameSince.reset();
    s->heardAt = now();
    asio::post(io, [this, s] {
        if (!s->closed && s->phase != Phase::Closing) resumeServing(s);
    });
}

// Handles the frames that have arrived, a share of work per turn, so that one busy
// connection cannot keep the others waiting; reads again once none is left.
void RoomService::Impl::serveFrames(const SessionPtr& s)
{
    std::string frame;
    bool completed = false;
    std::size_t work = 0;
    for (int handled = 0;; ++handled)
    {
        if (handled == kFramesPerTurn || work >= config.turnWorkBytes)
        {
            s->turnsOwed = work / config.turnWorkBytes - (work >= config.turnWorkBytes ? 1 : 0);
            s->frameSince.reset();
            asio::post(io, [this, s] {
                if (!s->closed && s->phase != Phase::Closing) resumeServing(s);
            });
            return;
        }
        const auto result = s->reader.next(frame);
        if (result == FrameReader::Result::NeedMore) break;
        tarnroom::Envelope envelope;
        if (result == FrameReader::Result::Oversized || !envelope.ParseFromString(frame) ||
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
        if (s->closed || s->phase == Phase::Closing) return;
    }
    if (s->reader.buffered() == 0) s->frameSince.reset();
    else if (completed || !s->frameSince) s->frameSince = now();
    read(s);
}

// Our own client never sends what lands here: answer once and close.
void RoomService::Impl::dropForInput(const SessionPtr& s, const std::string& why)
{
    ++stats.droppedConnections;
    if (s->phase == Phase::AwaitHello) return refuse(s, ErrorCode::OPERATION_INVALID, why);
    tarnroom::Envelope e;
    e.mutable_server_error()->set_error_code(ErrorCode::OPERATION_INVALID);
    e.mutable_server_error()->set_error_text(why + "; closing");
    send(s, e);
    closeAfterOutput(s, why);
}

// No more requests are read; the connection closes once its output is written.
void RoomService::Impl::closeAfterOutput(const SessionPtr& s, const std::string& why)
{
    s->closeReason = why;
    leaveRoomOnClose(s);
    enterPhase(s, Phase::Closing);
    if (!s->writing && s->out.empty()) closeSession(s, why);
}

void RoomService::Impl::send(const SessionPtr& s, const tarnroom::Envelope& envelope)
{
    if (s->closed || s->overflowed) return;
    std::string frame;
    if (!Framing::appendFrame(envelope, Limits::kMaxServiceFrameBytes, frame))
    {
        log("a message for connection " + std::to_string(s->id) + " exceeds the frame limit; not sent");
        return;
    }
    sendFrame(s, frame);
}

// A frame serialised once for all its receivers.
void RoomService::Impl::sendFrame(const SessionPtr& s, const std::string& frame)
{
    if (s->closed || s->overflowed) return;
    if (s->outBytes + frame.size() > config.maxQueuedBytesPerClient)
        return overflow(s, "not reading: its output passed its share");
    // Over the budget the biggest holder goes first; it is over its share of it.
    while (queuedOutput + frame.size() > config.outputBudgetBytes)
    {
        Session* biggest = nullptr;
        for (const auto& [id, other] : sessions)
            if (!other->overflowed && !other->closed && (!biggest || other->outBytes > biggest->outBytes))
                biggest = other.get();
        if (!biggest || biggest == s.get() || biggest->outBytes == 0)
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
void RoomService::Impl::queueFlush(const SessionPtr& s)
{
    if (!s->writing && !s->flushQueued)
    {
        s->flushQueued = true;
        toFlush.push_back(s);
        if (toFlush.size() == 1) asio::post(io, [this] { flush(); });
    }
}

void RoomService::Impl::flush()
{
    flushing.swap(toFlush);
    for (const SessionPtr& s : flushing)
    {
        s->flushQueued = false;
        if (!s->closed && !s->overflowed && !s->writing && !s->out.empty()) write(s);
    }
    flushing.clear();
}

// Releases the client's queued output at once; the close runs from a fresh handler, since
// the caller may be walking the room's players.
void RoomService::Impl::overflow(const SessionPtr& s, const std::string& why)
{
    s->overflowed = true;
    ++stats.droppedConnections;
    releaseOutput(*s);
    asio::post(io, [this, s, why] { closeSession(s, why); });
}

void RoomService::Impl::releaseOutput(Session& s)
{
    queuedOutput -= s.outBytes;
    releasedSinceTrim += s.outBytes;
    s.outBytes = 0;
    // A write in progress still reads its own buffer; what waited behind it goes now.
    std::string().swap(s.out);
}

void RoomService::Impl::write(const SessionPtr& s)
{
    s->writing = true;
    s->outWriting.swap(s->out);
    asio::async_write(s->socket, asio::buffer(s->outWriting), [this, s](const asio::error_code& ec, std::size_t) {
        s->writing = false;
        if (s->closed) return;
        if (ec)
        {
            closeSession(s, ec.message());
            return;
        }
        if (!s->overflowed)
        {
            s->outBytes -= s->outWriting.size();
            queuedOutput -= s->outWriting.size();
        }
        // A burst's buffer is not kept for good.
        if (s->outWriting.capacity() > kKeptWriteBuffer) std::string().swap(s->outWriting);
        s->outWriting.clear();
        if (s->overflowed) return;
        // What queued meanwhile joins the round's flush rather than leaving at once.
        if (!s->out.empty()) queueFlush(s);
        else if (s->phase == Phase::Closing) closeSession(s, s->closeReason);
    });
}

// Answers the hello (or what stands for it) with the error and closes once it is out.
void RoomService::Impl::refuse(const SessionPtr& s, int code, const std::string& text)
{
    tarnroom::Envelope e;
    auto* r = e.mutable_hello_reply();
    r->set_error_code(code);
    r->set_error_text(text);
    send(s, e);
    closeAfterOutput(s, "refused: " + text);
}

void RoomService::Impl::refuseConnect(const SessionPtr& s, int code, const std::string& text)
{
    tarnroom::Envelope e;
    auto* r = e.mutable_connect_result();
    r->set_error_code(code);
    r->set_error_text(text);
    send(s, e);
    closeAfterOutput(s, "refused: " + text);
}

// The one log line of a connection.
void RoomService::Impl::closeSession(const SessionPtr& s, const std::string& why)
{
    if (s->closed) return;
    leaveRoomOnClose(s);
    enterPhase(s, Phase::Closing);
    s->closed = true;
    if (!s->overflowed) releaseOutput(*s);
    asio::error_code ignored;
    s->socket.close(ignored);
    sessions.erase(s->id);
    release(s->address, &AddressUse::connections);
    // The buffers it read with go back with it.
    releasedSinceTrim += kReadChunk + s->reader.buffered();
    log("connection " + std::to_string(s->id) + " ended: " + why);
}

void RoomService::Impl::serverError(const SessionPtr& s, int code, const std::string& text)
{
    tarnroom::Envelope e;
    e.mutable_server_error()->set_error_code(code);
    e.mutable_server_error()->set_error_text(text);
    send(s, e);
}

void RoomService::Impl::badRequest(const SessionPtr& s, const std::string& text)
{
    ++stats.malformedFrames;
    serverError(s, ErrorCode::OPERATION_INVALID, text);
}

void RoomService::Impl::handle(const SessionPtr& s, const tarnroom::Envelope& e)
{
    switch (e.body_case())
    {
    case tarnroom::Envelope::kHello:
        if (s->phase != Phase::AwaitHello) return badRequest(s, "hello out of order");
        return onHello(s, e.hello());
    case tarnroom::Envelope::kSelectRegion:
        if (s->phase != Phase::AwaitRegion) return badRequest(s, "region selection out of order");
        return onSelectRegion(s, e.select_region());
    case tarnroom::Envelope::kCreateRoom:
    case tarnroom::Envelope::kJoinRoom:
    case tarnroom::Envelope::kJoinRandomRoom:
        if (s->phase != Phase::Lobby)
            return roomError(s, e, ErrorCode::OPERATION_INVALID, "not connected, or already in a room");
        // Its tables are read, and a search compares, only within the player's allowance.
        if (!takeAllowance(*s, e.ByteSizeLong(), false))
        {
            refusedForRate(*s);
            return roomError(s, e, ErrorCode::OPERATION_DENIED, "requesting faster than a player may");
        }
        if (e.has_create_room()) return onCreateRoom(s, e.create_room());
        if (e.has_join_room()) return onJoinRoom(s, e.join_room());
        return onJoinRandomRoom(s, e.join_random_room());
    case tarnroom::Envelope::kLeaveRoom:
        if (s->phase != Phase::InRoom) return badRequest(s, "leave outside a room");
        return onLeaveRoom(s, e.leave_room());
    case tarnroom::Envelope::kSetPlayerProperties:
        // Outside a room the client sends its properties with the next create or join.
        if (s->phase == Phase::Lobby) return;
        if (s->phase != Phase::InRoom) return badRequest(s, "properties before connecting");
        return onSetProperties(s, e.set_player_properties());
    case tarnroom::Envelope::kRaiseEvent:
        if (s->phase != Phase::InRoom) return badRequest(s, "event outside a room");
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

void RoomService::Impl::onHello(const SessionPtr& s, const tarnroom::Hello& h)
{
    if (!nameFits(h.app_id()) || !nameFits(h.app_version()) || !nameFits(h.user_name()))
    {
        ++stats.malformedFrames;
        return refuse(s, ErrorCode::OPERATION_INVALID, "application id, version or user name too long or not UTF-8");
    }
    if (h.app_id() != config.appId) return refuse(s, ErrorCode::INVALID_AUTHENTICATION, "invalid application id");
    if (players >= config.maxClients) return refuse(s, ErrorCode::MAX_CCU_REACHED, "too many clients connected");
    s->appId = h.app_id();
    s->appVersion = h.app_version();
    s->user = h.user_name();
    enterPhase(s, Phase::AwaitRegion);
    tarnroom::Envelope e;
    auto* r = e.mutable_hello_reply();
    r->set_error_code(ErrorCode::OK);
    for (const auto& region : config.regions)
    {
        r->add_regions(region);
        r->add_region_servers(address());
    }
    send(s, e);
}

void RoomService::Impl::onSelectRegion(const SessionPtr& s, const tarnroom::SelectRegion& r)
{
    if (std::find(config.regions.begin(), config.regions.end(), r.region()) == config.regions.end())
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

void RoomService::Impl::sweepConnections()
{
    const std::int64_t t = now();
    std::vector<SessionPtr> late;
    for (const auto& [id, s] : sessions)
    {
        const bool helloLate = s->phase == Phase::AwaitHello && t - s->acceptedAt >= config.helloDeadline.count();
        const bool frameLate = s->frameSince && t - *s->frameSince >= config.frameDeadline.count();
        const bool refusalLate = s->phase == Phase::Closing && t - s->closingSince >= config.frameDeadline.count();
        if (helloLate || frameLate || refusalLate || silent(*s, t)) late.push_back(s);
    }
    for (const SessionPtr& s : late)
    {
        if (s->closed) continue;
        if (s->phase == Phase::Closing) closeSession(s, s->closeReason + "; the answer was not taken in time");
        else if (s->frameSince && t - *s->frameSince >= config.frameDeadline.count())
            dropForInput(s, "frame incomplete past the deadline");
        else if (s->phase == Phase::AwaitHello) dropForInput(s, "no hello within the deadline");
        else dropForInput(s, "silent past the deadline");
    }
}

// Past its hello a connection must keep talking, if only with keep-alives.
bool RoomService::Impl::silent(const Session& s, std::int64_t t) const
{
    return s.phase != Phase::AwaitHello && s.phase != Phase::Closing && t - s.heardAt >= config.silenceDeadline.count();
}
} // namespace TarnPhoton
