#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FunapiSession.h"

// The game's side of the chat: notified on the game thread, from the session pump (joins and
// errors) and from FChatClient::DrainReceived (lines).
class IChatListener
{
public:
    virtual ~IChatListener() = default;

    // The chat session's transport started.
    virtual void OnChatJoined() = 0;
    // Any other transport event: Code is 1 to 5 (kStopped, kConnectionFailed, kConnectionTimedOut,
    // kDisconnected, kReconnecting, the chat error codes of those names) and Name is that name.
    virtual void OnChatError(int32_t Code, const char* Name) = 0;
    // One received line, UTF-8, zero-terminated; Length is its byte count without the terminator.
    virtual void OnChatMessage(const char* Line, uint32_t Length) = 0;
};

// One chat connection per process: the listener, the name tag, the chat-server address, the
// session and the queue of received lines are process-wide, whichever chat client made them. A
// chat client holds only its joined flag and offers the operations.
//
// Game thread only, except that the received-line queue has its own lock.
//
// Lifetime: the session outlives the chat client that connected it (and the game mode that holds
// the client), and keeps queuing lines. No event reaches a chat client that is gone (the session
// holds it weakly) or a listener that was detached; a chat client detaches the listener it
// installed when it goes.
class FChatClient : public std::enable_shared_from_this<FChatClient>
{
public:
    // The chat server's port, fixed by the protocol.
    static constexpr int ChatPort = 10111;
    // Received lines kept while nobody drains them; past it the oldest go (and are counted in the log).
    static constexpr std::size_t MaxQueuedLines = 1024;

    static std::shared_ptr<FChatClient> Create();
    virtual ~FChatClient();

    FChatClient(const FChatClient&) = delete;
    FChatClient& operator=(const FChatClient&) = delete;

    // Makes Listener the listener and NameTag (UTF-8) the name tag, and starts a new session to the
    // chat server (the previous one is dropped with whatever it had not delivered). The outcome
    // arrives as OnChatJoined or OnChatError. Neither the joined flag nor the queue changes here.
    void Connect(IChatListener* Listener, const std::string& NameTag);

    // Sends "[" + name tag + "] " + Text as one chat message; nothing without a session or while not
    // joined. A line whose message does not fit a frame is dropped (logged).
    void Send(const std::string& Text);

    // Hands the oldest received line to the listener; nothing without a session, while not joined or
    // without a listener (the lines wait). Call once per frame, after the session pump.
    void DrainReceived();

    // Set by the transport's Started event, cleared by every other transport event.
    bool IsJoined() const { return bJoined; }

    // Stops all notifications to Listener if it is the current listener; the session stays open and
    // lines keep queuing for the next Connect. For a game mode that ends.
    static void DetachListener(IChatListener* Listener);

    // The chat server's IP address or host name; a setting that the program passes down at start
    // (before any Connect). Default "127.0.0.1".
    static void SetServerAddress(const std::string& Address);
    static std::string GetServerAddress();

    // The session's "BoostChat" receive callback: queues the message text of Body, up to its first
    // zero byte. A body that does not parse gives what was read of its text before the break,
    // possibly an empty line (logged).
    static void OnReceive(const std::shared_ptr<fun::FunapiSession>& Session, fun::TransportProtocol Protocol,
                          const std::vector<uint8_t>& Body);

    // The session's transport-event callback, reached only while this client lives.
    void OnTransportEvent(const std::shared_ptr<fun::FunapiSession>& Session, fun::TransportProtocol Protocol,
                          fun::TransportEventType Event);

private:
    struct FPasskey
    {
    };

public:
    explicit FChatClient(FPasskey) {} // use Create

private:
    bool bJoined = false;
};
