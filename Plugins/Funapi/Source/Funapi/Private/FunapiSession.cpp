/*
 * Runs TCP sessions between the caller's threads and one shared network thread. Connect creates a
 * transport and posts its start to the network thread, which resolves, connects, reads and writes.
 * Decoded bodies and state changes go into the session's channel queue, and UpdateSessions hands
 * them to the callbacks on the thread that calls it. Send posts messages the other way. Stop and
 * the session's destructor mark the transport closed under the channel mutex and bump an epoch, so
 * that a batch already taken from the queue is abandoned.
 */
#include "FunapiSession.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "FunapiLog.h"
#include "FunapiSessionTesting.h"
#include "FunapiTasks.h"

namespace fun
{
namespace
{

// The plug-in's network thread: one io_context run by one thread, shared by every session. It
// lives while at least one session does; the last session to go stops and joins it. Sessions are
// released only on the threads that hold them (never from a network-thread handler, which holds
// transports, not sessions), so the join never runs on the network thread itself.
class NetworkService
{
public:
    static std::shared_ptr<NetworkService> Acquire()
    {
        // Both statics are allocated and never freed, so Acquire still works while other statics
        // are torn down. The weak pointer lets the service end with its last owner; a later
        // Acquire finds it expired and builds a new one with its own thread.
        static std::mutex* mutex = new std::mutex;
        static auto* current = new std::weak_ptr<NetworkService>;
        std::lock_guard<std::mutex> lock(*mutex);
        std::shared_ptr<NetworkService> service = current->lock();
        if (!service)
        {
            service = std::make_shared<NetworkService>();
            *current = service;
        }
        return service;
    }

    // The work guard keeps run() from returning while no handler is pending; without it the thread
    // could end before the first connect is posted.
    NetworkService() : work_(asio::make_work_guard(io_))
    {
        // Started in the constructor's body, when io_ and work_ are complete, because Run uses io_
        // at once.
        thread_ = std::thread([this] { Run(); });
    }

    ~NetworkService()
    {
        work_.reset();
        // Makes run() return without waiting for outstanding operations. Resetting the guard alone
        // would leave the join below waiting until every pending read or timer had ended.
        io_.stop();
        thread_.join();
        // io_'s destructor destroys the handlers that never ran, releasing their transports.
    }

    asio::io_context& io() { return io_; }

private:
    void Run()
    {
        // An exception from a handler leaves run() without stopping the context, so the loop
        // enters it again and the other sessions go on. A normal return means the context was
        // stopped or ran out of work, and ends the thread.
        for (;;)
        {
            try
            {
                io_.run();
                return;
            }
            catch (const std::exception& e)
            {
                FunapiLog(std::string("network thread: handler failed: ") + e.what());
            }
        }
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
};

// One unit of a session's queue of work.
struct Work
{
    // Selects the field that counts: `event` when true, `body` when false. `protocol` serves both.
    bool is_event = false;
    bool reports_stop = false; // the Stopped event of an explicit Stop: survives a later Stop
    TransportProtocol protocol = TransportProtocol::kTcp;
    TransportEventType event = TransportEventType::kStarted;
    std::vector<uint8_t> body;
};

Work EventWork(TransportProtocol protocol, TransportEventType event)
{
    Work work;
    work.is_event = true;
    work.protocol = protocol;
    work.event = event;
    return work;
}

// The part of a session that its transports share with it across the two threads.
struct Channel
{
    explicit Channel(bool reliability_on) : reliability(reliability_on) {}

    const bool reliability;
    std::mutex mutex;
    std::deque<Work> queue;       // guarded by mutex
    // A body of 100 bytes counts as 100 plus kQueuedItemOverhead, so that many tiny or empty
    // bodies reach the limit too. Events count for nothing.
    std::size_t queued_bytes = 0; // guarded; bodies in queue, each with its overhead
    // PumpWork notes the value when it takes a batch and stops delivering once it has changed.
    std::uint64_t epoch = 0;      // guarded; bumped whenever undelivered work is discarded
    // Transports can outlive the session through their pending handlers, and test this before they
    // queue anything.
    bool closed = false;          // guarded; the session is gone
    // Limits the log line about dropped messages to one per session, across all the transports it
    // has had.
    bool drop_logged = false;     // guarded
};

// Moves forward only: connecting, connected, closed, or from connecting straight to closed. A
// closed transport is not revived; Connect makes a new one.
enum class Phase
{
    kConnecting,
    kConnected,
    kClosed
};

// One TCP connection. Everything but `phase_` and `reported_` is touched only on the network
// thread (the io_context has a single thread, so handlers never overlap). `phase_` and
// `reported_` change only under the channel's mutex; `phase_` is atomic so that it can be read
// without it.
class TcpTransport : public std::enable_shared_from_this<TcpTransport>
{
public:
    // Filled from the option object in Connect, so changing the option later does not affect a
    // transport that exists.
    struct Limits
    {
        std::chrono::milliseconds connect_timeout;
        std::size_t max_receive_buffer;
        std::size_t max_receive_queue;
        std::size_t max_send_queue;
    };

    // Only stores its arguments. shared_from_this needs an owning shared_ptr, so no handler can be
    // posted before Start.
    TcpTransport(asio::io_context& io, std::shared_ptr<Channel> channel, std::string host, std::uint16_t port,
                 std::unique_ptr<FunapiEncoder> encoder, const Limits& limits)
        : io_(io), channel_(std::move(channel)), host_(std::move(host)), port_(port), encoder_(std::move(encoder)),
          connect_timeout_(limits.connect_timeout), max_receive_buffer_(limits.max_receive_buffer),
          max_receive_queue_(limits.max_receive_queue), max_send_queue_(limits.max_send_queue), resolver_(io),
          socket_(io), timer_(io)
    {
    }

    // --- any thread ---

    Phase phase() const { return phase_.load(std::memory_order_acquire); }

    void Start()
    {
        // Each posted or pending handler holds a shared_ptr to the transport, which keeps its
        // socket and buffers alive until that handler has run or been destroyed.
        asio::post(io_, [self = shared_from_this()] { self->BeginConnect(); });
    }

    void Send(const std::vector<uint8_t>& message)
    {
        const std::size_t cost = message.size() + FunapiTcpTransportOption::kQueuedItemOverhead;
        // Reserves the cost first and then tests the total, so two threads sending at once cannot
        // both slip under the limit. With a limit of 1000 and 900 reserved, a cost of 100 is
        // accepted, while 101 is taken back and ends the transport.
        if (queued_send_.fetch_add(cost) + cost > max_send_queue_)
        {
            queued_send_.fetch_sub(cost);
            // When Report returns false the transport had already ended, and whoever ended it sees
            // to closing the socket.
            if (Report(TransportEventType::kStopped,
                       "send queue over " + std::to_string(max_send_queue_) + " bytes: the peer is not reading"))
                Close();
            return;
        }
        // The message is copied into the handler, since the caller's vector need not outlive this
        // call.
        asio::post(io_, [self = shared_from_this(), message, cost] { self->Enqueue(message, cost); });
    }

    // Called with the channel's mutex held: ends the transport without an event of its own.
    // Returns whether it was still connecting or connected.
    bool MarkStoppedLocked()
    {
        // Changes state only. The socket belongs to the network thread, so the caller follows up
        // with Close.
        if (reported_) return false;
        reported_ = true;
        phase_.store(Phase::kClosed, std::memory_order_release);
        return true;
    }

    void Close()
    {
        // Posted because the socket, timer and resolver must not be used from two threads at once.
        asio::post(io_, [self = shared_from_this()] { self->CloseSocket(); });
    }

private:
    // --- network thread ---

    void BeginConnect()
    {
        // A Stop may have come between Start and this handler.
        if (phase() != Phase::kConnecting) return;
        // One timer covers resolving and connecting together, so a slow lookup leaves less time
        // for the connection itself.
        timer_.expires_after(connect_timeout_);
        timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec) self->OnConnectTimeout();
        });
        resolver_.async_resolve(
            host_, std::to_string(port_), asio::ip::tcp::resolver::numeric_service,
            [self = shared_from_this()](const asio::error_code& ec, asio::ip::tcp::resolver::results_type results) {
                self->OnResolved(ec, std::move(results));
            });
    }

    void OnResolved(const asio::error_code& ec, asio::ip::tcp::resolver::results_type results)
    {
        // The lookup can finish after a timeout or a Stop. Going on would open the closed socket
        // again.
        if (phase() != Phase::kConnecting) return;
        if (ec)
        {
            Finish(TransportEventType::kConnectionFailed, "cannot resolve " + host_ + ": " + ec.message());
            return;
        }
        // Tries the resolved endpoints one after another and reports an error only when none of
        // them accepts.
        asio::async_connect(socket_, results,
                            [self = shared_from_this()](const asio::error_code& ec, const asio::ip::tcp::endpoint&) {
                                self->OnConnected(ec);
                            });
    }

    void OnConnected(const asio::error_code& ec)
    {
        if (phase() != Phase::kConnecting) return;
        if (ec)
        {
            Finish(TransportEventType::kConnectionFailed,
                   "cannot connect to " + host_ + ":" + std::to_string(port_) + ": " + ec.message());
            return;
        }
        timer_.cancel();
        asio::error_code ignored;
        // Sends small messages at once instead of letting Nagle's algorithm hold them back. A
        // failure costs only latency, so the error is ignored.
        socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
        {
            // The phase test above ran without the lock, so `reported_` is tested again here.
            // Changing the phase and queueing Started in one critical section means a concurrent
            // Stop sees both or neither, and no Started event can follow its Stopped event.
            std::lock_guard<std::mutex> lock(channel_->mutex);
            if (reported_) return; // stopped meanwhile; the posted Close shuts the socket
            phase_.store(Phase::kConnected, std::memory_order_release);
            if (!channel_->closed)
                channel_->queue.push_back(EventWork(TransportProtocol::kTcp, TransportEventType::kStarted));
        }
        StartRead();
        // Messages sent during the connect are already encoded in outgoing_, where StartWrite held
        // them back until now.
        StartWrite();
    }

    void OnConnectTimeout()
    {
        // The timer may expire just before OnConnected cancels it, leaving a handler queued with
        // no error. This test keeps that handler from ending a live connection.
        if (phase() != Phase::kConnecting) return;
        Finish(TransportEventType::kConnectionTimedOut,
               "connecting to " + host_ + ":" + std::to_string(port_) + " timed out");
    }

    void StartRead()
    {
        // One read is pending at a time, because they all share read_buffer_. OnRead copies the
        // bytes out before it starts the next.
        socket_.async_read_some(
            asio::buffer(read_buffer_),
            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(const asio::error_code& ec, std::size_t n)
    {
        // Closing the socket completes the pending read and leads here too; nothing is decoded
        // once the transport has ended.
        if (phase() != Phase::kConnected) return;
        if (ec)
        {
            Finish(TransportEventType::kDisconnected,
                   ec == asio::error::eof ? "closed by peer" : "read failed: " + ec.message());
            return;
        }
        received_.insert(received_.end(), read_buffer_.begin(), read_buffer_.begin() + static_cast<std::ptrdiff_t>(n));
        if (!DecodeReceived()) return;
        // Tested after decoding, so the limit applies to the incomplete remainder only: with a
        // limit of 1000, a buffer of 3000 bytes that decodes down to 200 passes.
        if (received_.size() > max_receive_buffer_)
        {
            Finish(TransportEventType::kStopped,
                   "framing error: " + std::to_string(received_.size()) + " bytes buffered without a complete message");
            return;
        }
        StartRead();
    }

    // Hands every complete body in the receive buffer to the session, in order. Returns false
    // when the transport was finished.
    bool DecodeReceived()
    {
        // `pos` walks over the consumed bytes and the buffer is erased once at the end, instead of
        // being shifted for every message. If three messages of 10 bytes are decoded and 4 bytes
        // of a fourth remain, `pos` ends at 30 and those 4 bytes move to the front.
        std::size_t pos = 0;
        for (;;)
        {
            const std::size_t remaining = received_.size() - pos;
            std::size_t consumed = 0;
            std::vector<uint8_t> body;
            std::string error;
            FunapiDecodeResult result = encoder_->Decode(received_.data() + pos, remaining, consumed, body, error);
            // Has to come before `pos` advances: `remaining` is unsigned and would wrap to a huge
            // size on the next round.
            if (consumed > remaining)
            {
                Finish(TransportEventType::kStopped, "framing error: decoder consumed past the received bytes");
                return false;
            }
            pos += consumed;
            if (result == FunapiDecodeResult::kFramingError)
            {
                Finish(TransportEventType::kStopped, "framing error" + (error.empty() ? std::string() : ": " + error));
                return false;
            }
            if (result == FunapiDecodeResult::kBody)
            {
                // Without this test a decoder that keeps returning a body for the same bytes would
                // hold the network thread in this loop for ever.
                if (consumed == 0)
                {
                    Finish(TransportEventType::kStopped,
                           "framing error: decoder produced a body without consuming bytes");
                    return false;
                }
                if (!Deliver(std::move(body))) return false;
                continue;
            }
            // Bytes consumed without a body, such as a header taken on its own, send the loop
            // round again with what is left.
            if (consumed == 0) break; // needs more bytes
        }
        // The early returns skip this step; the transport has ended by then and reads no more.
        received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(pos));
        // A Stop from another thread during the loop shows up here and keeps OnRead from starting
        // another read.
        return phase() == Phase::kConnected;
    }

    // False when the transport has ended (here or before).
    bool Deliver(std::vector<uint8_t> body)
    {
        // These flags carry the outcome out of the locked block. Finish locks the same mutex
        // through Report and would deadlock inside it, and the log handler is the application's
        // code, which should not run under the lock.
        bool log_drop = false;
        bool over = false;
        {
            std::lock_guard<std::mutex> lock(channel_->mutex);
            // After a Stop no further body may enter the queue that Stop has just emptied.
            if (reported_ || channel_->closed) return false;
            const std::size_t cost = body.size() + FunapiTcpTransportOption::kQueuedItemOverhead;
            if (channel_->reliability)
            {
                // No envelope, so no sequence number: a reliable session cannot accept the body.
                log_drop = !channel_->drop_logged;
                channel_->drop_logged = true;
            }
            else if (channel_->queued_bytes + cost > max_receive_queue_)
            {
                over = true;
            }
            else
            {
                Work work;
                work.protocol = TransportProtocol::kTcp;
                work.body = std::move(body);
                channel_->queue.push_back(std::move(work));
                channel_->queued_bytes += cost;
            }
        }
        if (log_drop)
        {
            FunapiLog("TCP: dropping received messages: they carry no sequence numbers and the session's reliability "
                      "option is on");
        }
        if (over)
        {
            Finish(TransportEventType::kStopped, "receive queue over " + std::to_string(max_receive_queue_) +
                                                     " bytes: the session is not being pumped");
            return false;
        }
        // A body dropped because of the reliability option ends here as well: the connection stays
        // up and decoding goes on.
        return true;
    }

    // Encoding happens on the network thread, as decoding does, so one transport never uses its
    // encoder from two threads. `cost` is the amount Send reserved in queued_send_.
    void Enqueue(const std::vector<uint8_t>& message, std::size_t cost)
    {
        // The reservation is not given back, since a closed transport writes nothing more.
        if (phase() == Phase::kClosed) return;
        std::vector<uint8_t> wire;
        if (!encoder_->Encode(message, wire))
        {
            queued_send_.fetch_sub(cost);
            FunapiLog("TCP: the encoding refused a message of " + std::to_string(message.size()) + " bytes; dropped");
            return;
        }
        // Nothing will be written, so no OnWrite will follow to give the reservation back.
        if (wire.empty())
        {
            queued_send_.fetch_sub(cost);
            return;
        }
        outgoing_.push_back(Outgoing{std::move(wire), cost});
        StartWrite();
    }

    void StartWrite()
    {
        // Overlapping writes on one socket could mix the bytes of two messages, so only one runs
        // at a time. Enqueue, OnConnected and OnWrite all call this, so whichever of them clears
        // the last obstacle starts the write.
        if (writing_ || outgoing_.empty() || phase() != Phase::kConnected) return;
        writing_ = true;
        // The buffer merely points at the front element. Appending to a deque does not move
        // existing elements, and the front is popped only after the write has completed.
        asio::async_write(socket_, asio::buffer(outgoing_.front().wire),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t) { self->OnWrite(ec); });
    }

    void OnWrite(const asio::error_code& ec)
    {
        writing_ = false;
        if (phase() != Phase::kConnected) return;
        if (ec)
        {
            Finish(TransportEventType::kDisconnected, "write failed: " + ec.message());
            return;
        }
        // Given back only once the whole message is written, so the send limit also counts the
        // message in flight.
        queued_send_.fetch_sub(outgoing_.front().cost);
        outgoing_.pop_front();
        StartWrite();
    }

    // Any thread: ends the transport with `event` unless it already ended (the first outcome
    // wins). True when this was the first.
    bool Report(TransportEventType event, const std::string& reason)
    {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(channel_->mutex);
            if (!reported_)
            {
                reported_ = true;
                first = true;
                phase_.store(Phase::kClosed, std::memory_order_release);
                // Queued under the lock that sets `reported_`, which OnConnected and Deliver test
                // under the same lock. Nothing from this transport can therefore follow its final
                // event.
                if (!channel_->closed) channel_->queue.push_back(EventWork(TransportProtocol::kTcp, event));
            }
        }
        // Logged after the lock is released, because the log handler may call back into the
        // session.
        if (first) FunapiLog(std::string("TCP ") + ToString(event) + ": " + reason);
        return first;
    }

    void Finish(TransportEventType event, const std::string& reason)
    {
        // Belongs to the network thread because it closes the socket directly. Send, which runs on
        // other threads, pairs Report with the posted Close instead.
        Report(event, reason);
        CloseSocket();
    }

    // May run more than once, for instance from Finish and then from a posted Close; cancelling
    // and closing again does no harm.
    void CloseSocket()
    {
        asio::error_code ignored;
        timer_.cancel();
        resolver_.cancel();
        socket_.close(ignored);
        // The outgoing buffers stay until the transport goes: a cancelled write may still refer to
        // the front one until its handler has run.
    }

    // The transport must be destroyed before the context is gone, since its socket, timer and
    // resolver are tied to it.
    asio::io_context& io_;
    const std::shared_ptr<Channel> channel_;
    const std::string host_;
    const std::uint16_t port_;
    const std::unique_ptr<FunapiEncoder> encoder_;
    const std::chrono::milliseconds connect_timeout_;
    const std::size_t max_receive_buffer_;
    const std::size_t max_receive_queue_;
    const std::size_t max_send_queue_;

    std::atomic<Phase> phase_{Phase::kConnecting};
    bool reported_ = false; // guarded by channel_->mutex

    asio::ip::tcp::resolver resolver_;
    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    std::array<uint8_t, 8192> read_buffer_{};
    // Bytes received and not yet decoded; between reads this holds at most the start of an
    // unfinished message.
    std::vector<uint8_t> received_;
    struct Outgoing
    {
        std::vector<uint8_t> wire;
        std::size_t cost; // what the message counts for in queued_send_
    };
    std::deque<Outgoing> outgoing_;
    // True from the start of an async_write until OnWrite runs; meanwhile the front of outgoing_
    // must stay in place.
    bool writing_ = false;
    // Messages sent and not yet written (any thread adds, the network thread subtracts).
    std::atomic<std::size_t> queued_send_{0};
};

// Lets UpdateSessions find the sessions without keeping them alive.
struct SessionRegistry
{
    std::mutex mutex;
    std::vector<std::weak_ptr<FunapiSession>> sessions; // guarded by mutex
};

// Never destroyed: sessions may be created or pumped while statics are torn down.
SessionRegistry& Registry()
{
    static auto* registry = new SessionRegistry;
    return *registry;
}

// Call with the registry's mutex held. Both Create and UpdateSessions call it, so expired entries
// do not pile up even in a program that rarely pumps.
void PruneLocked(SessionRegistry& registry)
{
    auto& list = registry.sessions;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& weak) { return weak.expired(); }), list.end());
}

// Copies the list, extends the copy and swaps the pointer. A PumpWork that is walking the old list
// is not disturbed when a callback adds a handler; the new one is first used for the next unit of
// work. Empty handlers are ignored, so the lists hold callable ones only.
template <typename Handler>
void AppendHandler(std::mutex& mutex, std::shared_ptr<const std::vector<Handler>>& list, Handler handler)
{
    if (!handler) return;
    std::lock_guard<std::mutex> lock(mutex);
    auto grown = list ? std::make_shared<std::vector<Handler>>(*list) : std::make_shared<std::vector<Handler>>();
    grown->push_back(std::move(handler));
    list = std::move(grown);
}

} // namespace

const char* ToString(TransportEventType event)
{
    switch (event)
    {
    case TransportEventType::kStarted: return "kStarted";
    case TransportEventType::kStopped: return "kStopped";
    case TransportEventType::kReconnecting: return "kReconnecting";
    case TransportEventType::kConnectionFailed: return "kConnectionFailed";
    case TransportEventType::kConnectionTimedOut: return "kConnectionTimedOut";
    case TransportEventType::kDisconnected: return "kDisconnected";
    }
    // Reached for a value with no case above. Leaving out a default label lets compilers warn when
    // an enumerator is not handled.
    return "kUnknown";
}

const char* ToString(TransportProtocol protocol) { return protocol == TransportProtocol::kTcp ? "TCP" : "Unknown"; }

// --- options ---

std::shared_ptr<FunapiSessionOption> FunapiSessionOption::Create()
{
    return std::shared_ptr<FunapiSessionOption>(new FunapiSessionOption());
}
void FunapiSessionOption::SetSessionReliability(bool reliability) { reliability_ = reliability; }
bool FunapiSessionOption::GetSessionReliability() const { return reliability_; }

std::shared_ptr<FunapiTcpTransportOption> FunapiTcpTransportOption::Create()
{
    return std::shared_ptr<FunapiTcpTransportOption>(new FunapiTcpTransportOption());
}
void FunapiTcpTransportOption::SetConnectTimeout(std::chrono::milliseconds timeout)
{
    // Negative values become zero. Zero means a timer that is due at once, not an unlimited wait.
    connect_timeout_ = std::max(timeout, std::chrono::milliseconds(0));
}
std::chrono::milliseconds FunapiTcpTransportOption::GetConnectTimeout() const { return connect_timeout_; }
void FunapiTcpTransportOption::SetMaxReceiveBuffer(std::size_t bytes) { max_receive_buffer_ = bytes; }
std::size_t FunapiTcpTransportOption::GetMaxReceiveBuffer() const { return max_receive_buffer_; }
void FunapiTcpTransportOption::SetMaxReceiveQueue(std::size_t bytes) { max_receive_queue_ = bytes; }
std::size_t FunapiTcpTransportOption::GetMaxReceiveQueue() const { return max_receive_queue_; }
void FunapiTcpTransportOption::SetMaxSendQueue(std::size_t bytes) { max_send_queue_ = bytes; }
std::size_t FunapiTcpTransportOption::GetMaxSendQueue() const { return max_send_queue_; }

// --- session ---

struct FunapiSession::Impl
{
    Impl(const std::string& address_text, bool reliability_on)
        : address(address_text), reliability(reliability_on), network(NetworkService::Acquire()),
          channel(std::make_shared<Channel>(reliability_on))
    {
    }

    // Queues an event that no transport produces (a Connect refused before a transport exists).
    void QueueEvent(TransportProtocol protocol, TransportEventType event)
    {
        // Only the channel's mutex is needed, since no field guarded by the session's own mutex is
        // used.
        std::lock_guard<std::mutex> lock(channel->mutex);
        if (!channel->closed) channel->queue.push_back(EventWork(protocol, event));
    }

    const std::string address;
    const bool reliability;
    // Keeps the network thread running for as long as the session lives. Members are destroyed in
    // reverse order, so `tcp` below goes before this reference.
    const std::shared_ptr<NetworkService> network;
    const std::shared_ptr<Channel> channel;

    mutable std::mutex mutex; // guards the fields below; taken before channel->mutex, never after
    // Null before the first Connect, and again once PumpWork has let go of a transport that ended.
    std::shared_ptr<TcpTransport> tcp;
    // Each list is never changed once published, only replaced, so a copied pointer can be walked
    // without the lock. Null until the first handler is added.
    std::shared_ptr<const std::vector<TransportEventHandler>> event_handlers;
    std::shared_ptr<const std::vector<BoostChatRecvHandler>> recv_handlers;
};

FunapiSession::FunapiSession(Passkey, const std::string& server_address, bool reliability)
    : impl_(std::make_unique<Impl>(server_address, reliability))
{
}

std::shared_ptr<FunapiSession> FunapiSession::Create(const std::string& server_address,
                                                     const std::shared_ptr<FunapiSessionOption>& option)
{
    // A null option means reliability is on, and in that state Deliver drops the bodies that
    // arrive over TCP.
    const bool reliability = option ? option->GetSessionReliability() : true;
    auto session = std::make_shared<FunapiSession>(Passkey{}, server_address, reliability);
    SessionRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    PruneLocked(registry);
    registry.sessions.push_back(session);
    return session;
}

FunapiSession::~FunapiSession()
{
    std::shared_ptr<TcpTransport> tcp;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        tcp = std::move(impl_->tcp);
    }
    {
        // One critical section for all of this: a network handler either queued its work before
        // and has it cleared here, or comes later, sees `closed` and queues nothing.
        std::lock_guard<std::mutex> lock(impl_->channel->mutex);
        impl_->channel->closed = true;
        impl_->channel->queue.clear();
        impl_->channel->queued_bytes = 0;
        ++impl_->channel->epoch;
        if (tcp) tcp->MarkStoppedLocked();
    }
    if (tcp) tcp->Close();
    // `tcp` goes before impl_ (and with it, maybe, the network thread).
}

void FunapiSession::AddTransportEventCallback(TransportEventHandler handler)
{
    AppendHandler(impl_->mutex, impl_->event_handlers, std::move(handler));
}

void FunapiSession::AddBoostChatRecvCallback(BoostChatRecvHandler handler)
{
    AppendHandler(impl_->mutex, impl_->recv_handlers, std::move(handler));
}

void FunapiSession::Connect(TransportProtocol protocol, int port, FunEncoding encoding,
                            const std::shared_ptr<FunapiTcpTransportOption>& option)
{
    // A refusal is reported through the queue like any other failed connection, so the callbacks
    // hear of it from the next pump and not from inside Connect.
    auto refuse = [&](const std::string& reason) {
        FunapiLog(std::string(ToString(protocol)) + " connect to " + impl_->address + ":" + std::to_string(port) +
                  " refused: " + reason);
        impl_->QueueEvent(protocol, TransportEventType::kConnectionFailed);
    };
    if (protocol != TransportProtocol::kTcp)
    {
        refuse("only TCP is supported");
        return;
    }
    // Keeps the later cast to uint16_t exact; 65536 would otherwise turn into port 0.
    if (port < 1 || port > 65535)
    {
        refuse("port out of range");
        return;
    }

    // Made before the session's mutex is taken, because the factory is registered code that may
    // call back into the session. If the connect turns out to be ignored, the encoder is simply
    // discarded.
    std::unique_ptr<FunapiEncoder> encoder = FunapiEncodingRegistry::MakeEncoder(encoding);
    if (!encoder)
    {
        refuse("encoding " + FunapiEncodingRegistry::Name(encoding) + " is not available");
        return;
    }
    const auto defaults = FunapiTcpTransportOption::Create();
    const FunapiTcpTransportOption& chosen = option ? *option : *defaults;
    const TcpTransport::Limits limits{chosen.GetConnectTimeout(), chosen.GetMaxReceiveBuffer(),
                                      chosen.GetMaxReceiveQueue(), chosen.GetMaxSendQueue()};

    std::shared_ptr<TcpTransport> transport;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // A closed transport can be replaced before PumpWork has released it. Its final event goes
        // into the shared channel ahead of anything the new transport reports, and its remaining
        // handlers keep it alive for as long as they need it.
        if (!impl_->tcp || impl_->tcp->phase() == Phase::kClosed)
        {
            transport = std::make_shared<TcpTransport>(impl_->network->io(), impl_->channel, impl_->address,
                                                       static_cast<std::uint16_t>(port), std::move(encoder), limits);
            impl_->tcp = transport;
        }
    }
    // Unlike a refusal, an ignored Connect queues no event, so the running transport's callbacks
    // are not confused by a failure.
    if (!transport)
    {
        FunapiLog("TCP connect to " + impl_->address + " ignored: the transport is already connecting or connected");
        return;
    }
    // A Stop may get in between the unlock and this call; BeginConnect then finds the phase closed
    // and does nothing.
    transport->Start();
}

bool FunapiSession::IsConnected() const { return IsConnected(TransportProtocol::kTcp); }

bool FunapiSession::IsConnected(TransportProtocol protocol) const
{
    if (protocol != TransportProtocol::kTcp) return false;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Reads the transport's present state, so it can be true before the Started event has been
    // pumped.
    return impl_->tcp && impl_->tcp->phase() == Phase::kConnected;
}

void FunapiSession::Send(const std::vector<uint8_t>& body, TransportProtocol protocol)
{
    std::shared_ptr<TcpTransport> tcp;
    if (protocol == TransportProtocol::kTcp)
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // The copied pointer keeps the transport alive after the unlock, even if a pump on another
        // thread lets go of it.
        tcp = impl_->tcp;
    }
    // A transport that is still connecting takes messages too and holds them until it is
    // connected.
    if (!tcp || tcp->phase() == Phase::kClosed)
    {
        FunapiLog(std::string(ToString(protocol)) + ": no transport; a message of " + std::to_string(body.size()) +
                  " bytes was dropped");
        return;
    }
    tcp->Send(body);
}

// Discards undelivered work, ends the transport and queues one Stopped event if the transport was
// still running. A repeated Stop finds it already marked and adds no second event.
void FunapiSession::Stop()
{
    std::shared_ptr<TcpTransport> tcp;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        tcp = impl_->tcp;
    }
    {
        std::lock_guard<std::mutex> lock(impl_->channel->mutex);
        auto& queue = impl_->channel->queue;
        // Undelivered bodies go, and so do older events such as Started; only the Stopped events
        // of earlier explicit stops stay in the queue.
        queue.erase(std::remove_if(queue.begin(), queue.end(), [](const Work& work) { return !work.reports_stop; }),
                    queue.end());
        impl_->channel->queued_bytes = 0; // what is left are events
        // Makes a PumpWork that has already swapped out its batch give up before its next
        // callback.
        ++impl_->channel->epoch;
        if (tcp && tcp->MarkStoppedLocked() && !impl_->channel->closed)
        {
            Work stopped = EventWork(TransportProtocol::kTcp, TransportEventType::kStopped);
            stopped.reports_stop = true;
            queue.push_back(std::move(stopped));
        }
    }
    if (tcp) tcp->Close();
}

const std::string& FunapiSession::GetServerAddress() const { return impl_->address; }

bool FunapiSession::GetSessionReliability() const { return impl_->reliability; }

// Takes the whole queue in one swap and runs the callbacks with no lock held, so that they may
// call Send, Stop or Connect on the same session. Work queued in the meantime waits for the next
// pump.
void FunapiSession::PumpWork(const std::weak_ptr<FunapiSession>& weak)
{
    std::shared_ptr<Channel> channel;
    std::deque<Work> batch;
    std::uint64_t epoch = 0;
    {
        std::shared_ptr<FunapiSession> session = weak.lock();
        if (!session) return;
        channel = session->impl_->channel;
        std::lock_guard<std::mutex> lock(channel->mutex);
        batch.swap(channel->queue);
        // The bodies taken no longer count, so the receive limit starts afresh while this batch is
        // being delivered.
        channel->queued_bytes = 0;
        epoch = channel->epoch;
    }

    // True while the batch may still be delivered: not stopped, not released by everyone but the
    // pump itself.
    auto still_wanted = [&](const std::shared_ptr<FunapiSession>& session) {
        if (session.use_count() <= 1) return false;
        std::lock_guard<std::mutex> lock(channel->mutex);
        return !channel->closed && channel->epoch == epoch;
    };

    for (Work& work : batch)
    {
        // Held only for this one unit: when a callback drops the session, it goes right after.
        std::shared_ptr<FunapiSession> session = weak.lock();
        // Returning drops the rest of the batch and skips the upkeep at the end; if the session
        // lives on, its next pump does that.
        if (!session || !still_wanted(session)) return;
        if (work.is_event)
        {
            std::shared_ptr<const std::vector<TransportEventHandler>> handlers;
            {
                std::lock_guard<std::mutex> lock(session->impl_->mutex);
                handlers = session->impl_->event_handlers;
            }
            // Work that finds no handler is used up, not kept for one added later.
            if (!handlers) continue;
            for (const auto& handler : *handlers)
            {
                // Asked before each handler, not once per unit, since the previous handler may
                // have stopped or released the session.
                if (!still_wanted(session)) return;
                handler(session, work.protocol, work.event);
            }
        }
        else
        {
            std::shared_ptr<const std::vector<BoostChatRecvHandler>> handlers;
            {
                std::lock_guard<std::mutex> lock(session->impl_->mutex);
                handlers = session->impl_->recv_handlers;
            }
            if (!handlers) continue;
            for (const auto& handler : *handlers)
            {
                if (!still_wanted(session)) return;
                handler(session, work.protocol, work.body);
            }
        }
    }

    // Upkeep: let go of a transport that has ended.
    if (std::shared_ptr<FunapiSession> session = weak.lock())
    {
        std::shared_ptr<TcpTransport> ended; // released before the session, which may be the last one
        // Declared after `ended`, so the mutex is unlocked before the transport is released.
        std::lock_guard<std::mutex> lock(session->impl_->mutex);
        if (session->impl_->tcp && session->impl_->tcp->phase() == Phase::kClosed)
            ended = std::move(session->impl_->tcp);
    }
}

void FunapiTasks::UpdateSessions()
{
    // A callback that calls UpdateSessions again would start a nested pump and could deliver newer
    // work ahead of the rest of the current batch, so the inner call returns at once. The flag is
    // per thread and does not hold back a pump on another thread.
    thread_local bool running = false;
    if (running) return;
    running = true;
    // Clears the flag even when a callback throws; otherwise this thread could never pump again.
    struct Reset
    {
        ~Reset() { running = false; }
    } reset;

    std::vector<std::weak_ptr<FunapiSession>> sessions;
    {
        SessionRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        PruneLocked(registry);
        // Copied so that the registry's mutex is free during the callbacks: one that creates a
        // session locks it again. Sessions created meanwhile are pumped from the next call on.
        sessions = registry.sessions;
    }
    for (const auto& weak : sessions) FunapiSession::PumpWork(weak);
}

void FunapiSessionTesting::InjectTransportEvent(const std::shared_ptr<FunapiSession>& session,
                                                TransportProtocol protocol, TransportEventType event)
{
    if (!session) return;
    // Only queues the event. The transport's state stays as it is, so IsConnected does not change,
    // and the callbacks see the event at the next pump.
    session->impl_->QueueEvent(protocol, event);
}

} // namespace fun
