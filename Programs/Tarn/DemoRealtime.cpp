#include "DemoRealtime.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "ExitGames/LoadBalancing.h"
#include "PhotonApi.h"
#include "TarnPhoton/ClientProbe.h"
#include "TarnPhoton/RoomService.h"
#include "TarnPhoton/Settings.h"
#include "ZOLDefinedStruct.h"
#include "ZOLMOMessage.pb.h"
#include "ZOLPayload.h"

namespace
{
namespace EG = ExitGames::Common;
namespace LB = ExitGames::LoadBalancing;
using FBytes = std::vector<uint8>;

constexpr uint32 MessageMagic = 0x4D4F4341;

FBytes BuildMessage(ZOLMOMessage::Cmd Cmd, int32 Minor, const char* Uid, const std::string& Body)
{
    ZOLMOMessage M;
    M.set_magic(MessageMagic);
    M.set_cmd(Cmd);
    M.set_minorcmd(Minor);
    M.set_uid(Uid);
    M.set_channel(0);
    if (!Body.empty()) M.set_body(Body);
    FBytes Bytes(M.ByteSizeLong());
    M.SerializeToArray(Bytes.data(), static_cast<int>(Bytes.size()));
    return Bytes;
}

void Describe(const char* Who, int32 Sender, const uint8* Data, int32 Length)
{
    ZOLMOMessage M;
    if (!M.ParseFromArray(Data, Length))
    {
        std::printf("  %s got %d bytes from player %d that are no message\n", Who, Length, Sender);
        return;
    }
    if (M.cmd() == ZOLMOMessage::kSendUnreliableMessageToAll && M.minorcmd() == 1)
    {
        FUserMovement Movement;
        JsonToUserMovement(Movement, FString(DecompressString(M.body())));
        std::printf("  %s got a movement sample from player %d (%s): count %d at (%.0f, %.0f, %.0f), riding %s\n", Who,
                    Sender, M.uid().c_str(), Movement.Count, Movement.Location.X, Movement.Location.Y, Movement.Location.Z,
                    Movement.Riding ? "yes" : "no");
        return;
    }
    std::printf("  %s got cmd %d/%d from player %d (%s), body \"%s\"\n", Who, static_cast<int>(M.cmd()), M.minorcmd(), Sender,
                M.uid().c_str(), M.body().c_str());
}

// The game's side: what the realtime layer hands up.
class FDemoCallbacks : public IPhotonApiCallbacks
{
public:
    bool bConnected = false;
    int32 LocalNr = 0;
    int32 Events = 0;
    int32 PlayersSeen = 0;
    void OnConnectionError(int32 Code) override { std::printf("  Mina: connection error %d\n", Code); }
    void OnClientError(int32 Code) override { std::printf("  Mina: client error %d\n", Code); }
    void OnWarning(int32) override {}
    void OnServerError(int32 Code) override { std::printf("  Mina: server error %d\n", Code); }
    void OnOperationError(int32 Code, const char* Text) override { std::printf("  Mina: error %d %s\n", Code, Text ? Text : ""); }
    void OnConnected(int32) override
    {
        bConnected = true;
        std::printf("  Mina: connected\n");
    }
    void OnDisconnected() override { std::printf("  Mina: disconnected\n"); }
    void OnJoinedRoom(int32 Nr) override { LocalNr = Nr; }
    void OnJoinedRandomRoom(int32 Nr) override { LocalNr = Nr; }
    void OnCreatedRoom(int32 Nr) override
    {
        LocalNr = Nr;
        std::printf("  Mina: created room \"plaza\" as player %d\n", Nr);
    }
    void OnPlayersJoined(int32 Joining, const int32* Numbers, const char* const* Names, const char* const* Sessions,
                         int32 Count) override
    {
        PlayersSeen = Count;
        std::printf("  Mina: player %d joined; present:", Joining);
        for (int32 I = 0; I < Count; ++I)
        {
            FUserSession Session;
            JsonToUserSession(Session, FString(Sessions[I]));
            std::printf(" %d=%s (mesh %d)", Numbers[I], Names[I], Session.Player.MeshID);
        }
        std::printf("\n");
    }
    void OnPlayerLeft(int32 Nr, bool bInactive) override { std::printf("  Mina: player %d left%s\n", Nr, bInactive ? " (inactive)" : ""); }
    void OnLeftRoom() override {}
    void OnSpareCallback(int32) override {}
    void OnCustomEvent(int32 Sender, const uint8* Data, int32 Length) override
    {
        ++Events;
        Describe("Mina", Sender, Data, Length);
    }
};

// The other player: a client of the room SDK with a listener of its own.
class FDemoPeer : public LB::Listener
{
public:
    FDemoPeer()
        : Client(std::make_unique<LB::Client>(*this, EG::JString(TarnPhoton::applicationId()), EG::JString("tarn-demo"),
                                              LB::ConnectionProtocol::UDP, true, LB::RegionSelectionMode::SELECT, false))
    {
    }
    std::unique_ptr<LB::Client> Client;
    bool bConnected = false;
    int32 LocalNr = 0;
    int32 Events = 0;

    void debugReturn(int, const EG::JString&) override {}
    void connectionErrorReturn(int) override {}
    void clientErrorReturn(int) override {}
    void warningReturn(int) override {}
    void serverErrorReturn(int) override {}
    void joinRoomEventAction(int Nr, const EG::JVector<int>&, const LB::Player& Player) override
    {
        std::printf("  Bob: player %d (%s) joined\n", Nr, Player.getName().UTF8Representation().cstr());
    }
    void leaveRoomEventAction(int, bool) override {}
    void customEventAction(int Sender, nByte Code, const EG::Object& Content) override
    {
        if (Code != PhotonApi::GameEventCode) return;
        const EG::Hashtable Table = EG::ValueObject<EG::Hashtable>(Content).getDataCopy();
        const EG::Object* Value = Table.getValue(PhotonApi::GameEventKey);
        if (!Value) return;
        const EG::ValueObject<nByte*> Array(*Value);
        ++Events;
        Describe("Bob", Sender, *Array.getDataAddress(), Array.getSize());
    }
    void connectReturn(int Code, const EG::JString&, const EG::JString&, const EG::JString&) override
    {
        bConnected = Code == 0;
        std::printf("  Bob: connect result %d\n", Code);
    }
    void disconnectReturn() override {}
    void joinRoomReturn(int Nr, const EG::Hashtable&, const EG::Hashtable&, int Code, const EG::JString&) override
    {
        LocalNr = Code == 0 ? Nr : -1;
        std::printf("  Bob: join result %d, player %d\n", Code, Nr);
    }
    void leaveRoomReturn(int, const EG::JString&) override {}
    void onAvailableRegions(const EG::JVector<EG::JString>&, const EG::JVector<EG::JString>&) override { Client->selectRegion("kr"); }

    void Raise(bool bReliable, const FBytes& Bytes)
    {
        EG::Hashtable Content;
        Content.put(PhotonApi::GameEventKey, Bytes.data(), static_cast<short>(Bytes.size()));
        Client->opRaiseEvent(bReliable, Content, PhotonApi::GameEventCode);
    }
};

bool Pump(const std::function<bool()>& Done, FPhotonApiBridge& Bridge, FDemoPeer& Peer)
{
    for (int Round = 0; Round < 2000 && !Done(); ++Round)
    {
        TarnPhoton::ClientProbe::waitForNetwork(*Peer.Client, std::chrono::milliseconds(2));
        Bridge.Service();
        Peer.Client->service();
    }
    return Done();
}
} // namespace

bool RunRealtimeDemo()
{
    TarnPhoton::RoomServiceConfig Config;
    Config.appId = TarnPhoton::applicationId();
    TarnPhoton::RoomService Service(Config);
    std::string Error;
    if (!Service.start(&Error))
    {
        std::printf("  room service: %s\n", Error.c_str());
        return false;
    }
    TarnPhoton::setDefaultServerAddress(Service.address());
    std::printf("room service on %s\n", Service.address().c_str());

    FDemoCallbacks Mina;
    FDemoPeer Bob;
    TSharedPtr<FPhotonApiBridge> Bridge = FPhotonApiBridge::Create();
    Bridge->Connect(&Mina, TarnPhoton::applicationId().c_str(), "tarn-demo", "Mina", false);
    Bob.Client->connect(LB::ConnectOptions(LB::AuthenticationValues(), EG::JString("Bob"), EG::JString(Service.address())));
    bool bMet = Pump([&] { return Mina.bConnected && Bob.bConnected; }, *Bridge, Bob);

    FUserSession Session;
    Session.Account.ID = "Mina";
    Session.Player.Name = "Mina";
    Session.Player.MeshID = 1;
    Bridge->SetLocalPlayerProperty("UserSession", UserSessionToJson(Session).c_str());
    Bridge->CreateRoom("plaza", 64);
    bMet = bMet && Pump([&] { return Mina.LocalNr > 0; }, *Bridge, Bob);
    if (bMet) Bob.Client->opJoinRoom(EG::JString("plaza"));
    bMet = bMet && Pump([&] { return Bob.LocalNr != 0 && Mina.PlayersSeen == 2; }, *Bridge, Bob) && Bob.LocalNr > 0;
    if (!bMet)
    {
        std::printf("  the players never met\n");
        Bridge.reset();
        Service.stop();
        return false;
    }

    // Mina attacks and sends a movement sample; Bob guards and waves back.
    const FBytes Attack = BuildMessage(ZOLMOMessage::kSendReliableMessageToAll, 4, "Mina", "2");
    Bridge->RaiseEvent(true, Attack.data(), static_cast<uint16>(Attack.size()));
    FUserMovement Move;
    Move.Count = 1;
    Move.Location = FVector(120.f, -40.f, 90.f);
    Move.Goal = Move.Location;
    const FBytes Movement = BuildMessage(ZOLMOMessage::kSendUnreliableMessageToAll, 1, "Mina",
                                         CompressString(UserMovementToJson(Move)));
    Bridge->RaiseEvent(false, Movement.data(), static_cast<uint16>(Movement.size()));
    Bob.Raise(true, BuildMessage(ZOLMOMessage::kSendReliableMessageToAll, 5, "Bob", ""));
    Bob.Raise(true, BuildMessage(ZOLMOMessage::kSendReliableMessageToAll, 3, "Bob", "23"));
    bool bExchanged = Pump([&] { return Bob.Events == 2 && Mina.Events == 2; }, *Bridge, Bob);
    std::printf("exchange %s: Mina received %d, Bob received %d\n", bExchanged ? "done" : "incomplete", Mina.Events, Bob.Events);

    Bridge.reset();
    Bob.Client.reset();
    Service.stop();
    return bExchanged;
}
