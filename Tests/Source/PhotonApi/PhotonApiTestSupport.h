// Recorders and peers for the PhotonApi tests: what reached the game, a raw SDK client as the
// other player, and bounded service loops.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ExitGames/LoadBalancing.h"
#include "PhotonApi.h"
#include "PhotonGameEvent.h"
#include "NetworkRounds.h"
#include "PhotonLoadBalancingListener.h"
#include "TarnPhoton/ClientProbe.h"
#include "TarnRoom/RoomService.h"

namespace PhotonApiTest
{
namespace EG = ExitGames::Common;
namespace LB = ExitGames::LoadBalancing;
using FBytes = std::vector<uint8>;

struct FJoin
{
    int32 Joining = 0;
    std::vector<int32> Numbers;
    std::vector<std::string> Names;
    std::vector<std::string> Sessions;
};

// Everything that reached the game side, in order.
struct FRecord
{
    // One line for each notification, its name followed by its number if it has one, such as
    // "OnPlayerLeft 2". Anything more goes into the vectors below, which grow in the same order.
    std::vector<std::string> Log;
    std::vector<FJoin> Joins;
    // The player's number, and true if he only turned inactive, false if he was removed.
    std::vector<std::pair<int32, bool>> Leaves;
    std::vector<std::pair<int32, FBytes>> Events;
    std::vector<std::pair<int32, std::string>> OperationErrors;

    // Compares whole lines, so the number belongs to the search: "OnConnected 0" does not count an
    // "OnConnected 5".
    int Count(const std::string& Line) const
    {
        int N = 0;
        for (const std::string& Each : Log) N += Each == Line;
        return N;
    }
    void Note(const std::string& Line) { Log.push_back(Line); }
    // A null text is stored as "(null)", which keeps it apart from an empty one.
    void Error(int32 Code, const char* Text)
    {
        OperationErrors.emplace_back(Code, Text ? Text : "(null)");
        Note("OnOperationError " + std::to_string(Code));
    }
    // Copies everything, so the arrays need to be valid only during the call. N entries are read
    // from each; names and sessions must not be null, as they are turned into strings. With N at 0
    // a join with empty lists is still recorded.
    void Joined(int32 Joining, const int32* Numbers, const char* const* Names, const char* const* Sessions, int32 N)
    {
        FJoin Join{Joining, {}, {}, {}};
        for (int32 I = 0; I < N; ++I)
        {
            Join.Numbers.push_back(Numbers[I]);
            Join.Names.emplace_back(Names[I]);
            Join.Sessions.emplace_back(Sessions[I]);
        }
        Joins.push_back(std::move(Join));
        Note("OnPlayersJoined " + std::to_string(Joining));
    }
    void Left(int32 Nr, bool bInactive)
    {
        Leaves.emplace_back(Nr, bInactive);
        Note("OnPlayerLeft " + std::to_string(Nr));
    }
    void Event(int32 Sender, const uint8* Data, int32 Length)
    {
        // The expectation reports a null address, and the check on the next line keeps it from
        // being used in pointer arithmetic.
        EXPECT_NE(Data, nullptr) << "even an empty payload comes with an address";
        Events.emplace_back(Sender, Data ? FBytes(Data, Data + Length) : FBytes());
        Note("OnCustomEvent " + std::to_string(Sender));
    }
};

// The game's side of the bridge.
class FRecordingCallbacks : public IPhotonApiCallbacks, public FRecord
{
public:
    // Lets a test act from inside the notification, while Service is still running, for instance
    // to connect again.
    std::function<void()> OnDisconnectedHook;

    void OnConnectionError(int32 Code) override { Note("OnConnectionError " + std::to_string(Code)); }
    void OnClientError(int32 Code) override { Note("OnClientError " + std::to_string(Code)); }
    void OnWarning(int32 Code) override { Note("OnWarning " + std::to_string(Code)); }
    void OnServerError(int32 Code) override { Note("OnServerError " + std::to_string(Code)); }
    void OnOperationError(int32 Code, const char* Text) override { Error(Code, Text); }
    void OnConnected(int32 Value) override { Note("OnConnected " + std::to_string(Value)); }
    void OnDisconnected() override
    {
        Note("OnDisconnected");
        // Called after the note, so whatever the hook sets off is logged behind "OnDisconnected".
        // Left unset it must be skipped, since calling an empty std::function throws.
        if (OnDisconnectedHook) OnDisconnectedHook();
    }
    void OnJoinedRoom(int32 Nr) override { Note("OnJoinedRoom " + std::to_string(Nr)); }
    void OnJoinedRandomRoom(int32 Nr) override { Note("OnJoinedRandomRoom " + std::to_string(Nr)); }
    void OnCreatedRoom(int32 Nr) override { Note("OnCreatedRoom " + std::to_string(Nr)); }
    void OnPlayersJoined(int32 Joining, const int32* Numbers, const char* const* Names, const char* const* Sessions,
                         int32 Count) override
    {
        Joined(Joining, Numbers, Names, Sessions, Count);
    }
    void OnPlayerLeft(int32 Nr, bool bInactive) override { Left(Nr, bInactive); }
    void OnLeftRoom() override { Note("OnLeftRoom"); }
    void OnSpareCallback(int32 Value) override { Note("OnSpareCallback " + std::to_string(Value)); }
    void OnCustomEvent(int32 Sender, const uint8* Data, int32 Length) override { Event(Sender, Data, Length); }
};

// The other player: a client of the SDK stand-in with a listener of its own.
class FRawPeer : public LB::Listener
{
public:
    // The defaults match what ConnectLayer uses. Peers meet the layer only with the same version,
    // so a test that wants them apart passes another one.
    explicit FRawPeer(const std::string& Version = "1.0", const std::string& AppId = TarnPhoton::kDevelopmentAppId)
        : Client(std::make_unique<LB::Client>(*this, EG::JString(AppId), EG::JString(Version),
                                              LB::ConnectionProtocol::UDP, true, LB::RegionSelectionMode::SELECT,
                                              false))
    {
    }

    std::unique_ptr<LB::Client> Client;
    std::vector<int> ConnectCodes;
    // Filled by both create and join returns; 0 is success.
    std::vector<int> RoomCodes;
    // Gets one list for the peer's own entry and one for each player who joins after him.
    std::vector<std::vector<int>> JoinLists;
    std::vector<std::pair<int, FBytes>> Events;

    void debugReturn(int, const EG::JString&) override {}
    void connectionErrorReturn(int) override {}
    void clientErrorReturn(int) override {}
    void warningReturn(int) override {}
    void serverErrorReturn(int) override {}
    void joinRoomEventAction(int, const EG::JVector<int>& Numbers, const LB::Player&) override
    {
        JoinLists.push_back(Numbers.items());
    }
    void leaveRoomEventAction(int, bool) override {}
    void customEventAction(int Sender, nByte Code, const EG::Object& Content) override
    {
        FBytes Bytes;
        // Events with another code or unreadable content are skipped in silence, so the size of
        // Events counts game events only.
        if (Code != PhotonApi::GameEventCode || !PhotonApi::ReadGameEventContent(Content, Bytes)) return;
        Events.emplace_back(Sender, std::move(Bytes));
    }
    void connectReturn(int Code, const EG::JString&, const EG::JString&, const EG::JString&) override
    {
        ConnectCodes.push_back(Code);
    }
    void disconnectReturn() override {}
    void createRoomReturn(int, const EG::Hashtable&, const EG::Hashtable&, int Code, const EG::JString&) override
    {
        RoomCodes.push_back(Code);
    }
    void joinRoomReturn(int, const EG::Hashtable&, const EG::Hashtable&, int Code, const EG::JString&) override
    {
        RoomCodes.push_back(Code);
    }
    void leaveRoomReturn(int, const EG::JString&) override {}
    void onAvailableRegions(const EG::JVector<EG::JString>&, const EG::JVector<EG::JString>&) override
    {
        // Under RegionSelectionMode::SELECT the connect waits for this answer; without it
        // connectReturn would never come. The layer's listener asks for the same region.
        Client->selectRegion("kr");
    }

    // Builds the content with the layer's own function, so the peer sends exactly the form the
    // layer reads. The raise options stay at the SDK's defaults.
    void RaiseGameEvent(bool bReliable, const FBytes& Bytes)
    {
        const EG::Hashtable Content = PhotonApi::MakeGameEventContent(Bytes.data(), static_cast<int32>(Bytes.size()));
        EXPECT_TRUE(Client->opRaiseEvent(bReliable, Content, PhotonApi::GameEventCode));
    }
};

// Services the layer's client and every peer until Done holds; each round waits a few
// milliseconds at most for the network. False when it never held.
inline bool PumpUntil(const std::function<bool()>& Done, FPhotonApiBridge* Bridge,
                      std::initializer_list<FRawPeer*> Peers = {}, int Rounds = 1000)
{
    // Both lambdas below walk this list anew in every round.
    const std::vector<FRawPeer*> All(Peers);
    return TarnPhotonTest::RunRoundsUntil(
        Done,
        [&] {
            // Collected afresh each round, because a reconnect from a notification replaces the
            // layer's client in the middle of the loop and a kept pointer would dangle.
            std::vector<LB::Client*> Clients;
            // There is no listener before the first Connect: a test may pump its peers alone, as
            // when Bob and Carol fill a room before the layer comes.
            if (PhotonLoadBalancingListener* Listener = GetCurrentPhotonListener())
                Clients.push_back(&Listener->GetClient());
            for (FRawPeer* Peer : All) Clients.push_back(Peer->Client.get());
            return Clients;
        },
        [&] {
            if (Bridge) Bridge->Service();
            for (FRawPeer* Peer : All)
                if (Peer->Client) Peer->Client->service();
        },
        Rounds);
}

// Drops the layer's listener, so a test that runs after another in one process starts clean.
inline void ResetPhotonApi() { GetPhotonApiOperations(FPhotonApiCallbackTable())->Disconnect(); }

// The current client of the layer, and the game bytes an event carries.
inline LB::Client& CurrentClient()
{
    // Needs a connected layer, so Connect comes first. The reference goes stale once a later
    // Connect or Disconnect has destroyed this client; fetch it again instead of keeping it.
    PhotonLoadBalancingListener* Listener = GetCurrentPhotonListener();
    EXPECT_NE(Listener, nullptr);
    return Listener->GetClient();
}

// Expects the content to be a table and takes the byte array under the game's key out of it, as a
// copy that outlives the table.
inline FBytes EventBytes(const EG::Object& Content)
{
    const EG::Hashtable Table = EG::ValueObject<EG::Hashtable>(Content).getDataCopy();
    const EG::Object* Value = Table.getValue(PhotonApi::GameEventKey);
    // {9, 9, 9} marks content without a one-dimensional byte array under the key. It keeps that
    // case apart from an empty array, which gives an empty result.
    if (!Value || Value->getType() != EG::TypeCode::BYTE || Value->getDimensions() != 1) return {9, 9, 9};
    const EG::ValueObject<nByte*> Array(*Value);
    // getDataAddress points at the stored array pointer, hence the extra dereference. For an array
    // of length zero the pointer may be null, and the next line turns that into an empty result.
    const nByte* Data = *Array.getDataAddress();
    return Data ? FBytes(Data, Data + Array.getSize()) : FBytes();
}

// No service here: an address without a port makes every connect stop at once, so only the
// notifications a test injects ever arrive.
class PhotonApiBridge : public ::testing::Test
{
protected:
    void SetUp() override { TarnPhoton::setDefaultServerAddress("offline"); }
    // Listener and default address belong to the process, not the fixture, so the next test would
    // inherit them if they were left in place.
    void TearDown() override
    {
        Bridge.reset();
        ResetPhotonApi();
        TarnPhoton::setDefaultServerAddress("");
    }
    void Connect(const char* User = "alice") { Bridge->Connect(&Callbacks, "tarn-dev", "tag-7", User, false); }

    FRecordingCallbacks Callbacks;
    TSharedPtr<FPhotonApiBridge> Bridge = FPhotonApiBridge::Create();
};
} // namespace PhotonApiTest
