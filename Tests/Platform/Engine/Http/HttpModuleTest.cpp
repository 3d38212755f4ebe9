// The HTTP module against a real local server: delivery on the game thread in order, the
// replies a request can meet, cancellation, a handler whose object is gone, the size cap.
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "EngineTestSupport.h"
#include "Http/HttpModule.h"

namespace
{
using namespace std::chrono_literals;

// A loopback port that is bound but not listening: a connection to it is refused.
class LoopbackPortWithoutListener
{
public:
    LoopbackPortWithoutListener() : Fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in Addr{};
        Addr.sin_family = AF_INET;
        Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Len = sizeof(Addr);
        if (Fd >= 0 && ::bind(Fd, reinterpret_cast<sockaddr*>(&Addr), Len) == 0 &&
            ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Addr), &Len) == 0)
            Bound = ntohs(Addr.sin_port);
    }
    ~LoopbackPortWithoutListener() { ::close(Fd); }
    int Port() const { return Bound; }

private:
    int Fd;
    int Bound = 0;
};

// What one request's handlers saw, in order.
struct FSeen
{
    TArray<FString> Events;
    TArray<int64> Progress;
    bool bCompleted = false;
    FHttpResponsePtr Response;
    bool bSucceeded = false;
    bool bAllOnGameThread = true;
};

class HttpModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Engine.bStarted);
        Server.Get("/hello",
                   [](const httplib::Request&, httplib::Response& Res) { Res.set_content("hello", "text/plain"); });
        Server.Get("/big", [](const httplib::Request&, httplib::Response& Res) {
            Res.set_content(std::string(BigSize, 'x'), "application/octet-stream");
        });
        Server.Get("/missing", [](const httplib::Request&, httplib::Response& Res) {
            Res.status = 404;
            Res.set_content("none", "text/plain");
        });
        Server.Get("/chunked", [](const httplib::Request&, httplib::Response& Res) {
            Res.set_chunked_content_provider("text/plain", [](size_t Offset, httplib::DataSink& Sink) {
                if (Offset >= 9) Sink.done();
                else Sink.write("abc", 3);
                return true;
            });
        });
        // Sends half its body, then waits until the test lets it go on.
        Server.Get("/held", [this](const httplib::Request&, httplib::Response& Res) {
            Res.set_content_provider(10, "text/plain", [this](size_t Offset, size_t, httplib::DataSink& Sink) {
                if (Offset == 0) return Sink.write("hello", 5);
                std::unique_lock Lock(GateMutex);
                GateOpen.wait_for(Lock, 10s, [this] { return bGateOpen; });
                return Sink.write("world", 5);
            });
        });
        // Says it is one byte over the cap the test sets, then sends nothing until the test ends.
        Server.Get("/over-cap", [this](const httplib::Request&, httplib::Response& Res) {
            Res.set_content_provider(CapForTest + 1, "application/octet-stream",
                                     [this](size_t, size_t, httplib::DataSink& Sink) {
                                         std::unique_lock Lock(GateMutex);
                                         GateOpen.wait_for(Lock, 30s, [this] { return bGateOpen; });
                                         return Sink.write(std::string(CapForTest + 1, 'o').data(), CapForTest + 1);
                                     });
        });
        Server.Get("/at-cap", [](const httplib::Request&, httplib::Response& Res) {
            Res.set_content(std::string(CapForTest, 'a'), "application/octet-stream");
        });
        // Three chunks of a third of the cap each: no length announced, the body is the cap.
        Server.Get("/pieces", [](const httplib::Request&, httplib::Response& Res) {
            Res.set_chunked_content_provider("application/octet-stream", [](size_t Offset, httplib::DataSink& Sink) {
                if (Offset >= CapForTest) Sink.done();
                else Sink.write(std::string(CapForTest / 3, 'p').data(), CapForTest / 3);
                return true;
            });
        });
        // Its body at a rate of Piece bytes every Gap, until Length bytes or the client gives up.
        auto Drip = [this](size_t Length, size_t Piece, std::chrono::milliseconds Gap) {
            return [this, Length, Piece, Gap](const httplib::Request&, httplib::Response& Res) {
                Res.set_content_provider(Length, "application/octet-stream",
                                         [this, Piece, Gap](size_t, size_t, httplib::DataSink& Sink) {
                                             std::unique_lock Lock(GateMutex);
                                             if (GateOpen.wait_for(Lock, Gap, [this] { return bGateOpen; }))
                                                 return false;
                                             return Sink.write(std::string(Piece, 'd').data(), Piece);
                                         });
            };
        };
        Server.Get("/drip", Drip(100000, 1, 50ms));
        Server.Get("/steady", Drip(16 * 4096, 4096, 100ms));
        Server.set_keep_alive_max_count(1); // no idle connection to wait for at the end
        Port = Server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(Port, 0);
        Thread = std::thread([this] { Server.listen_after_bind(); });
        Owner = NewObject<UObject>(Engine.World());
    }
    void TearDown() override
    {
        {
            std::lock_guard Lock(GateMutex);
            bGateOpen = true;
        }
        GateOpen.notify_all();
        Server.stop();
        if (Thread.joinable()) Thread.join();
        FHttpModule::Get().SetMaxContentBytes(int64(1) << 30);
        FHttpModule::Get().SetRateFloor(1024, 30);
    }

    FString Url(const char* Path) const { return "http://127.0.0.1:" + std::to_string(Port) + Path; }

    FHttpRequestPtr Start(const FString& URL, FSeen& Seen, bool bExpectStart = true)
    {
        FHttpRequestPtr Request = FHttpModule::Get().CreateRequest();
        Request->SetURL(URL);
        Request->OnRequestProgress().Bind(Owner, [&Seen](FHttpRequestPtr, int64 Sent, int64 Received) {
            Seen.bAllOnGameThread = Seen.bAllOnGameThread && IsInGameThread();
            EXPECT_EQ(Sent, 0);
            Seen.Events.Add("progress");
            Seen.Progress.Add(Received);
        });
        Request->OnProcessRequestComplete().Bind(Owner, [&Seen](FHttpRequestPtr, FHttpResponsePtr Response, bool bOk) {
            Seen.bAllOnGameThread = Seen.bAllOnGameThread && IsInGameThread();
            Seen.Events.Add("complete");
            Seen.bCompleted = true;
            Seen.Response = Response;
            Seen.bSucceeded = bOk;
        });
        EXPECT_EQ(Request->ProcessRequest(), bExpectStart);
        return Request;
    }

    // Frames until Done, each after the worker has posted something (or a short wait).
    bool StepUntil(const std::function<bool()>& Done)
    {
        for (int Frame = 0; Frame < 500 && !Done(); ++Frame)
        {
            FGameThreadTasks::Get().WaitForPosted(20ms);
            Engine.Step();
        }
        return Done();
    }

    static constexpr size_t BigSize = 300 * 1024;
    static constexpr size_t CapForTest = 3000;
    FEngineTestLoop Engine{nullptr};
    httplib::Server Server;
    std::thread Thread;
    int Port = 0;
    UObject* Owner = nullptr;
    std::mutex GateMutex;
    std::condition_variable GateOpen;
    bool bGateOpen = false;
};
} // namespace

TEST_F(HttpModuleTest, ProgressThenOneCompletionAllOnTheGameThread)
{
    FSeen Seen;
    FHttpRequestPtr Request = Start(Url("/big"), Seen);
    EXPECT_TRUE(Seen.Events.empty()); // nothing is delivered inside the call
    ASSERT_TRUE(StepUntil([&] { return Seen.bCompleted; }));
    Engine.Step(3);
    ASSERT_FALSE(Seen.Progress.empty());
    EXPECT_EQ(Seen.Events.Last(), "complete");
    EXPECT_EQ(Seen.Events.Find("complete"), Seen.Events.Num() - 1); // once, after every report
    EXPECT_TRUE(std::is_sorted(Seen.Progress.begin(), Seen.Progress.end()));
    EXPECT_EQ(Seen.Progress.Last(), static_cast<int64>(BigSize));
    EXPECT_TRUE(Seen.bAllOnGameThread);
    ASSERT_NE(Seen.Response, nullptr);
    EXPECT_TRUE(Seen.bSucceeded);
    EXPECT_EQ(Seen.Response->GetResponseCode(), 200);
    EXPECT_EQ(Seen.Response->GetContentLength(), static_cast<int64>(BigSize));
    EXPECT_EQ(Seen.Response->GetContent().Num(), static_cast<int32>(BigSize));
    EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Succeeded);
}

TEST_F(HttpModuleTest, WhatEachKindOfReplyCompletesWith)
{
    LoopbackPortWithoutListener Closed;
    struct FCase
    {
        FString URL;
        bool bStarts;
        int32 Status; // 0: no response
        bool bSucceeded;
        FString Body;
        int64 Announced;
    };
    const FCase Cases[] = {
        {Url("/hello"), true, 200, true, "hello", 5},
        {Url("/missing"), true, 404, true, "none", 4},
        {Url("/chunked"), true, 200, true, "abcabcabc", 0},
        {"http://127.0.0.1:" + std::to_string(Closed.Port()) + "/", true, 0, false, "", 0},
        {"ftp://127.0.0.1/hello", false, 0, false, "", 0},
        {Url("/hello\r\nX-Injected: 1"), false, 0, false, "", 0},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.URL);
        FSeen Seen;
        FHttpRequestPtr Request = Start(Case.URL, Seen, Case.bStarts);
        ASSERT_TRUE(StepUntil([&] { return Seen.bCompleted; }));
        EXPECT_EQ(Seen.bSucceeded, Case.bSucceeded);
        if (Case.Status == 0)
        {
            EXPECT_EQ(Seen.Response, nullptr);
            EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Failed);
            continue;
        }
        ASSERT_NE(Seen.Response, nullptr);
        EXPECT_EQ(Seen.Response->GetResponseCode(), Case.Status);
        EXPECT_EQ(Seen.Response->GetContentAsString(), Case.Body);
        EXPECT_EQ(Seen.Response->GetContentLength(), Case.Announced);
        EXPECT_EQ(Seen.Response->GetHeader("content-type"), "text/plain");
    }
}

TEST_F(HttpModuleTest, CancelledRequestCompletesOnceWithoutResponse)
{
    FSeen Seen;
    FHttpRequestPtr Request = Start(Url("/held"), Seen);
    ASSERT_TRUE(StepUntil([&] { return !Seen.Progress.empty(); })); // half the body is in
    ASSERT_NE(Request->GetResponse(), nullptr);
    EXPECT_EQ(Request->GetResponse()->GetContentLength(), 10);
    Request->CancelRequest();
    const int32 ProgressBefore = Seen.Progress.Num();
    ASSERT_TRUE(StepUntil([&] { return Seen.bCompleted; }));
    Engine.Step(3);
    EXPECT_EQ(Seen.Progress.Num(), ProgressBefore);
    EXPECT_EQ(Seen.Events.Find("complete"), Seen.Events.Num() - 1);
    EXPECT_EQ(Seen.Response, nullptr);
    EXPECT_FALSE(Seen.bSucceeded);
    EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Failed);
    Request->CancelRequest(); // once completed, nothing more happens
    Engine.Step(2);
    EXPECT_EQ(Seen.Events.Last(), "complete");
}

TEST_F(HttpModuleTest, HandlersOfAGoneObjectReceiveNothing)
{
    FSeen Seen;
    FHttpRequestPtr Request = Start(Url("/big"), Seen);
    Owner->MarkPendingKill();
    FUObjectArray::Get().CollectGarbage();
    ASSERT_TRUE(StepUntil([&] { return Request->GetStatus() != EHttpRequestStatus::Processing; }));
    EXPECT_TRUE(Seen.Events.empty());
}

// The owner goes while the worker's reports wait in the game-thread queue: they run, and reach
// nothing.
TEST_F(HttpModuleTest, ReportsQueuedBeforeTheOwnerWentReachNothing)
{
    FSeen Seen;
    FHttpRequestPtr Request = Start(Url("/held"), Seen);
    ASSERT_TRUE(FGameThreadTasks::Get().WaitForPosted(5s)); // half the body is in: a progress report waits
    Owner->MarkPendingKill();
    FUObjectArray::Get().CollectGarbage();
    Engine.Step();
    {
        std::lock_guard Lock(GateMutex);
        bGateOpen = true;
    }
    GateOpen.notify_all();
    ASSERT_TRUE(StepUntil([&] { return Request->GetStatus() != EHttpRequestStatus::Processing; }));
    EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Succeeded);
    EXPECT_TRUE(Seen.Events.empty());
}

TEST_F(HttpModuleTest, ReplyOverTheSizeCapHasNoResponse)
{
    FHttpModule::Get().SetMaxContentBytes(1000);
    FSeen Seen;
    Start(Url("/big"), Seen);
    ASSERT_TRUE(StepUntil([&] { return Seen.bCompleted; }));
    EXPECT_EQ(Seen.Response, nullptr);
    EXPECT_FALSE(Seen.bSucceeded);
}

TEST_F(HttpModuleTest, ABodyNeverHoldsMoreThanTheCap)
{
    FHttpModule::Get().SetMaxContentBytes(CapForTest);
    // At the cap, announced or in pieces: whole, in a buffer no larger than the cap.
    for (const char* Path : {"/at-cap", "/pieces"})
    {
        SCOPED_TRACE(Path);
        FSeen Seen;
        Start(Url(Path), Seen);
        ASSERT_TRUE(StepUntil([&] { return Seen.bCompleted; }));
        ASSERT_NE(Seen.Response, nullptr);
        EXPECT_TRUE(Seen.bSucceeded);
        EXPECT_EQ(Seen.Response->GetContent().Num(), static_cast<int32>(CapForTest));
        EXPECT_LE(Seen.Response->GetContent().capacity(), CapForTest);
    }
    // Past it: a reply that announces one byte more is given up at its head, before any body.
    FSeen Seen;
    Start(Url("/over-cap"), Seen);
    ASSERT_TRUE(StepUntil([&] { return Seen.bCompleted; }));
    EXPECT_EQ(Seen.Response, nullptr);
    EXPECT_FALSE(Seen.bSucceeded);
    EXPECT_TRUE(Seen.Progress.empty());
    // The same in pieces, one byte under the body.
    FHttpModule::Get().SetMaxContentBytes(CapForTest - 1);
    FSeen Pieces;
    Start(Url("/pieces"), Pieces);
    ASSERT_TRUE(StepUntil([&] { return Pieces.bCompleted; }));
    EXPECT_EQ(Pieces.Response, nullptr);
}

TEST_F(HttpModuleTest, ATransferUnderTheRateFloorIsGivenUp)
{
    FHttpModule::Get().SetRateFloor(1024, 1);
    // Over the floor it runs to its end.
    FSeen Steady;
    Start(Url("/steady"), Steady);
    ASSERT_TRUE(StepUntil([&] { return Steady.bCompleted; }));
    EXPECT_TRUE(Steady.bSucceeded);
    ASSERT_NE(Steady.Response, nullptr);
    EXPECT_EQ(Steady.Response->GetContent().Num(), 16 * 4096);
    // A byte every 50 ms, with 100,000 to come: given up after the window, not after the body.
    FSeen Drip;
    FHttpRequestPtr Request = Start(Url("/drip"), Drip);
    ASSERT_TRUE(StepUntil([&] { return Drip.bCompleted; }));
    EXPECT_FALSE(Drip.bSucceeded);
    EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Failed);
    ASSERT_NE(Drip.Response, nullptr); // its head came: what arrived stays readable
    EXPECT_LT(Drip.Response->GetContent().Num(), 1000);
}
