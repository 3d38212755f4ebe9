// The bridge without a service: nothing happens before a connect, and notifications reach only
// a current bridge with callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhotonApiTestSupport.h"

namespace
{
using namespace PhotonApiTest;
using TarnPhoton::ClientProbe;

TEST_F(PhotonApiBridge, NothingHappensBeforeConnect)
{
    const std::size_t Constructed = ClientProbe::constructedClients();
    Bridge->Service();
    Bridge->CreateRoom("plaza", 64);
    Bridge->JoinRoom("plaza");
    Bridge->JoinRandomRoom();
    Bridge->SetLocalPlayerProperty("UserSession", "{}");
    const uint8 Byte = 1;
    Bridge->RaiseEvent(true, &Byte, 1);
    EXPECT_EQ(GetCurrentPhotonListener(), nullptr);
    EXPECT_EQ(ClientProbe::constructedClients(), Constructed);
    EXPECT_TRUE(Callbacks.Log.empty());

    EXPECT_EQ(Bridge->GetRoomCount(), 0);
    EXPECT_EQ(Bridge->GetRoomPlayerCount(3), 0);
    EXPECT_EQ(Bridge->GetRoomMaxPlayer(-1), 0);
    EXPECT_EQ(Bridge->GetRoomName(0), "");
    EXPECT_EQ(Bridge->GetRoomHostToken(0), "");
    EXPECT_EQ(Bridge->GetRoomGuestToken(0), "");
}

TEST_F(PhotonApiBridge, NotificationsNeedACurrentBridgeWithCallbacks)
{
    Connect();
    auto InjectConnected = [] {
        ClientProbe::inject(CurrentClient(), [](LB::Listener& L) { L.connectReturn(0, "", "kr", ""); });
    };

    // A newer bridge without callbacks is current: notifications are dropped, yet its operations
    // work on the connection the older bridge made.
    TSharedPtr<FPhotonApiBridge> Next = FPhotonApiBridge::Create();
    InjectConnected();
    Next->Service();
    Next->CreateRoom("plaza", 64);
    EXPECT_TRUE(Callbacks.Log.empty());
    EXPECT_EQ(ClientProbe::record(CurrentClient()).createRooms.size(), 1u);

    // Releasing the older bridge leaves the newer one current.
    Bridge.reset();
    FRecordingCallbacks Later;
    Next->Connect(&Later, "tarn-dev", "tag-7", "carol", false);
    InjectConnected();
    Next->Service();
    EXPECT_EQ(Later.Count("OnConnected 0"), 1);

    // No bridge at all: the connection lives on and its notifications reach nobody.
    Next.reset();
    InjectConnected();
    CurrentClient().service();
    EXPECT_EQ(Later.Count("OnConnected 0"), 1);
}

} // namespace
