#include "FunapiTasks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "FunapiSession.h"
#include "FunapiSessionTesting.h"

namespace
{

using fun::FunapiTasks;

TEST(FunapiTasksTest, QueuesRunTheirTasksInOrderAndLaterPostsWaitForTheNextUpdate)
{
    std::vector<std::string> ran;
    FunapiTasks::PostToMainQueue([&] {
        ran.push_back("main1");
        FunapiTasks::PostToMainQueue([&] { ran.push_back("main3"); });
        FunapiTasks::UpdateMainQueue(); // nested: does nothing
    });
    FunapiTasks::PostToMainQueue([&] { ran.push_back("main2"); });
    FunapiTasks::PostToAsyncQueue([&] { ran.push_back("async1"); });
    FunapiTasks::PostToMainQueue(nullptr); // ignored

    FunapiTasks::UpdateMainQueue();
    EXPECT_EQ(ran, (std::vector<std::string>{"main1", "main2"}));
    FunapiTasks::UpdateAsyncQueue();
    FunapiTasks::UpdateMainQueue();
    EXPECT_EQ(ran, (std::vector<std::string>{"main1", "main2", "async1", "main3"}));
}

TEST(FunapiTasksTest, PostsFromOtherThreadsAllRun)
{
    int count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) FunapiTasks::PostToAsyncQueue([&] { ++count; });
        });
    }
    for (auto& t : threads) t.join();
    FunapiTasks::UpdateAsyncQueue();
    EXPECT_EQ(count, 400);
}

TEST(FunapiTasksTest, UpdateAllPumpsSessionsThenMainThenAsync)
{
    std::vector<std::string> ran;
    auto session = fun::FunapiSession::Create("127.0.0.1");
    session->AddTransportEventCallback([&](const std::shared_ptr<fun::FunapiSession>&, fun::TransportProtocol,
                                           fun::TransportEventType) { ran.push_back("session"); });
    FunapiTasks::PostToAsyncQueue([&] { ran.push_back("async"); });
    FunapiTasks::PostToMainQueue([&] { ran.push_back("main"); });
    fun::FunapiSessionTesting::InjectTransportEvent(session, fun::TransportProtocol::kTcp,
                                                    fun::TransportEventType::kReconnecting);
    FunapiTasks::UpdateAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"session", "main", "async"}));
}

} // namespace
