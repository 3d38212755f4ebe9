#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PhotonTestSupport.h"

namespace
{
using namespace PhotonTest;

TEST(PhotonSettings, DefaultsAndOverrides)
{
    if (!std::getenv("TARN_PHOTON_SERVER"))
    {
        EXPECT_EQ(TarnPhoton::defaultServerAddress(), "127.0.0.1:5058");
    }
    if (!std::getenv("TARN_PHOTON_APP_ID"))
    {
        EXPECT_EQ(TarnPhoton::applicationId(), "tarn-dev");
    }
    TarnPhoton::setDefaultServerAddress("127.0.0.1:4000");
    EXPECT_EQ(LB::ConnectOptions().getServerAddress().str(), "127.0.0.1:4000");
    TarnPhoton::setDefaultServerAddress("");

    const struct
    {
        std::string address;
        bool ok;
        std::string host;
        std::uint16_t port;
    } cases[] = {
        {"127.0.0.1:5058", true, "127.0.0.1", 5058},
        {"[::1]:80", true, "::1", 80},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {":80", false, "", 0},
        {"host:8x", false, "", 0},
    };
    for (const auto& c : cases)
    {
        std::string host;
        std::uint16_t port = 0;
        EXPECT_EQ(TarnPhoton::splitServerAddress(c.address, host, port), c.ok) << c.address;
        if (c.ok)
        {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}
} // namespace
