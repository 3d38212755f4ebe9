#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhotonTestSupport.h"

namespace
{
using namespace PhotonTest;
using TarnPhoton::ClientProbe;

TEST(PhotonClientProbe, RecordsWhatTheClientWasGiven)
{
    const ClientProbe::Attachment probe;
    Peer a("app", "tag-7");
    const auto& r = ClientProbe::record(*a.client);
    EXPECT_EQ(r.construction.appId, "app");
    EXPECT_EQ(r.construction.appVersion, "tag-7");
    EXPECT_EQ(r.construction.connectionProtocol, LB::ConnectionProtocol::UDP);
    EXPECT_TRUE(r.construction.autoLobbyStats);
    EXPECT_EQ(r.construction.regionSelectionMode, LB::RegionSelectionMode::SELECT);
    EXPECT_FALSE(r.construction.useAlternativePorts);

    // Refused requests are recorded too, with everything they carried.
    a.client->opCreateRoom("plaza", LB::RoomOptions().setMaxPlayers(64).setPlayerTtl(1000).setEmptyRoomTtl(1000));
    a.client->opJoinRoom("plaza");
    a.client->opJoinRandomRoom();
    a.client->opRaiseEvent(true, gameEvent({1, 2, 3}), 112);
    a.client->getLocalPlayer().addCustomProperty("UserSession", "{}");
    ASSERT_EQ(r.createRooms.size(), 1u);
    EXPECT_EQ(r.createRooms[0].name, "plaza");
    EXPECT_EQ(r.createRooms[0].options.getMaxPlayers(), 64);
    EXPECT_EQ(r.createRooms[0].options.getPlayerTtl(), 1000);
    EXPECT_EQ(r.createRooms[0].options.getEmptyRoomTtl(), 1000);
    EXPECT_TRUE(r.createRooms[0].options.getIsVisible());
    EXPECT_TRUE(r.createRooms[0].options.getIsOpen());
    EXPECT_EQ(r.createRooms[0].options.getPlugins(), nullptr);
    EXPECT_FALSE(r.createRooms[0].sent);
    ASSERT_EQ(r.joinRooms.size(), 1u);
    EXPECT_FALSE(r.joinRooms[0].rejoin);
    ASSERT_EQ(r.joinRandomRooms.size(), 1u);
    EXPECT_EQ(r.joinRandomRooms[0].maxPlayers, 0);
    ASSERT_EQ(r.raisedEvents.size(), 1u);
    EXPECT_TRUE(r.raisedEvents[0].reliable);
    EXPECT_EQ(r.raisedEvents[0].eventCode, 112);
    EXPECT_EQ(gameEventBytes(r.raisedEvents[0].content), (std::vector<nByte>{1, 2, 3}));
    EXPECT_EQ(r.raisedEvents[0].options.getReceiverGroup(), LB::ReceiverGroup::OTHERS);
    EXPECT_EQ(r.raisedEvents[0].options.getTargetPlayers(), nullptr);
    // Outside a room the property is kept, not sent.
    ASSERT_EQ(r.propertyChanges.size(), 1u);
    EXPECT_TRUE(r.propertyChanges[0].accepted);

    a.connect("alice", "127.0.0.1:9");
    ASSERT_EQ(r.connects.size(), 1u);
    EXPECT_EQ(r.connects[0].getUsername().str(), "alice");
    EXPECT_EQ(r.connects[0].getServerAddress().str(), "127.0.0.1:9");
    EXPECT_EQ(r.connects[0].getServerType(), LB::ServerType::NAME_SERVER);
    EXPECT_FALSE(r.connects[0].getTryUseDatagramEncryption());
}

class PhotonClientRecording : public ServiceTest
{
};

TEST_F(PhotonClientRecording, RecordsOnlyWhileAProbeIsAttached)
{
    Peer a, b;
    connect(a, "alice");
    connect(b, "bob");
    createRoom(a, "plaza");
    joinRoom(b, "plaza", {&a});
    ASSERT_FALSE(ClientProbe::attached());

    // A long session raises events for ever: without a probe nothing of them is kept.
    const std::vector<nByte> bytes(600, 1);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(bytes), 112));
        if (i % 100 == 99)
        {
            ASSERT_TRUE(
                pumpUntil([&] { return b.listener.customs.size() == static_cast<std::size_t>(i + 1); }, {&a, &b}));
            // A long session: a player's rate is per second.
            clock.advance(std::chrono::seconds(1));
        }
    }
    a.client->getLocalPlayer().addCustomProperty("UserSession", "{}");
    const auto& r = ClientProbe::record(*a.client);
    EXPECT_TRUE(r.raisedEvents.empty());
    EXPECT_TRUE(r.propertyChanges.empty());
    EXPECT_TRUE(r.createRooms.empty());
    EXPECT_TRUE(r.connects.empty());
    EXPECT_EQ(r.construction.appId, TarnPhoton::kDevelopmentAppId);

    {
        const ClientProbe::Attachment probe;
        EXPECT_TRUE(ClientProbe::attached());
        ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent({1}), 112));
        ASSERT_EQ(r.raisedEvents.size(), 1u);
        EXPECT_TRUE(r.raisedEvents[0].sent);
    }
    ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent({2}), 112));
    EXPECT_EQ(r.raisedEvents.size(), 1u);
}

TEST(PhotonClientProbe, TracksLiveClients)
{
    const std::size_t constructed = ClientProbe::constructedClients();
    const std::size_t live = ClientProbe::liveClients();
    auto first = std::make_unique<Peer>();
    auto second = std::make_unique<Peer>();
    EXPECT_EQ(ClientProbe::newest(), second->client.get());
    EXPECT_EQ(ClientProbe::liveClients(), live + 2);
    second.reset();
    EXPECT_EQ(ClientProbe::newest(), first->client.get());
    EXPECT_EQ(ClientProbe::constructedClients(), constructed + 2);
}

TEST(PhotonClientProbe, FilledRoomFeedsCasesNoServiceProduces)
{
    Peer a;
    ClientProbe::enterRoom(*a.client, "plaza", 2);
    EG::Hashtable session;
    session.put("UserSession", "\"\"");
    ClientProbe::putPlayer(*a.client, 1, "ghost", session, true);
    ClientProbe::putPlayer(*a.client, 3, "carol", EG::Hashtable());
    const auto& room = a.client->getCurrentlyJoinedRoom();
    EXPECT_TRUE(a.client->getIsInRoom());
    EXPECT_EQ(room.getName().str(), "plaza");
    EXPECT_TRUE(room.getPlayerForNumber(1)->getIsInactive());
    EXPECT_EQ(room.getPlayerForNumber(2), &a.client->getLocalPlayer());
    EXPECT_EQ(room.getPlayerForNumber(7), nullptr);
    const auto players = room.getPlayers();
    ASSERT_EQ(players.getSize(), 3u);
    EXPECT_EQ(players[1]->getNumber(), 2);

    ClientProbe::inject(*a.client, [&](LB::Listener& l) {
        l.joinRoomEventAction(3, EG::JVector<int>{1, 2, 3, 7}, *room.getPlayerForNumber(3));
    });
    EXPECT_TRUE(a.listener.joins.empty()) << "delivered only inside service()";
    a.client->service();
    ASSERT_EQ(a.listener.joins.size(), 1u);
    EXPECT_EQ(a.listener.joins[0].list, (std::vector<int>{1, 2, 3, 7}));
    EXPECT_EQ(a.listener.joins[0].seen.count(7), 0u);
    EXPECT_EQ(a.listener.joins[0].seen[1].second, "\"\"");

    ClientProbe::removePlayer(*a.client, 3);
    EXPECT_EQ(room.getPlayerForNumber(3), nullptr);
}
} // namespace
