/*
 * Checks that the log receiver set through EG::Base gets lines only while it is set, and that
 * destroying a listener still set leaves getListener() null, so later logging cannot reach it.
 */
#include <gtest/gtest.h>

#include "PhotonTestSupport.h"

namespace
{
using namespace PhotonTest;

TEST(PhotonLogReceiver, SetWithdrawAndSelfWithdrawOnDestruction)
{
    Peer a;
    EG::Base::setListener(&a.listener);
    a.client->opLeaveRoom();
    EXPECT_FALSE(a.listener.debugLines.empty());
    const std::size_t lines = a.listener.debugLines.size();
    EG::Base::setListener(nullptr);
    a.client->opLeaveRoom();
    EXPECT_EQ(a.listener.debugLines.size(), lines);
    {
        RecordingListener shortLived;
        EG::Base::setListener(&shortLived);
    }
    EXPECT_EQ(EG::Base::getListener(), nullptr);
    a.client->opLeaveRoom();
}
} // namespace
