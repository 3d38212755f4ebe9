// The service as a whole: its configured caps, the faults it can be told to play, and the run on
// the caller's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "ServiceFixtures.h"

namespace
{
using namespace PhotonTest;

TEST_F(PhotonRoomService, ClientAndRoomLimitsAreRefused)
{
    TarnPhoton::RoomServiceConfig config;
    config.maxClients = 2;
    config.maxRooms = 1;
    config.maxPlayersPerRoom = 2;
    service->stop();
    startService(config);

    Peer a, b, c;
    connect(a, "alice");
    connect(b, "bob");
    ASSERT_TRUE(c.connect("carol", service->address()));
    ASSERT_TRUE(pumpUntil([&] { return c.listener.disconnects > 0; }, {&c}));
    EXPECT_EQ(c.listener.connectCodes, EC{LB::ErrorCode::MAX_CCU_REACHED});

    createRoom(a, "one");
    EXPECT_EQ(a.client->getCurrentlyJoinedRoom().getMaxPlayers(), 2) << "asked for 64, the service holds 2";
    ASSERT_TRUE(b.client->opCreateRoom("two"));
    ASSERT_TRUE(pumpUntil([&] { return !b.listener.roomReturns.empty(); }, {&b}));
    EXPECT_EQ(b.listener.roomReturns[0].code, LB::ErrorCode::SERVER_FULL);
}

TEST_F(PhotonRoomService, UnreliableFaultKnobDropsOrReorders)
{
    const struct
    {
        const char* what;
        TarnPhoton::UnreliableFaults faults;
        std::vector<int> expected;
    } cases[] = {
        {"none", {}, {0, 1, 2, 3, 4, 5}},
        {"drop every third", {3, false}, {0, 1, 3, 4}},
        {"reorder pairs", {0, true}, {1, 0, 3, 2, 5, 4}},
    };
    int round = 0;
    for (const auto& c : cases)
    {
        const std::string room = "faults-" + std::to_string(round++);
        service->setRoomFaults(room, c.faults);
        Peer a, b;
        connect(a, "alice");
        connect(b, "bob");
        createRoom(a, room);
        joinRoom(b, room, {&a});
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(a.client->opRaiseEvent(false, gameEvent(seq(i)), 112));
        // Reliable events are untouched by the knob and mark the end.
        ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(seq(99)), 112));
        ASSERT_TRUE(pumpUntil(
            [&] { return !b.listener.customs.empty() && gameEventBytes(b.listener.customs.back().content) == seq(99); },
            {&a, &b}))
            << c.what;
        std::vector<int> got;
        for (std::size_t i = 0; i + 1 < b.listener.customs.size(); ++i)
            got.push_back(gameEventBytes(b.listener.customs[i].content)[0]);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(PhotonRoomServiceRun, BlockingRunServesUntilStopped)
{
    TarnPhoton::RoomService service;
    std::string error;
    ASSERT_TRUE(service.listen(&error)) << error;
    bool served = false;
    std::thread serving([&] { served = service.run(&error); });
    Peer a;
    ASSERT_TRUE(a.connect("alice", service.address()));
    const bool connected = pumpUntil([&] { return !a.listener.connectCodes.empty(); }, {&a});
    service.stop();
    serving.join();
    ASSERT_TRUE(connected);
    EXPECT_EQ(a.listener.connectCodes[0], LB::ErrorCode::OK);
    EXPECT_TRUE(served);
    // The stopped service closed the connection.
    ASSERT_TRUE(pumpUntil([&] { return a.listener.disconnects == 1; }, {&a}));
    EXPECT_EQ(a.listener.connectionErrors, std::vector<int>{LB::StatusCode::DISCONNECT_BY_SERVER});
}
} // namespace
