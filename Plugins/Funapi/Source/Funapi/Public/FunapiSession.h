#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FunapiEncoding.h"

namespace fun
{

enum class TransportProtocol : int
{
    kTcp = 0,
};

// Transport events, as delivered to the transport-event callbacks. Which socket outcome gives
// which event:
//   kStarted             the TCP connection was established
//   kStopped             Stop() was called while the transport was connecting or connected, or
//                        the received stream could not be decoded (framing error, or more bytes
//                        buffered than the transport's receive limit without a complete body),
//                        or a queue passed its bound: received bodies waiting for the pump (the
//                        session is not pumped), or messages waiting to be written (the peer
//                        does not read). What was queued before that is still delivered.
//   kReconnecting        never produced by this plug-in (it does not reconnect by itself)
//   kConnectionFailed    the address did not resolve, the peer refused, the network was
//                        unreachable, the port was outside 1..65535, the protocol is not TCP, or
//                        the encoding is not registered
//   kConnectionTimedOut  resolving and connecting took longer than the connect timeout
//   kDisconnected        the peer closed the connection, or a read or write failed
// A transport produces at most one Started, then at most one of Stopped, ConnectionFailed,
// ConnectionTimedOut and Disconnected, and nothing after that. Connect again for a new transport.
enum class TransportEventType : int
{
    kStarted = 0,
    kStopped = 1,
    kReconnecting = 2,
    kConnectionFailed = 3,
    kConnectionTimedOut = 4,
    kDisconnected = 5,
};

const char* ToString(TransportEventType event);   // "kStarted", "kStopped", ...
const char* ToString(TransportProtocol protocol); // "TCP"

// Options of a session, read once by FunapiSession::Create.
class FunapiSessionOption
{
public:
    static std::shared_ptr<FunapiSessionOption> Create();

    // Reliability: sequence and acknowledgement numbers on every message. On by default. This
    // plug-in's encodings carry no envelope, so there is nowhere to put those numbers: a session
    // with reliability on cannot accept a body that has none and drops every received body (the
    // transport events still arrive). A session over an envelope-less encoding such as "BoostChat"
    // must turn it off to receive anything.
    void SetSessionReliability(bool reliability);
    bool GetSessionReliability() const;

private:
    FunapiSessionOption() = default;
    bool reliability_ = true;
};

// Options of one TCP transport, read once by FunapiSession::Connect. Without an option record
// the defaults apply.
class FunapiTcpTransportOption
{
public:
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{10000};
    static constexpr std::size_t kDefaultMaxReceiveBuffer = 1024u * 1024u;
    static constexpr std::size_t kDefaultMaxReceiveQueue = 4u * 1024u * 1024u;
    static constexpr std::size_t kDefaultMaxSendQueue = 4u * 1024u * 1024u;
    // What one queued body or message counts for beyond its bytes, so that many small ones are
    // bounded too.
    static constexpr std::size_t kQueuedItemOverhead = 64;

    static std::shared_ptr<FunapiTcpTransportOption> Create();

    // Limit for resolving the address and connecting; past it the transport reports
    // ConnectionTimedOut.
    void SetConnectTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds GetConnectTimeout() const;

    // Received bytes that may wait for the rest of a frame; past it the transport stops (Stopped).
    void SetMaxReceiveBuffer(std::size_t bytes);
    std::size_t GetMaxReceiveBuffer() const;

    // Bytes of received bodies that may wait for the session pump, and of messages that may wait
    // to be written (each counted with kQueuedItemOverhead); past either the transport stops
    // (Stopped). While a pump delivers, the bodies it took no longer count.
    void SetMaxReceiveQueue(std::size_t bytes);
    std::size_t GetMaxReceiveQueue() const;
    void SetMaxSendQueue(std::size_t bytes);
    std::size_t GetMaxSendQueue() const;

private:
    FunapiTcpTransportOption() = default;
    std::chrono::milliseconds connect_timeout_ = kDefaultConnectTimeout;
    std::size_t max_receive_buffer_ = kDefaultMaxReceiveBuffer;
    std::size_t max_receive_queue_ = kDefaultMaxReceiveQueue;
    std::size_t max_send_queue_ = kDefaultMaxSendQueue;
};

// A connection to the game server, holding at most one TCP transport.
//
// Threads: the plug-in has one network thread (one asio io_context) shared by all sessions; it
// resolves, connects, reads, decodes and writes. It only queues transport events and received
// bodies into the session's own first-in-first-out queue of work. That queue is delivered only
// by the session pump, FunapiTasks::UpdateSessions(), on the thread that calls it (the game
// thread), in arrival order, to the callbacks in registration order. No callback ever runs on
// the network thread, and no lock is held while a callback runs.
//
// The public operations are meant for the game thread; they are nevertheless safe to call from
// any thread.
//
// Lifetime: the pump refers to sessions only weakly. Releasing the last shared_ptr closes the
// transport and discards the queued work: no callback of that session runs afterwards, even in a
// pump that is already delivering its work. The callbacks receive the session as a shared_ptr,
// which keeps it alive until that callback returns.
class FunapiSession : public std::enable_shared_from_this<FunapiSession>
{
public:
    using TransportEventHandler = std::function<void(const std::shared_ptr<FunapiSession>& session,
                                                     TransportProtocol protocol, TransportEventType event)>;
    // Receives every body the transport's encoding decodes (named after the "BoostChat" encoding,
    // the one the game uses; bodies of any registered encoding arrive here).
    using BoostChatRecvHandler = std::function<void(const std::shared_ptr<FunapiSession>& session,
                                                    TransportProtocol protocol, const std::vector<uint8_t>& body)>;

    // `server_address`: host name or IP address text. A null option means the defaults.
    static std::shared_ptr<FunapiSession> Create(const std::string& server_address,
                                                 const std::shared_ptr<FunapiSessionOption>& option = nullptr);
    ~FunapiSession();

    FunapiSession(const FunapiSession&) = delete;
    FunapiSession& operator=(const FunapiSession&) = delete;

    void AddTransportEventCallback(TransportEventHandler handler);
    void AddBoostChatRecvCallback(BoostChatRecvHandler handler);

    // Starts connecting in the background and returns at once; the outcome arrives as transport
    // events. Ignored (logged) while the session's TCP transport is still connecting or connected.
    void Connect(TransportProtocol protocol, int port, FunEncoding encoding,
                 const std::shared_ptr<FunapiTcpTransportOption>& option = nullptr);

    // True while the TCP transport is connected (as seen from the network thread, so it may turn
    // true shortly before the Started event is pumped, and false before Disconnected is).
    bool IsConnected() const;
    bool IsConnected(TransportProtocol protocol) const;

    // Queues `body` on the TCP transport, which encodes and writes the messages in order on the
    // network thread; messages sent while connecting are written once connected. Without a TCP
    // transport that is connecting or connected, the message is dropped (logged). A message that
    // would pass the send queue's bound stops the transport instead (Stopped).
    void Send(const std::vector<uint8_t>& body, TransportProtocol protocol = TransportProtocol::kTcp);

    // Closes the transport at once (queued outgoing messages are not written) and discards the
    // session's undelivered work, including what a running pump has not delivered yet. If the
    // transport was connecting or connected, a Stopped event is then queued: the next pump
    // delivers it (a later Stop does not discard it). Without such a transport no event follows.
    // The session stays usable: Connect may be called again.
    void Stop();

    const std::string& GetServerAddress() const;
    bool GetSessionReliability() const;

private:
    struct Impl;
    struct Passkey
    {
    };

public:
    FunapiSession(Passkey, const std::string& server_address, bool reliability); // use Create

private:
    friend class FunapiTasks;
    friend class FunapiSessionTesting;

    // Session pump for one session: delivers the work queued when it starts, then the upkeep.
    static void PumpWork(const std::weak_ptr<FunapiSession>& weak);

    std::unique_ptr<Impl> impl_;
};

} // namespace fun
