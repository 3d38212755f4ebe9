// The SDK client's connection: connect with its timeout, the hello, reads split into frames and
// queued up to the inbound bounds, writes queued up to the send cap, keep-alives, and the network
// handlers run per service().
#include "ClientImpl.h"

namespace ExitGames::LoadBalancing
{
using namespace ExitGames::Common;
namespace Limits = TarnPhoton::Limits;
using detail::PlayerAccess;
using detail::RoomAccess;

namespace
{
// Network handlers run per service(): bounds the time one call takes.
constexpr int kMaxHandlersPerService = 512;
constexpr auto kConnectTimeout = std::chrono::seconds(10);

// Monotonic, so changes to the system's wall clock neither hasten nor delay keep-alives.
std::int64_t steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

Client::Impl::Impl(Listener& l, const JString& appID, const JString& version, nByte regionMode)
    : listener(l), appId(appID), appVersion(version), regionSelectionMode(regionMode), connectTimer(io)
{
    PlayerAccess::setSink(localPlayer, this);
}

Client::Impl::~Impl()
{
    // No goodbye: the service sees a dropped connection.
    if (socket)
    {
        // The overload with an error code doesn't throw, which matters in a destructor; the result
        // makes no difference here.
        asio::error_code ignored;
        socket->close(ignored);
    }
}

bool Client::Impl::open(const asio::ip::tcp::endpoint& endpoint)
{
    if (socket)
    {
        asio::error_code ignored;
        socket->close(ignored);
    }
    socket = std::make_unique<asio::ip::tcp::socket>(io);
    // A fresh reader drops any partial frame left by the previous connection, which would
    // otherwise corrupt the first frame of this one.
    reader = TarnPhoton::Framing::FrameReader(Limits::kMaxServiceFrameBytes);
    outQueue.clear();
    outBytes = 0;
    writing = reading = readPaused = closing = tcpConnected = false;
    keepAlive = TarnPhoton::keepAliveInterval().count();
    // Two counters with different jobs. connection tags queued items and changes only here;
    // generation tags network handlers and changes in closeSocket() too. Items read before a close
    // are therefore still delivered, while handlers of the closed socket do nothing.
    ++connection;
    const auto gen = ++generation;
    socket->async_connect(endpoint, [this, gen](const asio::error_code& ec) { onConnected(gen, ec); });
    connectTimer.expires_after(kConnectTimeout);
    connectTimer.async_wait([this, gen](const asio::error_code& ec) {
        // cancel() can't recall a timer handler that is already due, and that one arrives without
        // an error, so the generation and tcpConnected are checked as well.
        if (!ec && gen == generation && !tcpConnected)
            drop(Item::Kind::ConnectFailed, StatusCode::TIMEOUT_DISCONNECT, "connect timed out");
    });
    return true;
}

// Ends the connection; later handlers of it see a stale generation and do nothing.
void Client::Impl::closeSocket()
{
    if (socket)
    {
        asio::error_code ignored;
        socket->close(ignored);
    }
    connectTimer.cancel();
    ++generation;
    tcpConnected = false;
    closing = false;
}

void Client::Impl::drop(Item::Kind kind, int code, std::string text)
{
    // closeSocket() leaves connection unchanged, so the item pushed next still matches in
    // dispatch(). It lands behind the frames already read, and the listener sees those first.
    closeSocket();
    push(Item{kind, {}, code, std::move(text), {}});
}

void Client::Impl::push(Item item)
{
    item.connection = connection;
    // The memory taken by the parsed message, not its size on the wire, is what counts towards
    // inboundBytes.
    item.bytes = item.envelope.SpaceUsedLong();
    inboundBytes += item.bytes;
    inbound.push_back(std::move(item));
}

void Client::Impl::onConnected(std::uint64_t gen, const asio::error_code& ec)
{
    if (gen != generation) return;
    connectTimer.cancel();
    if (ec)
    {
        drop(Item::Kind::ConnectFailed, StatusCode::EXCEPTION_ON_CONNECT, ec.message());
        return;
    }
    // Must be set before startRead() and send(), which both refuse to work without it.
    tcpConnected = true;
    asio::error_code ignored;
    // Turns off the delay TCP may add to small writes, so short frames leave at once. Failure only
    // costs speed.
    socket->set_option(asio::ip::tcp::no_delay(true), ignored);
    startRead();
    tarnroom::Envelope hello;
    auto* h = hello.mutable_hello();
    h->set_app_id(appId.str());
    h->set_app_version(appVersion.str());
    h->set_user_name(localPlayer.getName().str());
    send(hello);
}

void Client::Impl::startRead()
{
    // At most one read is outstanding, since every read fills the same readBuffer.
    if (reading || readPaused || !tcpConnected) return;
    reading = true;
    const auto gen = generation;
    socket->async_read_some(asio::buffer(readBuffer),
                            [this, gen](const asio::error_code& ec, std::size_t n) { onRead(gen, ec, n); });
}

void Client::Impl::onRead(std::uint64_t gen, const asio::error_code& ec, std::size_t n)
{
    if (gen != generation) return;
    reading = false;
    if (ec)
    {
        if (ec == asio::error::eof)
            drop(Item::Kind::ConnectionLost, StatusCode::DISCONNECT_BY_SERVER, "connection closed by the service");
        else drop(Item::Kind::ConnectionLost, StatusCode::INTERNAL_RECEIVE_EXCEPTION, ec.message());
        return;
    }
    reader.feed(readBuffer.data(), n);
    std::string frame;
    // One read may bring several frames or only part of one. Complete frames are queued in order;
    // the rest waits in reader for the next read.
    for (;;)
    {
        const auto result = reader.next(frame);
        if (result == TarnPhoton::Framing::FrameReader::Result::NeedMore) break;
        if (result == TarnPhoton::Framing::FrameReader::Result::Oversized)
        {
            drop(Item::Kind::ConnectionLost, StatusCode::INTERNAL_RECEIVE_EXCEPTION,
                 "oversized frame from the service");
            return;
        }
        Item item{Item::Kind::Envelope, {}, 0, {}, {}};
        // A frame that can't be parsed, or has no body, keeps its place in the queue as a
        // Malformed item. Frame boundaries are still known, so reading goes on.
        if (!item.envelope.ParseFromString(frame) || item.envelope.body_case() == tarnroom::Envelope::BODY_NOT_SET)
        {
            item.kind = Item::Kind::Malformed;
            item.envelope.Clear();
        }
        push(std::move(item));
    }
    // Checked after the whole read is queued, so the bound can be passed by what one read held.
    // With no read outstanding, TCP's own flow control slows the service down.
    if (inboundFull()) readPaused = true;
    else startRead();
}

bool Client::Impl::send(const tarnroom::Envelope& envelope)
{
    if (!tcpConnected || closing) return false;
    std::string frame;
    if (!TarnPhoton::Framing::appendFrame(envelope, Limits::kMaxClientFrameBytes, frame))
    {
        log(DebugLevel::ERRORS, "request larger than a frame, not sent");
        return false;
    }
    // outBytes includes the frame being written, because it only falls in onWrite().
    if (outBytes + frame.size() > Limits::kMaxClientPendingBytes)
    {
        log(DebugLevel::WARNINGS, "outgoing queue full, request refused");
        return false;
    }
    outBytes += frame.size();
    outQueue.push_back(std::move(frame));
    // Every queued frame puts off the next keep-alive, whatever it carries.
    lastSentAt = now();
    if (!writing) startWrite();
    return true;
}

void Client::Impl::startWrite()
{
    writing = true;
    const auto gen = generation;
    // The write reads from the front string until onWrite() pops it, so nothing else may remove
    // it. The writing flag keeps two writes from mixing their bytes on the stream.
    asio::async_write(*socket, asio::buffer(outQueue.front()),
                      [this, gen](const asio::error_code& ec, std::size_t) { onWrite(gen, ec); });
}

void Client::Impl::onWrite(std::uint64_t gen, const asio::error_code& ec)
{
    if (gen != generation) return;
    writing = false;
    if (ec)
    {
        drop(Item::Kind::ConnectionLost, StatusCode::SEND_ERROR, ec.message());
        return;
    }
    outBytes -= outQueue.front().size();
    outQueue.pop_front();
    // A requested close waits until the queue has drained, then ends as Closed instead of as a
    // loss.
    if (!outQueue.empty()) startWrite();
    else if (closing) drop(Item::Kind::Closed, 0, {});
}

std::int64_t Client::Impl::now() const { return clock ? clock() : steadyNowMs(); }

// The service closes a connection that stays silent; an idle player says it is there.
void Client::Impl::keepAliveIfQuiet()
{
    if (tcpConnected && !closing && now() - lastSentAt >= keepAlive)
    {
        tarnroom::Envelope e;
        // Merely touching the field selects it as the envelope's body; the message itself is
        // empty.
        e.mutable_keep_alive();
        send(e);
    }
}

void Client::Impl::pollNetwork()
{
    io.restart();
    // poll_one() never waits, and returns 0 when no handler is ready, which ends the loop early.
    for (int i = 0; i < kMaxHandlersPerService && io.poll_one(); ++i)
    {
    }
}
} // namespace ExitGames::LoadBalancing
