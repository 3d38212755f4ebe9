// The room service's command line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "TarnRoom/RoomService.h"

namespace
{
// Arguments go in as a plain list with no program name in front, and the settings come back in the
// config passed by reference. Region names are split at the comma, so "kr,jp" becomes two entries
// in the order given.
TEST(PhotonSettings, ServiceArguments)
{
    TarnPhoton::RoomServiceConfig config;
    std::string error;
    ASSERT_TRUE(TarnPhoton::parseRoomServiceArguments(
        {"--port", "6000", "--app-id", "x", "--regions", "kr,jp", "--max-clients", "8"}, config, error))
        << error;
    EXPECT_EQ(config.port, 6000);
    EXPECT_EQ(config.appId, "x");
    EXPECT_EQ(config.regions, (std::vector<std::string>{"kr", "jp"}));
    EXPECT_EQ(config.maxClients, 8u);
    // The refused lists are, in turn, an option without its value, a port above 65535, a region
    // list that holds nothing but a separator, a limit of zero, and an option the service does not
    // know.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--port"}, {"--port", "70000"}, {"--regions", ","}, {"--max-rooms", "0"}, {"--what", "1"}})
    {
        EXPECT_FALSE(TarnPhoton::parseRoomServiceArguments(bad, config, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

// The limits of one address, the silence deadline, a room's bytes and a player's rates are the
// service's settings too: each at its bounds is taken, one past is refused.
TEST(PhotonSettings, LimitArguments)
{
    TarnPhoton::RoomServiceConfig config;
    std::string error;
    // The values mix lower and upper bounds: 1 connection and 1024 room bytes are the least,
    // 100000 hellos and 1000000 events the most.
    ASSERT_TRUE(TarnPhoton::parseRoomServiceArguments(
        {"--max-connections-per-address", "1", "--max-hellos-per-address", "100000", "--max-rooms-per-address", "3",
         "--silence-deadline-ms", "86400000", "--max-room-bytes", "1024", "--events-per-second", "1000000",
         "--event-bytes-per-second", "1073741824"},
        config, error))
        << error;
    EXPECT_EQ(config.maxConnectionsPerAddress, 1u);
    EXPECT_EQ(config.maxPendingHellosPerAddress, 100000u);
    EXPECT_EQ(config.maxRoomsPerAddress, 3u);
    // The option counts milliseconds: 86400000 is 24 * 60 * 60 * 1000, one whole day.
    EXPECT_EQ(config.silenceDeadline, std::chrono::milliseconds(86400000));
    EXPECT_EQ(config.maxRoomBytes, 1024u);
    EXPECT_EQ(config.eventsPerSecond, 1000000u);
    // 1073741824 is 2 to the 30th, 1 GiB per second.
    EXPECT_EQ(config.eventBytesPerSecond, 1073741824u);
    // Each list carries a single option, so a refusal can only come from that value: 100001 is one
    // above the 100000 taken before, 1023 one below 1024.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--max-connections-per-address", "0"},
                                                                 {"--max-hellos-per-address", "100001"},
                                                                 {"--max-rooms-per-address", "0"},
                                                                 {"--silence-deadline-ms", "86400001"},
                                                                 {"--max-room-bytes", "1023"},
                                                                 {"--events-per-second", "0"},
                                                                 {"--event-bytes-per-second", "1023"}})
    {
        EXPECT_FALSE(TarnPhoton::parseRoomServiceArguments(bad, config, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}
} // namespace
