#include "FunapiChatClient.h"

#include <deque>
#include <mutex>

#include "FunapiChatClientTesting.h"
#include "FunapiLog.h"
#include "ZOLChatMessage.pb.h"
#include "ZOLMessageMagic.h"

namespace
{
constexpr const char* DefaultServerAddress = "127.0.0.1";

// What each transport event means to the chat, by name: the two numberings differ, so no number
// is ever carried over.
struct FChatEventRow
{
    fun::TransportEventType Event;
    bool bJoins;
    int32_t Code;
    const char* Name;
};

constexpr FChatEventRow ChatEvents[] = {
    {fun::TransportEventType::kStarted, true, 0, "OK"},
    {fun::TransportEventType::kStopped, false, 1, "kStopped"},
    {fun::TransportEventType::kConnectionFailed, false, 2, "kConnectionFailed"},
    {fun::TransportEventType::kConnectionTimedOut, false, 3, "kConnectionTimedOut"},
    {fun::TransportEventType::kDisconnected, false, 4, "kDisconnected"},
    {fun::TransportEventType::kReconnecting, false, 5, "kReconnecting"},
};

const FChatEventRow* FindChatEvent(fun::TransportEventType Event)
{
    for (const FChatEventRow& Row : ChatEvents)
        if (Row.Event == Event) return &Row;
    return nullptr;
}

// The process-wide half of the chat. Everything but the queue belongs to the game thread.
struct FChatState
{
    IChatListener* Listener = nullptr;
    const FChatClient* ListenerOwner = nullptr; // the chat client whose Connect installed Listener
    std::string NameTag;
    std::string ServerAddress = DefaultServerAddress;
    std::shared_ptr<fun::FunapiSession> Session;

    std::mutex QueueLock;
    std::deque<std::string> Received; // guarded by QueueLock
    std::uint64_t Dropped = 0;        // guarded by QueueLock
};

FChatState& ChatState()
{
    static FChatState State;
    return State;
}

void ClearListener(FChatState& State)
{
    State.Listener = nullptr;
    State.ListenerOwner = nullptr;
}

// A stopped session is released, but only while it is still the chat session: a newer Connect
// keeps its own.
void ForgetIfStopped(const std::shared_ptr<fun::FunapiSession>& Session, fun::TransportEventType Event)
{
    FChatState& State = ChatState();
    if (Event == fun::TransportEventType::kStopped && Session && Session == State.Session) State.Session.reset();
}
} // namespace

std::shared_ptr<FChatClient> FChatClient::Create() { return std::make_shared<FChatClient>(FPasskey{}); }

FChatClient::~FChatClient()
{
    FChatState& State = ChatState();
    if (State.ListenerOwner == this) ClearListener(State);
}

void FChatClient::Connect(IChatListener* Listener, const std::string& NameTag)
{
    FChatState& State = ChatState();
    State.Listener = Listener;
    State.ListenerOwner = Listener ? this : nullptr;
    State.NameTag = NameTag;

    // "BoostChat" bodies carry no sequence numbers: a reliable session would drop them all.
    std::shared_ptr<fun::FunapiSessionOption> Option = fun::FunapiSessionOption::Create();
    Option->SetSessionReliability(false);
    std::shared_ptr<fun::FunapiSession> Session = fun::FunapiSession::Create(State.ServerAddress, Option);

    std::weak_ptr<FChatClient> WeakClient = weak_from_this();
    Session->AddTransportEventCallback([WeakClient](const std::shared_ptr<fun::FunapiSession>& From,
                                                    fun::TransportProtocol Protocol, fun::TransportEventType Event) {
        if (std::shared_ptr<FChatClient> Client = WeakClient.lock()) Client->OnTransportEvent(From, Protocol, Event);
        else ForgetIfStopped(From, Event);
    });
    Session->AddBoostChatRecvCallback(&FChatClient::OnReceive);

    State.Session = Session; // the previous session goes, with what it had not delivered
    Session->Connect(fun::TransportProtocol::kTcp, ChatPort, fun::FunEncoding::kBoostChat);
}

void FChatClient::Send(const std::string& Text)
{
    FChatState& State = ChatState();
    if (!State.Session || !bJoined) return;
    auto TooLong = [&Text](std::size_t Size) {
        fun::FunapiLog("chat: a line of " + std::to_string(Text.size()) + " bytes makes a message of " +
                       std::to_string(Size) + " bytes or more, more than a frame holds; not sent");
    };
    if (Text.size() > fun::kBoostChatMaxBody) return TooLong(Text.size());

    ZOLChatMessage Message;
    Message.set_magic(ZOLMessageMagic);
    Message.set_cmd(ZOLChatMessage::kCmdChat);
    Message.set_nickname(State.NameTag);
    Message.set_message("[" + State.NameTag + "] " + Text);

    const std::size_t Size = Message.ByteSizeLong();
    if (Size < fun::kBoostChatMinBody || Size > fun::kBoostChatMaxBody) return TooLong(Size);
    std::vector<uint8_t> Bytes(Size);
    Message.SerializeToArray(Bytes.data(), static_cast<int>(Size));
    State.Session->Send(Bytes, fun::TransportProtocol::kTcp);
}

void FChatClient::DrainReceived()
{
    FChatState& State = ChatState();
    IChatListener* Listener = State.Listener;
    if (!State.Session || !bJoined || !Listener) return;

    std::string Line;
    {
        std::lock_guard<std::mutex> Lock(State.QueueLock);
        if (State.Received.empty()) return;
        Line = std::move(State.Received.front());
        State.Received.pop_front();
    }
    // Outside the lock: the listener may do anything, this client's operations included.
    Listener->OnChatMessage(Line.c_str(), static_cast<uint32_t>(Line.size()));
}

void FChatClient::DetachListener(IChatListener* Listener)
{
    FChatState& State = ChatState();
    if (Listener && State.Listener == Listener) ClearListener(State);
}

void FChatClient::SetServerAddress(const std::string& Address)
{
    ChatState().ServerAddress = Address.empty() ? DefaultServerAddress : Address;
}

std::string FChatClient::GetServerAddress() { return ChatState().ServerAddress; }

void FChatClient::OnReceive(const std::shared_ptr<fun::FunapiSession>&, fun::TransportProtocol,
                            const std::vector<uint8_t>& Body)
{
    // The line is what the body's message field holds, as far as the body could be read: a
    // message that lacks required fields still gives its text, and bytes that break off give
    // whatever came before the break (often nothing, an empty line). A frame holds at most
    // kBoostChatMaxBody bytes; a larger body cannot have come from one.
    ZOLChatMessage Message;
    if (Body.size() <= fun::kBoostChatMaxBody &&
        !Message.ParsePartialFromArray(Body.data(), static_cast<int>(Body.size())))
    {
        fun::FunapiLog("chat: a received body of " + std::to_string(Body.size()) +
                       " bytes is not a whole chat message; its line is what could be read");
    }
    const std::string& Text = Message.message();
    std::string Line = Text.substr(0, Text.find('\0'));

    FChatState& State = ChatState();
    std::uint64_t Dropped = 0;
    {
        std::lock_guard<std::mutex> Lock(State.QueueLock);
        if (State.Received.size() >= MaxQueuedLines)
        {
            State.Received.pop_front();
            Dropped = ++State.Dropped;
        }
        State.Received.push_back(std::move(Line));
    }
    // Once when the queue first overflows, then once per queue's worth of lost lines.
    if (Dropped == 1 || (Dropped != 0 && Dropped % MaxQueuedLines == 0))
    {
        fun::FunapiLog("chat: nobody reads the received lines; " + std::to_string(Dropped) +
                       " of the oldest dropped so far (the queue keeps " + std::to_string(MaxQueuedLines) + ")");
    }
}

void FChatClient::OnTransportEvent(const std::shared_ptr<fun::FunapiSession>& Session, fun::TransportProtocol,
                                   fun::TransportEventType Event)
{
    FChatState& State = ChatState();
    // A session that a newer Connect replaced speaks for no one.
    if (!Session || Session != State.Session) return;
    const FChatEventRow* Row = FindChatEvent(Event);
    if (!Row) return;

    bJoined = Row->bJoins;
    // Before the listener runs: it may connect again, and that new session must stay.
    ForgetIfStopped(Session, Event);
    IChatListener* Listener = State.Listener;
    if (!Listener) return;
    if (Row->bJoins) Listener->OnChatJoined();
    else Listener->OnChatError(Row->Code, Row->Name);
}

std::shared_ptr<fun::FunapiSession> FChatClientTesting::Session() { return ChatState().Session; }

std::size_t FChatClientTesting::QueuedLines()
{
    FChatState& State = ChatState();
    std::lock_guard<std::mutex> Lock(State.QueueLock);
    return State.Received.size();
}

void FChatClientTesting::Reset()
{
    FChatState& State = ChatState();
    ClearListener(State);
    State.NameTag.clear();
    State.ServerAddress = DefaultServerAddress;
    State.Session.reset();
    std::lock_guard<std::mutex> Lock(State.QueueLock);
    State.Received.clear();
    State.Dropped = 0;
}
