// The SDK client's frames, as a service (or whoever answers on its address) sends them. The
// first byte picks what the client does once connected (create, join, join random, raise
// events); the rest is the stream: raw bytes, or with the second bit of the first byte set,
// a list of [length, 2 bytes][bytes] each sent as one frame. The client must reach its
// disconnect without crashing, growing or waiting for ever, and no typed value of a frame may
// pass the codec's budget of memory and work when decoded.
#include <memory>

#include "EnvelopeBudget.h"
#include "ExitGames/LoadBalancing.h"
#include "Loopback.h"
#include "TarnPhoton/ClientProbe.h"

namespace LB = ExitGames::LoadBalancing;
namespace EG = ExitGames::Common;

namespace
{
class FListener : public LB::Listener
{
public:
    LB::Client* Client = nullptr;
    std::uint8_t Plan = 0;
    bool bDisconnected = false;

    void debugReturn(int, const EG::JString&) override {}
    void connectionErrorReturn(int) override {}
    void clientErrorReturn(int) override {}
    void warningReturn(int) override {}
    void serverErrorReturn(int) override {}
    void joinRoomEventAction(int, const EG::JVector<int>&, const LB::Player&) override
    {
        EG::Hashtable Content;
        Content.put(29303, "x");
        Client->opRaiseEvent(true, Content, 112);
        Client->getLocalPlayer().addCustomProperty("UserSession", "{}");
    }
    void leaveRoomEventAction(int, bool) override {}
    void customEventAction(int, nByte, const EG::Object&) override {}
    void connectReturn(int Code, const EG::JString&, const EG::JString&, const EG::JString&) override
    {
        if (Code != 0) return;
        switch (Plan % 3)
        {
        case 0: Client->opCreateRoom("plaza", LB::RoomOptions().setMaxPlayers(64)); break;
        case 1: Client->opJoinRoom("plaza"); break;
        default: Client->opJoinRandomRoom(); break;
        }
    }
    void disconnectReturn() override { bDisconnected = true; }
    void createRoomReturn(int, const EG::Hashtable&, const EG::Hashtable&, int, const EG::JString&) override {}
    void joinRoomReturn(int, const EG::Hashtable&, const EG::Hashtable&, int, const EG::JString&) override {}
    void joinRandomRoomReturn(int, const EG::Hashtable&, const EG::Hashtable&, int, const EG::JString&) override {}
    void leaveRoomReturn(int, const EG::JString&) override { Client->opLeaveRoom(); }
    void onAvailableRegions(const EG::JVector<EG::JString>& Regions, const EG::JVector<EG::JString>&) override
    {
        Client->selectRegion(Regions.getIsEmpty() ? EG::JString("kr") : Regions[0]);
    }
    void onPlayerPropertiesChange(int, const EG::Hashtable&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static std::uint16_t Port = 0;
    static const int ListenFd = TarnFuzz::Listen(Port);
    TarnFuzz::FInput In(Data, Size);
    const std::uint8_t Plan = In.Byte();

    FListener Listener;
    Listener.Plan = Plan;
    auto Client = std::make_unique<LB::Client>(
        Listener, EG::JString("tarn-dev"), EG::JString("1.0"), LB::ConnectionProtocol::UDP, false,
        (Plan & 4) ? LB::RegionSelectionMode::SELECT : LB::RegionSelectionMode::DEFAULT);
    Listener.Client = Client.get();
    TarnFuzz::Check(Client->connect(LB::ConnectOptions(LB::AuthenticationValues(), EG::JString("fuzz"),
                                                       EG::JString("127.0.0.1:" + std::to_string(Port)))),
                    "the client does not connect");
    const int Peer = TarnFuzz::Accept(ListenFd);
    std::string Stream;
    if (Plan & 2)
        while (!In.Empty())
        {
            const std::uint16_t Length = In.Short();
            const std::string_view Frame = In.Take(Length);
            TarnFuzz::CheckEnvelopeBudget(Frame);
            Stream += TarnFuzz::Frame(Frame);
        }
    else Stream = std::string(In.Rest());
    // Sent in pieces, with the client served between them.
    for (std::size_t At = 0; At < Stream.size();)
    {
        const std::size_t Piece = std::min<std::size_t>(Stream.size() - At, 1 + (Stream[At] & 0xFF) * 64);
        if (!TarnFuzz::WriteAll(Peer, std::string_view(Stream).substr(At, Piece))) break;
        At += Piece;
        TarnPhoton::ClientProbe::waitForNetwork(*Client, std::chrono::milliseconds(0));
        Client->service();
    }
    ::close(Peer);
    for (int I = 0; I < 10000 && !Listener.bDisconnected; ++I)
    {
        TarnPhoton::ClientProbe::waitForNetwork(*Client, std::chrono::milliseconds(10));
        Client->service();
    }
    TarnFuzz::Check(Listener.bDisconnected, "the client never noticed its connection ended");
    return 0;
}
