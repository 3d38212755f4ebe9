// The version client against the local content service and a scripted server, each on the
// service's fixed port of a loopback address of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "Engine/Engine.h"
#include "RestApi.h"
#include "ScriptedHttpServer.h"
#include "TarnContent/ContentService.h"
#include "TarnTestSupport.h"
#include "UObject/Content.h"

namespace
{
std::string TestHost(int Index)
{
    return "127." + std::to_string(TARN_TEST_NET) + "." + std::to_string(10 + Index) + ".1";
}

// What the handlers saw. It is global because their lambdas capture nothing and belong to a class
// registered once, while SetUp resets the log for each test.
struct FVersionLog
{
    TArray<FString> Calls;
    int32 ErrorCode = 0;
    FVersion Seen;
    int32 AskAgain = 0;
    URestApi* Api = nullptr; // the one the handler that asks again uses
};
FVersionLog GLog;

// Calls GetVersion the way content does, by name. The tests read GLog straight after this returns,
// so they rely on a delegate having run by then. A failed ASSERT leaves only this helper, not the
// calling test.
void Ask(URestApi* Api, UObject* Asker, const char* OnRespone)
{
    FRestApiErrorDelegate OnError;
    OnError.BindUFunction(Asker, "OnVersionError");
    FRestApiVersionResponeDelegate Respone;
    Respone.BindUFunction(Asker, OnRespone);
    ASSERT_EQ(Blueprint::Call(Api, "GetVersion", OnError, Respone), EBlueprintAccess::Ok);
}

// The content's object that the two delegates call; one of its handlers asks again.
UClass* AskerClass()
{
    // The static makes registration happen once per process, however many tests ask for the class.
    // The function names here must match the strings bound in Ask.
    static UClass* Class = [] {
        FContentClass Def("BP_VersionAsker", UObject::StaticClass());
        Def.Function("OnVersionError", FRestApiErrorDelegate::StaticSignature(),
                     [](FContentCall& C) {
                         GLog.Calls.Add("error");
                         GLog.ErrorCode = C.Get<int32>("ErrorCode");
                     })
            .Function("OnVersion", FRestApiVersionResponeDelegate::StaticSignature(),
                      [](FContentCall& C) {
                          GLog.Calls.Add("respone");
                          GLog.Seen = C.Get<FVersion>("Version");
                      })
            .Function("OnVersionAskAgain", FRestApiVersionResponeDelegate::StaticSignature(), [](FContentCall& C) {
                GLog.Calls.Add("respone");
                // The post-increment stops the chain: the first answer sees 0 and asks again, the
                // second sees 1 and does not. Without it every answer would trigger another
                // request.
                if (GLog.AskAgain++ == 0) Ask(GLog.Api, C.GetSelf(), "OnVersionAskAgain");
            });
        UClass* C = Def.Register();
        EXPECT_NE(C, nullptr) << Def.Error();
        return C;
    }();
    return Class;
}

class RestApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitReflection();
        GLog = FVersionLog();
        Asker = NewObject<UObject>(nullptr, AskerClass());
        Api = NewObject<URestApi>();
        // Must follow the reset of GLog, which would otherwise wipe the pointer back to null.
        GLog.Api = Api;
    }
    void TearDown() override
    {
        // The host is a static setting that outlives the fixture, so it is put back for whichever
        // test runs next.
        URestApi::SetVersionServiceHost("127.0.0.1");
        FUObjectArray::Get().DestroyAll();
    }
    FVersion Version() const
    {
        FVersion V;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(Blueprint::GetProperty(Api, "Version", V), EBlueprintAccess::Ok);
        return V;
    }
    bool IsNewest() const
    {
        bool bNewest = false;
        Blueprint::CallR(Api, "IsNewestVersion", bNewest);
        return bNewest;
    }

    UObject* Asker = nullptr;
    URestApi* Api = nullptr;
};

TarnContent::ContentServiceConfig ServiceAt(const std::string& Host, const FTempDirectory& Dir)
{
    TarnContent::ContentServiceConfig Config;
    Config.directory = Dir.Path;
    Config.bindAddress = Host;
    Config.cdn = 1;
    Config.url = "http://cdn.example/";
    return Config;
}
} // namespace

TEST_F(RestApiTest, ReadsTheRecordOfEveryAnswerWhateverItsStatus)
{
    EXPECT_FALSE(IsNewest()); // before any answer
    FTempDirectory Served;
    TarnContent::ContentService Service(ServiceAt(TestHost(1), Served));
    ASSERT_TRUE(Service.start());
    URestApi::SetVersionServiceHost(TestHost(1));
    Ask(Api, Asker, "OnVersion");
    EXPECT_EQ(GLog.Calls, (TArray<FString>{"respone"}));
    EXPECT_EQ(Version().CDN, 1);
    EXPECT_EQ(Version().URL, "http://cdn.example/");
    EXPECT_EQ(GLog.Seen.URL, "http://cdn.example/");
    EXPECT_TRUE(IsNewest());

    FScriptedHttpServer Scripted(TestHost(2), TarnContent::kVersionServicePort);
    ASSERT_TRUE(Scripted.IsListening());
    URestApi::SetVersionServiceHost(TestHost(2));
    struct FCase
    {
        std::string Reply;
        int32 Cdn;
        const char* Url;
        bool bNewest;
    };
    const FCase Cases[] = {
        {FScriptedHttpServer::Http(200, R"({"cdn": 1.9, "url": "x"})"), 1, "x", true},
        {FScriptedHttpServer::Http(200, R"({"cdn": 2})"), 2, "", false},
        {FScriptedHttpServer::Http(200, R"({"url": "y"})"), 0, "y", false},
        {FScriptedHttpServer::Http(200, R"({"cdn": 1e300})"), INT32_MAX, "", false},
        {FScriptedHttpServer::Http(200, std::string(R"({"cdn": 1, "url": "z"})") + '\0' + "{junk"), 1, "z", true},
        // An error page is still an answer: the record stays as it was.
        {FScriptedHttpServer::Http(500, "<html><body>broken</body></html>", "Content-Type: text/html\r\n"), 1, "z",
         true},
        {FScriptedHttpServer::Http(200, ""), 1, "z", true},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Reply);
        GLog.Calls.Empty();
        Scripted.Reply("/v1/rwn", Case.Reply);
        Ask(Api, Asker, "OnVersion");
        EXPECT_EQ(GLog.Calls, (TArray<FString>{"respone"}));
        EXPECT_EQ(Version().CDN, Case.Cdn);
        EXPECT_EQ(Version().URL, Case.Url);
        EXPECT_EQ(GLog.Seen.CDN, Case.Cdn);
        EXPECT_EQ(IsNewest(), Case.bNewest);
    }
}

TEST_F(RestApiTest, NothingListeningCallsOnlyOnError)
{
    // No server is started on this address, so the connection itself fails. Api is new, hence the
    // record still holds its initial 0.
    URestApi::SetVersionServiceHost(TestHost(3));
    Ask(Api, Asker, "OnVersion");
    EXPECT_EQ(GLog.Calls, (TArray<FString>{"error"}));
    EXPECT_NE(GLog.ErrorCode, 0);
    EXPECT_EQ(Version().CDN, 0);
    EXPECT_FALSE(IsNewest());
}

TEST_F(RestApiTest, AHandlerThatAsksAgainIsServedToo)
{
    FTempDirectory Served;
    TarnContent::ContentService Service(ServiceAt(TestHost(4), Served));
    ASSERT_TRUE(Service.start());
    URestApi::SetVersionServiceHost(TestHost(4));
    Ask(Api, Asker, "OnVersionAskAgain");
    EXPECT_EQ(GLog.Calls, (TArray<FString>{"respone", "respone"}));
    // Two requests at the service show that the nested ask really went out, instead of being
    // answered from the first reply.
    EXPECT_EQ(Service.stats().versionRequests, 2u);
    EXPECT_TRUE(IsNewest());
}

TEST_F(RestApiTest, AReplyPastTheRecordCapIsRefusedUnread)
{
    FScriptedHttpServer Scripted(TestHost(5), TarnContent::kVersionServicePort);
    ASSERT_TRUE(Scripted.IsListening());
    URestApi::SetVersionServiceHost(TestHost(5));
    // A record padded with spaces to the cap is read; one byte more is not.
    auto Padded = [](size_t Bytes, const std::string& Url) {
        std::string Body = R"({"cdn": 1, "url": ")" + Url + "\"}";
        return Body + std::string(Bytes - Body.size(), ' ');
    };
    Scripted.Reply("/v1/rwn", FScriptedHttpServer::Http(200, Padded(URestApi::MaxVersionReplyBytes, "at")));
    Ask(Api, Asker, "OnVersion");
    EXPECT_EQ(GLog.Calls, (TArray<FString>{"respone"}));
    EXPECT_EQ(Version().URL, "at");

    GLog.Calls.Empty();
    Scripted.Reply("/v1/rwn", FScriptedHttpServer::Http(200, Padded(URestApi::MaxVersionReplyBytes + 1, "past")));
    Ask(Api, Asker, "OnVersion");
    EXPECT_EQ(GLog.Calls, (TArray<FString>{"error"}));
    EXPECT_EQ(GLog.ErrorCode, 23); // the transfer's write error
    EXPECT_EQ(Version().URL, "at");
}
