// The room service's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarnRoom/RoomService.h"

namespace
{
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
	for(const auto& bad : std::vector<std::vector<std::string>>{
			{"--port"}, {"--port", "70000"}, {"--regions", ","}, {"--max-rooms", "0"}, {"--what", "1"}})
	{
		EXPECT_FALSE(TarnPhoton::parseRoomServiceArguments(bad, config, error)) << bad[0];
		EXPECT_FALSE(error.empty());
	}
}
} // namespace
