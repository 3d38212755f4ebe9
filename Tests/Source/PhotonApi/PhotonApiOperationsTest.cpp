// The operations without a service: what the client is built and asked with, a connect that
// replaces the earlier client, and a reconnect from inside a notification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhotonApiTestSupport.h"

namespace
{
using namespace PhotonApiTest;
using TarnPhoton::ClientProbe;

// The fixture's Connect passes "tarn-dev", "tag-7" and the user "alice". The probe's record shows
// where each ended up: the first two in the client's construction, the name in the connect
// request. No Service call is needed, since both happen inside Connect itself.
TEST_F(PhotonApiBridge, ConnectBuildsTheClientAsTheGameNeedsIt)
{
    Connect();
    const TarnPhoton::ClientRecord& Record = ClientProbe::record(CurrentClient());
    EXPECT_EQ(Record.construction.appId, "tarn-dev");
    EXPECT_EQ(Record.construction.appVersion, "tag-7");
    EXPECT_EQ(Record.construction.connectionProtocol, LB::ConnectionProtocol::UDP);
    EXPECT_TRUE(Record.construction.autoLobbyStats);
    EXPECT_EQ(Record.construction.regionSelectionMode, LB::RegionSelectionMode::SELECT);
    EXPECT_FALSE(Record.construction.useAlternativePorts);
    ASSERT_EQ(Record.connects.size(), 1u);
    EXPECT_EQ(Record.connects[0].getUsername().str(), "alice");
    // Compared with the current default address rather than a literal; SetUp has set that default
    // to "offline".
    EXPECT_EQ(Record.connects[0].getServerAddress().str(), TarnPhoton::defaultServerAddress());
    EXPECT_EQ(Record.connects[0].getServerType(), LB::ServerType::NAME_SERVER);
    EXPECT_FALSE(Record.connects[0].getTryUseDatagramEncryption());
    // The SDK's log receiver is one per process, so it has to follow the layer's current listener
    // or log output would go to an object that may be gone.
    EXPECT_EQ(EG::Base::getListener(), GetCurrentPhotonListener());
}

// The operations are all issued first and the records read afterwards, without a Service call and
// without a finished connect: a request is recorded at the moment it is made.
TEST_F(PhotonApiBridge, OperationsCarryWhatTheRoomNeeds)
{
    Connect();
    Bridge->CreateRoom("plaza", 64);
    // 300 and -5 lie outside what a byte can hold. Wrapped they would come out as 44 and 251; the
    // test demands the nearest ends of the range, 255 and 0.
    Bridge->CreateRoom("big", 300);
    Bridge->CreateRoom("odd", -5);
    Bridge->JoinRoom("hall");
    // A null room name still becomes a join request, with an empty name, whereas a null property
    // key below is dropped: two joins but a single property change are recorded.
    Bridge->JoinRoom(nullptr);
    Bridge->JoinRandomRoom();
    Bridge->SetLocalPlayerProperty("UserSession", "{\"a\":1}");
    Bridge->SetLocalPlayerProperty(nullptr, "ignored");

    const TarnPhoton::ClientRecord& Record = ClientProbe::record(CurrentClient());
    ASSERT_EQ(Record.createRooms.size(), 3u);
    const LB::RoomOptions& Options = Record.createRooms[0].options;
    EXPECT_EQ(Record.createRooms[0].name, "plaza");
    EXPECT_EQ(Options.getMaxPlayers(), 64);
    // The session tests depend on this second: they advance the manual clock by 1000 milliseconds
    // to have a dropped player removed from a room the layer created.
    EXPECT_EQ(Options.getPlayerTtl(), 1000);
    EXPECT_EQ(Options.getEmptyRoomTtl(), 1000);
    EXPECT_TRUE(Options.getIsVisible());
    EXPECT_TRUE(Options.getIsOpen());
    EXPECT_TRUE(Options.getCustomRoomProperties().getIsEmpty());
    EXPECT_EQ(Options.getLobbyType(), LB::LobbyType::DEFAULT);
    EXPECT_FALSE(Options.getSuppressRoomEvents());
    EXPECT_EQ(Options.getPlugins(), nullptr);
    EXPECT_FALSE(Options.getPublishUserID());
    EXPECT_EQ(Options.getDirectMode(), LB::DirectMode::NONE);
    EXPECT_TRUE(Record.createRooms[0].expectedUsers.empty());
    EXPECT_EQ(Record.createRooms[1].options.getMaxPlayers(), 255) << "clamped, not wrapped";
    EXPECT_EQ(Record.createRooms[2].options.getMaxPlayers(), 0);

    ASSERT_EQ(Record.joinRooms.size(), 2u);
    EXPECT_EQ(Record.joinRooms[0].name, "hall");
    EXPECT_FALSE(Record.joinRooms[0].rejoin);
    EXPECT_EQ(Record.joinRooms[0].cacheSliceIndex, 0);
    EXPECT_EQ(Record.joinRooms[1].name, "");
    ASSERT_EQ(Record.joinRandomRooms.size(), 1u);
    EXPECT_TRUE(Record.joinRandomRooms[0].customRoomProperties.getIsEmpty());
    EXPECT_EQ(Record.joinRandomRooms[0].maxPlayers, 0);
    EXPECT_EQ(Record.joinRandomRooms[0].matchmakingMode, LB::MatchmakingMode::FILL_ROOM);
    EXPECT_EQ(Record.joinRandomRooms[0].lobbyName, "");
    EXPECT_EQ(Record.joinRandomRooms[0].sqlLobbyFilter, "");

    ASSERT_EQ(Record.propertyChanges.size(), 1u);
    EXPECT_TRUE(Record.propertyChanges[0].accepted);
    const EG::Object* Value = Record.propertyChanges[0].changes.getValue("UserSession");
    ASSERT_NE(Value, nullptr);
    // The session stays one string value with its JSON unparsed, so it has to come back character
    // for character, inner quotes included.
    EXPECT_EQ(EG::ValueObject<EG::JString>(*Value).getDataCopy().str(), "{\"a\":1}");
    EXPECT_EQ(Record.propertyChanges[0].webFlags, 0);
}

TEST_F(PhotonApiBridge, RaiseEventCarriesUpToWhatTheSdkCanCount)
{
    Connect();
    // 32767 is the largest signed 16-bit value. The length parameter is a uint16 and could ask for
    // up to 65535, so 32768 is the first length that has to be refused.
    const FBytes Largest(32767, 0xAB);
    const FBytes TooLarge(32768, 0xAB);
    Bridge->RaiseEvent(true, nullptr, 0);
    Bridge->RaiseEvent(false, Largest.data(), static_cast<uint16>(Largest.size()));
    Bridge->RaiseEvent(true, TooLarge.data(), static_cast<uint16>(TooLarge.size()));
    // The length claims 65535 bytes while the vector holds 32768. That works only because the
    // length is refused before any byte is read; copying first would run past the end of the
    // vector.
    Bridge->RaiseEvent(true, TooLarge.data(), 65535);
    // A null pointer is valid only together with length 0, as in the first call. With a length of
    // 5 there is nothing to send and the call is dropped.
    Bridge->RaiseEvent(true, nullptr, 5);

    const auto& Raised = ClientProbe::record(CurrentClient()).raisedEvents;
    // Of the five calls the first two get through, so index 0 is the empty reliable event and
    // index 1 the largest unreliable one.
    ASSERT_EQ(Raised.size(), 2u);
    EXPECT_TRUE(Raised[0].reliable);
    EXPECT_EQ(Raised[0].eventCode, 112);
    // EventBytes answers {9, 9, 9} when the key or the byte array is missing, so an empty result
    // proves that an array was really sent.
    EXPECT_EQ(EventBytes(Raised[0].content), FBytes{}) << "an empty array under the key";
    EXPECT_FALSE(Raised[1].reliable);
    EXPECT_EQ(EventBytes(Raised[1].content), Largest);
    const LB::RaiseEventOptions& Options = Raised[1].options;
    EXPECT_EQ(Options.getChannelID(), 0);
    EXPECT_EQ(Options.getEventCaching(), LB::EventCache::DO_NOT_CACHE);
    EXPECT_EQ(Options.getTargetPlayers(), nullptr);
    EXPECT_EQ(Options.getReceiverGroup(), LB::ReceiverGroup::OTHERS);
    EXPECT_EQ(Options.getInterestGroup(), 0);
    EXPECT_EQ(Options.getWebFlags().getFlags(), 0);
    EXPECT_EQ(Options.getCacheSliceIndex(), 0);
}

// Client counts are process-wide, so the test compares them with the values taken after the first
// Connect instead of with absolute numbers.
TEST_F(PhotonApiBridge, ConnectReplacesTheEarlierListenerAndClient)
{
    Connect();
    LB::Client* First = &CurrentClient();
    const std::size_t Live = ClientProbe::liveClients();
    const std::size_t Constructed = ClientProbe::constructedClients();
    // An injected notification waits until its client is serviced. The second Connect comes before
    // any Service, so this one is lost together with the first client.
    ClientProbe::inject(*First, [](LB::Listener& L) { L.connectReturn(0, "", "kr", ""); });

    Connect("bob");
    EXPECT_EQ(ClientProbe::constructedClients(), Constructed + 1);
    EXPECT_EQ(ClientProbe::liveClients(), Live) << "the first client is gone";
    // First dangles from here on, and the new client may even sit at the same address. That is why
    // the replacement is shown by the counts and by newest(), not by comparing pointers.
    EXPECT_EQ(ClientProbe::newest(), &CurrentClient());
    EXPECT_EQ(EG::Base::getListener(), GetCurrentPhotonListener());
    Bridge->Service();
    EXPECT_EQ(Callbacks.Count("OnConnected 0"), 0) << "the first connection's notification never arrives";

    // Disconnect leaves no listener, and no log receiver pointing at it.
    GetPhotonApiOperations(FPhotonApiCallbackTable())->Disconnect();
    EXPECT_EQ(GetCurrentPhotonListener(), nullptr);
    EXPECT_EQ(EG::Base::getListener(), nullptr);
    // Live already counted the one connected client, and Disconnect destroys it without building
    // another.
    EXPECT_EQ(ClientProbe::liveClients(), Live - 1);
}

// The old client is still on the call stack when the hook connects again. Destroying it there
// would free the object whose Service is running, so it is kept until that Service returns.
TEST_F(PhotonApiBridge, ReconnectFromInsideANotificationWaitsForServiceToReturn)
{
    Connect();
    LB::Client* Old = &CurrentClient();
    const std::size_t Live = ClientProbe::liveClients();
    Callbacks.OnDisconnectedHook = [&] {
        Bridge->Connect(&Callbacks, "tarn-dev", "tag-7", "alice-again", false);
        // Operations after the reconnect reach the new client; a nested Service does nothing.
        Bridge->SetLocalPlayerProperty("UserSession", "{}");
        Bridge->Service();
        // Old and new client exist side by side at this point, hence one more than before the
        // reconnect.
        EXPECT_EQ(ClientProbe::liveClients(), Live + 1) << "the delivering client still exists";
    };
    // What the old connection still has to say is queued in two ways: behind the disconnect in the
    // same injection, and in a second injection of its own. Neither may reach the game once the
    // hook has reconnected.
    ClientProbe::inject(*Old, [](LB::Listener& L) {
        L.disconnectReturn();
        L.connectReturn(0, "", "kr", ""); // later news from the old connection
    });
    ClientProbe::inject(*Old, [](LB::Listener& L) { L.warningReturn(7); });

    Bridge->Service();
    // Comparing the whole log shows three things at once: the hook ran once, the late
    // connectReturn was dropped, and so was warning 7.
    EXPECT_EQ(Callbacks.Log, std::vector<std::string>{"OnDisconnected"});
    EXPECT_EQ(ClientProbe::liveClients(), Live) << "the old client went once Service returned";
    LB::Client& New = CurrentClient();
    // Here the addresses can be compared, because both clients were alive at the same time and
    // could not share one.
    EXPECT_NE(&New, Old);
    EXPECT_EQ(ClientProbe::record(New).connects.at(0).getUsername().str(), "alice-again");
    EXPECT_EQ(ClientProbe::record(New).propertyChanges.size(), 1u);
    EXPECT_EQ(EG::Base::getListener(), GetCurrentPhotonListener());

    // The new connection's notifications arrive as usual.
    ClientProbe::inject(New, [](LB::Listener& L) { L.connectReturn(0, "", "kr", ""); });
    Bridge->Service();
    EXPECT_EQ(Callbacks.Count("OnConnected 0"), 1);
}
} // namespace
