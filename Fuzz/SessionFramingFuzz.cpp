// The plug-in's TCP transport: its decode loop and its bounds, under a length-prefixed
// encoding (one length byte, then the body), as a server's bytes reach it. The first byte
// picks the receive limits; the rest is the stream. Every body handed over is one the stream
// held, and the session ends with exactly one terminal event.
#include <algorithm>
#include <chrono>
#include <thread>

#include "FunapiLog.h"
#include "FunapiSession.h"
#include "FunapiTasks.h"
#include "Loopback.h"
#include "TestEncoding.h"

namespace
{
bool IsTerminal(fun::TransportEventType Event)
{
    return Event != fun::TransportEventType::kStarted && Event != fun::TransportEventType::kReconnecting;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static std::uint16_t Port = 0;
    static const int ListenFd = TarnFuzz::Listen(Port);
    static const bool Ready =
        (funapi_test::RegisterTestEncoding(), fun::SetLogHandler([](const std::string&) {}), true);
    (void)Ready;
    TarnFuzz::FInput In(Data, Size);
    const std::uint8_t Limits = In.Byte();
    const std::string_view Stream = In.Rest();

    auto Option = fun::FunapiSessionOption::Create();
    Option->SetSessionReliability(Limits & 1);
    auto Session = fun::FunapiSession::Create("127.0.0.1", Option);
    std::size_t Bodies = 0, BodyBytes = 0, Terminal = 0, Events = 0;
    Session->AddTransportEventCallback(
        [&](const std::shared_ptr<fun::FunapiSession>&, fun::TransportProtocol, fun::TransportEventType Event) {
            ++Events;
            Terminal += IsTerminal(Event);
        });
    Session->AddBoostChatRecvCallback(
        [&](const std::shared_ptr<fun::FunapiSession>&, fun::TransportProtocol, const std::vector<uint8_t>& Body) {
            TarnFuzz::Check(!Body.empty() && Body.size() <= 255, "a body the encoding cannot have made");
            ++Bodies;
            BodyBytes += Body.size();
        });
    auto Transport = fun::FunapiTcpTransportOption::Create();
    Transport->SetMaxReceiveBuffer(16u << (Limits >> 1 & 7));
    Transport->SetMaxReceiveQueue(256u << (Limits >> 4 & 15));
    Session->Connect(fun::TransportProtocol::kTcp, Port, funapi_test::kTestEncoding, Transport);
    const int Peer = TarnFuzz::Accept(ListenFd);
    // Pumped between pieces now and then, as a game frame would.
    for (std::size_t At = 0; At < Stream.size();)
    {
        const std::size_t Piece = std::min<std::size_t>(Stream.size() - At, 1 + (Stream[At] & 0xFF) * 16);
        if (!TarnFuzz::WriteAll(Peer, Stream.substr(At, Piece))) break;
        At += Piece;
        if (Stream[At - 1] & 1) fun::FunapiTasks::UpdateSessions();
    }
    ::close(Peer);
    const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(TarnFuzz::kWaitMs);
    while (Terminal == 0 && std::chrono::steady_clock::now() < GiveUp)
    {
        fun::FunapiTasks::UpdateSessions();
        if (Terminal == 0) std::this_thread::yield();
    }
    TarnFuzz::Check(Terminal == 1, "the transport did not end with exactly one event");
    TarnFuzz::Check(Events <= 2, "more events than a start and an end");
    TarnFuzz::Check(BodyBytes + Bodies <= Stream.size(), "more bytes handed over than arrived");
    return 0;
}
