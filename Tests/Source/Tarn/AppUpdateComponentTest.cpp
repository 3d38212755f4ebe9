// The update downloader against the local content service and a scripted server: what each
// reply writes and reports, destinations from a hostile list, downloads in flight side by
// side, the list reader and the file check.
#include "TarnTestSupport.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/resource.h>

#include "AppUpdateComponent.h"
#include "Misc/Paths.h"
#include "Misc/SecureHash.h"
#include "ScriptedHttpServer.h"
#include "TarnContent/ContentService.h"
#include "UObject/Content.h"

namespace
{
namespace fs = std::filesystem;

// One delegate call as the test saw it. The bound functions append an entry per call to one shared
// log, so its order is the order of the calls, and tests step frames until enough finished entries
// are in it before they assert. Recv, Total and Percent are filled by progress calls, Event, Code
// and Path by finished ones; the other group keeps its defaults.
struct FReport
{
    bool bFinished = false; // else a progress report
    int32 Recv = 0, Total = 0;
    float Percent = 0.f;
    EHttpDownloadFinished Event = EHttpDownloadFinished::ENoError;
    int32 Code = 0;
    FString Path;
};
// Global because the functions registered with the content class outlive a single test and capture
// nothing. SetUp empties it, so each test counts from zero.
TArray<FReport> GReports;

// Counts completions only, since the number of progress reports depends on how a body arrives. The
// count is cumulative since the log was last emptied, so a test with several downloads waits for a
// running total.
int32 NumFinished()
{
    return static_cast<int32>(
        std::count_if(GReports.begin(), GReports.end(), [](const FReport& R) { return R.bFinished; }));
}

// The content's actor whose functions the component's delegates call.
UClass* DownloaderClass()
{
    // The static local registers the class once per process, however many tests run SetUp; later
    // calls return the same pointer.
    static UClass* Class = [] {
        FContentClass Def("BP_TestDownloader", AActor::StaticClass());
        // Arguments are fetched by name, so the names in the handlers have to match those in the
        // delegate's signature.
        Def.Function("OnProcess", FHttpDownloadProcessDelegate::StaticSignature(),
                     [](FContentCall& C) {
                         FReport R;
                         R.Recv = C.Get<int32>("RecvSize");
                         R.Total = C.Get<int32>("TotalSize");
                         R.Percent = C.Get<float>("Percent");
                         GReports.Add(R);
                     })
            .Function("OnFinished", FHttpDownloadFinishedDelegate::StaticSignature(), [](FContentCall& C) {
                FReport R;
                R.bFinished = true;
                R.Event = C.Get<EHttpDownloadFinished>("FinishEvent");
                R.Code = C.Get<int32>("ErrorCode");
                R.Path = C.Get<FString>("ContentPath");
                GReports.Add(R);
            });
        UClass* C = Def.Register();
        // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and this
        // lambda has to return the class.
        EXPECT_NE(C, nullptr) << Def.Error();
        return C;
    }();
    return Class;
}

TarnContent::ContentServiceConfig ServedFrom(const FString& Directory)
{
    TarnContent::ContentServiceConfig Config;
    Config.directory = Directory;
    // Port 0 leaves the choice of a free port to the system, so tests take the address from
    // baseUrl() and never assume a number.
    Config.port = 0;
    return Config;
}

// The length is passed along with the data, so zero bytes inside the body are hashed too; BigBody
// has one at every multiple of 251.
std::string Md5Of(const std::string& Bytes)
{
    return FMD5::HashBytes(reinterpret_cast<const uint8*>(Bytes.data()), Bytes.size());
}

// Gives each test a running game, a temporary root where downloads land, a second directory that
// the content service serves, and a scripted server for replies a real service would not give.
// Requests go through Blueprint::Call by function name, as content would make them, and the
// results come back through the two bound delegates.
class AppUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitReflection();
        ASSERT_TRUE(Game.Start(TarnTestConfig()));
        GReports.Empty();
        // Destinations are relative to this process-wide root. It points into the temporary
        // directory for the test, and TearDown resets it so that no later test inherits the path.
        FPaths::SetRootDir(Root.Path);
        BigBody.resize(200 * 1024);
        // The period of 251 does not divide a power of two, so a block written twice or at the
        // wrong place shows in the comparison: byte 65536 is 25, not 0 as at the start.
        for (size_t I = 0; I < BigBody.size(); ++I) BigBody[I] = static_cast<char>(I % 251);
        WriteServed("data.bin", BigBody);
        ASSERT_TRUE(Service.start());
        ASSERT_TRUE(Scripted.IsListening());
        AActor* Owner = Game.Loop.GetWorld()->SpawnActor<AActor>(DownloaderClass());
        Update = Owner->CreateComponent<UAppUpdateComponent>("AppUpdate");
        // Binding is by name: both strings must match the functions defined in DownloaderClass, or
        // no report would reach the log.
        Update->OnDownloadProcessCallback.AddUFunction(Owner, "OnProcess");
        Update->OnDownloadFinishedCallback.AddUFunction(Owner, "OnFinished");
    }
    void TearDown() override { FPaths::SetRootDir(""); }

    void WriteServed(const std::string& Name, const std::string& Bytes)
    {
        fs::create_directories((fs::path(std::string(Served.Path)) / Name).parent_path());
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a request can ask for it.
        std::ofstream(std::string(Served.Path) + "/" + Name, std::ios::binary) << Bytes;
    }
    void WriteRooted(const std::string& Name, const std::string& Bytes)
    {
        fs::create_directories((fs::path(std::string(Root.Path)) / Name).parent_path());
        std::ofstream(std::string(Root.Path) + "/" + Name, std::ios::binary) << Bytes;
    }
    // A file that cannot be opened reads as an empty string, so the absence of a file is asserted
    // with fs::exists instead.
    static std::string Read(const FString& Path)
    {
        std::ifstream In(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    FString Rooted(const FString& Destination) const { return FPaths::RootDir() + Destination; }

    // Frames until Count downloads have finished, each frame after the worker has posted.
    bool StepUntilFinished(int32 Count = 1)
    {
        // Bounded so that a lost completion fails the test instead of hanging it: at most 500
        // frames, each waiting up to 20 ms, about ten seconds of waiting.
        for (int Frame = 0; Frame < 500 && NumFinished() < Count; ++Frame)
        {
            FGameThreadTasks::Get().WaitForPosted(std::chrono::milliseconds(20));
            Game.Step();
        }
        // Equality also catches a surplus: a download that finishes twice by the time the loop
        // ends makes this false.
        return NumFinished() == Count;
    }
    // Takes the last entry of the whole log, so it is meaningful only after a successful wait,
    // when the finished report is the newest one.
    const FReport& Finished() const { return GReports.Last(); }

    // Order matters. The directories are constructed first because the game and the service take
    // their paths, and they are destroyed last, after everything that uses them.
    FTempDirectory Saves, Root, Served;
    FTestGame Game{Saves.Path};
    TarnContent::ContentService Service{ServedFrom(Served.Path)};
    FScriptedHttpServer Scripted{"127.0.0.1", 0};
    UAppUpdateComponent* Update = nullptr;
    std::string BigBody;
};
} // namespace

TEST_F(AppUpdateTest, EachReplyWritesExactlyWhatArrivedOrNothing)
{
    Scripted.Reply("/empty", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    Scripted.Reply("/part", FScriptedHttpServer::Http(206, "part", "Content-Range: bytes 0-3/10\r\n"));
    Scripted.Reply("/missing", FScriptedHttpServer::Http(404, "no such file"));
    // The explicit length 3 keeps the zero byte and the f behind it; built from the bare literal,
    // the string would end after the d.
    Scripted.Reply("/chunked", FScriptedHttpServer::Chunked({"abc", std::string("d\0f", 3)}));
    // Announces 10 bytes but sends 5, so the connection ends before the body is complete.
    Scripted.Reply("/short", FScriptedHttpServer::Http(200, "12345", "", 10));
    // A length that the reply does not really announce: the coding or the status decides.
    std::string ChunkedWithLength = FScriptedHttpServer::Chunked({"abc", "def"});
    // The first line break ends the status line, so two characters further on is the start of the
    // headers. The result announces 100 bytes while its chunks carry 6.
    ChunkedWithLength.insert(ChunkedWithLength.find("\r\n") + 2, "Content-Length: 100\r\n");
    Scripted.Reply("/chunked-with-length", ChunkedWithLength);
    Scripted.Reply("/empty-with-length", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\nConnection: close\r\n\r\n");
    struct FCase
    {
        std::string Url;
        EHttpDownloadFinished Event;
        int32 Code;
        std::optional<std::string> Written; // none: nothing at the destination
    };
    // The code is the status that arrived, even when the download fails: the short body reports
    // 200 together with EInvalidResponse. A refused connection has no status and reports 0.
    const FCase Cases[] = {
        {Service.baseUrl() + "data.bin", EHttpDownloadFinished::ENoError, 200, BigBody},
        {Scripted.Url("/empty"), EHttpDownloadFinished::ENoError, 204, std::string()},
        {Scripted.Url("/part"), EHttpDownloadFinished::ENoError, 206, std::string("part")},
        {Scripted.Url("/chunked"), EHttpDownloadFinished::ENoError, 200, std::string("abcd\0f", 6)},
        {Scripted.Url("/chunked-with-length"), EHttpDownloadFinished::ENoError, 200, std::string("abcdef")},
        {Scripted.Url("/empty-with-length"), EHttpDownloadFinished::ENoError, 204, std::string()},
        {Scripted.Url("/missing"), EHttpDownloadFinished::EInvalidResponse, 404, std::nullopt},
        {Scripted.Url("/short"), EHttpDownloadFinished::EInvalidResponse, 200, std::nullopt},
        {"http://127.0.0.1:1/refused", EHttpDownloadFinished::EInvalidResponse, 0, std::nullopt},
    };
    int32 Index = 0;
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Url);
        // Each case gets a folder of its own that does not exist yet, so a success proves that
        // missing parents are created and a failure that none are. Index is raised here, so the
        // wait below asks for the total so far: 1 for Case0, 2 for Case1.
        const FString Destination = "Saved/Case" + std::to_string(Index++) + "/deep/file.bin";
        Blueprint::Call(Update, "ExecuteDownload", FString(Case.Url), Destination);
        ASSERT_TRUE(StepUntilFinished(Index));
        EXPECT_EQ(Finished().Event, Case.Event);
        EXPECT_EQ(Finished().Code, Case.Code);
        EXPECT_EQ(Finished().Path, Rooted(Destination));
        if (Case.Written) EXPECT_EQ(Read(Rooted(Destination)), *Case.Written);
        else EXPECT_FALSE(fs::exists(fs::path(std::string(Rooted(Destination))).parent_path()));
    }
    // Nothing but the downloads themselves is left behind.
    for (const auto& Entry : fs::recursive_directory_iterator(std::string(Root.Path)))
        EXPECT_TRUE(Entry.is_directory() || Entry.path().filename() == "file.bin") << Entry.path();
}

TEST_F(AppUpdateTest, AFailedDownloadNeverReplacesTheFileThatWasThere)
{
    Scripted.Reply("/short", FScriptedHttpServer::Http(200, "12345", "", 10));
    Scripted.Reply("/missing", FScriptedHttpServer::Http(404, ""));
    WriteRooted("Content/good.pak", "good");
    for (const char* Path : {"/short", "/missing"})
    {
        Blueprint::Call(Update, "ExecuteDownload", FString(Scripted.Url(Path)), FString("Content/good.pak"));
        // After both passes the total is 2, which is why the later waits in this test ask for 3
        // and 4.
        ASSERT_TRUE(StepUntilFinished(NumFinished() + 1));
        EXPECT_EQ(Finished().Event, EHttpDownloadFinished::EInvalidResponse);
        EXPECT_EQ(Read(Rooted("Content/good.pak")), "good");
    }
    // A disk that takes only part of the body: the write fails, the old file stays whole.
    {
        // RLIMIT_FSIZE caps the size of any file this process writes. With 1000 bytes allowed and
        // a body of 204800, the write fails partway, without needing a full disk.
        rlimit Old;
        ::getrlimit(RLIMIT_FSIZE, &Old);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write return an error that the component can report.
        const auto OldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Small = Old;
        // Only the soft limit is lowered; with the hard limit unchanged, the process may raise it
        // again without privileges.
        Small.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &Small);
        Blueprint::Call(Update, "ExecuteDownload", FString(Service.baseUrl() + "data.bin"),
                        FString("Content/good.pak"));
        // The result is kept and asserted only after the limit and the signal handler are
        // restored. An ASSERT here would leave the test early and impose both on every later test.
        const bool bFinished = StepUntilFinished(3);
        ::setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldSignal);
        ASSERT_TRUE(bFinished);
        EXPECT_EQ(Finished().Event, EHttpDownloadFinished::EInsufficientDiskSpace);
        EXPECT_EQ(Read(Rooted("Content/good.pak")), "good");
    }
    // A good download replaces it whole, never appends.
    Blueprint::Call(Update, "ExecuteDownload", FString(Service.baseUrl() + "data.bin"), FString("Content/good.pak"));
    ASSERT_TRUE(StepUntilFinished(4));
    EXPECT_EQ(Read(Rooted("Content/good.pak")), BigBody);
    // One entry in the folder means that neither the failed attempts nor the good one left a
    // temporary file beside good.pak.
    EXPECT_EQ(std::distance(fs::directory_iterator(std::string(Root.Path) + "/Content"), fs::directory_iterator()), 1);
}

// A list download that fails, or whose file cannot be put in place, keeps the list that was
// read before; a rename that fails leaves no temporary file behind.
TEST_F(AppUpdateTest, AFailedListDownloadKeepsTheListAndLeavesNoTemporaryFile)
{
    WriteServed("two.json", R"({"version": 4, "appname": "Tarn", "filelist": [
        {"size": 1, "md5": "a", "filename": "f1"}, {"size": 2, "md5": "b", "filename": "f2"}]})");
    WriteServed("one.json",
                R"({"version": 9, "appname": "Other", "filelist": [{"size": 1, "md5": "a", "filename": "g"}]})");
    Blueprint::Call(Update, "ExecuteDownloadList", FString(Service.baseUrl() + "two.json"), FString("Saved/list.json"));
    ASSERT_TRUE(StepUntilFinished());
    ASSERT_EQ(Update->UpdateFileList.File.Num(), 2);

    // The body is a readable list with another version and no files, so if it were parsed despite
    // the 404, the checks on version and count would show it.
    Scripted.Reply("/missing", FScriptedHttpServer::Http(404, R"({"version": 9, "filelist": []})"));
    // The JSON itself is complete; only the announced length of 100 bytes makes this reply a
    // failure.
    Scripted.Reply("/short", FScriptedHttpServer::Http(200, R"({"version": 9, "filelist": []})", "", 100));
    WriteRooted("Saved/taken/inside.txt", "inside"); // a folder where the list would go: no rename
    // The last case downloads correctly and fails only when the file is put in place, hence
    // EFileOpenFailed rather than EInvalidResponse.
    const std::pair<std::string, FString> Cases[] = {
        {Scripted.Url("/missing"), "Saved/list.json"},
        {Scripted.Url("/short"), "Saved/list.json"},
        {Service.baseUrl() + "one.json", "Saved/taken"},
    };
    const EHttpDownloadFinished Events[] = {EHttpDownloadFinished::EInvalidResponse,
                                            EHttpDownloadFinished::EInvalidResponse,
                                            EHttpDownloadFinished::EFileOpenFailed};
    // Starts at 1 for the good list already downloaded above, so the loop waits for totals of 2, 3
    // and 4.
    int32 Count = 1;
    for (int32 I = 0; I < 3; ++I)
    {
        SCOPED_TRACE(Cases[I].first);
        Blueprint::Call(Update, "ExecuteDownloadList", FString(Cases[I].first), Cases[I].second);
        ASSERT_TRUE(StepUntilFinished(++Count));
        EXPECT_EQ(Finished().Event, Events[I]);
        EXPECT_EQ(Update->UpdateFileList.Version, 4);
        EXPECT_EQ(Update->UpdateFileList.AppName, "Tarn");
        EXPECT_EQ(Update->UpdateFileList.File.Num(), 2);
    }
    EXPECT_EQ(Read(Rooted("Saved/taken/inside.txt")), "inside");
    std::set<std::string> Left;
    for (const auto& Entry : fs::recursive_directory_iterator(std::string(Root.Path)))
        if (!Entry.is_directory()) Left.insert(fs::relative(Entry.path(), std::string(Root.Path)).string());
    EXPECT_EQ(Left, (std::set<std::string>{"Saved/list.json", "Saved/taken/inside.txt"}));
}

TEST_F(AppUpdateTest, DestinationsOutsideTheRootAreRefused)
{
    const fs::path Outside = fs::path(std::string(Root.Path)).parent_path();
    // The process id keeps the name distinct from what other running tests may put in the shared
    // directories outside the root.
    const std::string Marker = "tarn-escape-" + std::to_string(::getpid());
    // Climbing, absolute, backslash and drive forms come first. The embedded zero would cut the
    // path to "Saved/a" in a C call, and the last three name a folder or nothing instead of a
    // file.
    const FString Hostile[] = {
        "../" + Marker,
        "Saved/../../" + Marker,
        "/tmp/" + Marker,
        "Saved\\..\\" + Marker,
        "C:" + Marker,
        FString("Saved/a") + '\0' + "b",
        "",
        "Saved/dir/",
        "..",
    };
    int32 Count = 0;
    for (const FString& Destination : Hostile)
    {
        SCOPED_TRACE(Destination);
        Blueprint::Call(Update, "ExecuteDownload", FString(Service.baseUrl() + "data.bin"), Destination);
        ASSERT_TRUE(StepUntilFinished(++Count));
        EXPECT_EQ(Finished().Event, EHttpDownloadFinished::EFileOpenFailed);
        // The status is still 200: the request was made and answered, and it is the destination
        // that fails it.
        EXPECT_EQ(Finished().Code, 200);
        // Starts as true, so the check passes only if FileCheck really writes false. Digest and
        // size are those of the served body, which leaves the destination as the reason.
        bool bChecked = true;
        Blueprint::CallR(Update, "FileCheck", bChecked, FString(Md5Of(BigBody)), static_cast<int32>(BigBody.size()),
                         Destination);
        EXPECT_FALSE(bChecked);
    }
    EXPECT_FALSE(fs::exists(Outside / Marker));
    EXPECT_FALSE(fs::exists(fs::path("/tmp") / Marker));
    // A refused destination creates nothing inside the root either, not even the "Saved" folder
    // some of them begin with.
    EXPECT_TRUE(fs::is_empty(std::string(Root.Path)));
}

TEST_F(AppUpdateTest, DownloadsInFlightEachWriteTheirOwnDestination)
{
    Scripted.Reply("/first", FScriptedHttpServer::Http(200, "FIRST"));
    Scripted.Reply("/second", FScriptedHttpServer::Http(200, "SECOND"));
    Scripted.Reply("/list", FScriptedHttpServer::Http(200, R"({"version": 7, "appname": "Tarn", "filelist": []})"));
    // No reply goes out until all three requests have been made, which guarantees that they
    // overlap; otherwise one could finish before the next began.
    Scripted.HoldUntilAllAsked({"/second", "/list", "/first"});
    Blueprint::Call(Update, "ExecuteDownload", FString(Scripted.Url("/first")), FString("one.bin"));
    Blueprint::Call(Update, "ExecuteDownloadList", FString(Scripted.Url("/list")), FString("list.json"));
    Blueprint::Call(Update, "ExecuteDownload", FString(Scripted.Url("/second")), FString("two.bin"));
    ASSERT_TRUE(StepUntilFinished(3));
    EXPECT_EQ(Read(Rooted("one.bin")), "FIRST");
    EXPECT_EQ(Read(Rooted("two.bin")), "SECOND");
    EXPECT_EQ(Update->UpdateFileList.Version, 7); // the list flag went with its own request
    // Completion order is not fixed, so the paths are collected and looked up. Three entries
    // containing three different names mean each was reported exactly once.
    TArray<FString> Paths;
    for (const FReport& R : GReports)
        if (R.bFinished) Paths.Add(R.Path);
    EXPECT_EQ(Paths.Num(), 3);
    for (const char* Name : {"one.bin", "two.bin", "list.json"}) EXPECT_TRUE(Paths.Contains(Rooted(Name))) << Name;
}

TEST_F(AppUpdateTest, ProgressComesBeforeTheOneFinishedEvent)
{
    Blueprint::Call(Update, "ExecuteDownload", FString(Service.baseUrl() + "data.bin"), FString("big.bin"));
    ASSERT_TRUE(StepUntilFinished());
    // Extra frames give a second finished event or a late progress report the chance to appear
    // before the log is examined.
    Game.Step(3);
    ASSERT_GE(GReports.Num(), 2);
    EXPECT_EQ(NumFinished(), 1);
    EXPECT_TRUE(GReports.Last().bFinished);
    int32 Last = 0;
    // Stops before the last entry, which is the finished report. Received sizes may repeat but not
    // fall, and each progress report carries the full total.
    for (int32 I = 0; I + 1 < GReports.Num(); ++I)
    {
        EXPECT_GE(GReports[I].Recv, Last);
        Last = GReports[I].Recv;
        EXPECT_EQ(GReports[I].Total, static_cast<int32>(BigBody.size()));
    }
    EXPECT_EQ(Last, static_cast<int32>(BigBody.size()));
    EXPECT_FLOAT_EQ(GReports[GReports.Num() - 2].Percent, 1.f);

    // A reply that announces no length, or one too large for 32 bits (under a cap that lets it
    // start), still reports sanely.
    FHttpModule::Get().SetMaxContentBytes(int64(8) << 30);
    Scripted.Reply("/chunked", FScriptedHttpServer::Chunked({"abc"}));
    // Five billion announced bytes exceed INT32_MAX, 2147483647, so the reported total is held at
    // that maximum. Only 4 bytes are sent.
    Scripted.Reply("/huge", FScriptedHttpServer::Http(200, "1234", "", 5000000000LL));
    for (const char* Path : {"/chunked", "/huge"})
    {
        // Emptied per request, so the wait counts from one again and entry 0 is this request's
        // first progress report.
        GReports.Empty();
        Blueprint::Call(Update, "ExecuteDownload", FString(Scripted.Url(Path)), FString("x.bin"));
        ASSERT_TRUE(StepUntilFinished());
        ASSERT_GE(GReports.Num(), 2) << Path;
        const FReport& Progress = GReports[0];
        EXPECT_EQ(Progress.Total, std::string(Path) == "/huge" ? INT32_MAX : 0) << Path;
        // With no known length the fraction must stay at zero; for the huge reply 4 bytes of
        // billions is around 1e-9, well below the bound.
        EXPECT_LT(Progress.Percent, 1e-6f) << Path;
    }
    // The module is shared by the process, so the 8 GiB cap would otherwise carry over into later
    // tests.
    FHttpModule::Get().SetMaxContentBytes(int64(1) << 30);
}

TEST_F(AppUpdateTest, ListsAreReadIntoTheListInPlace)
{
    WriteServed("five.json", R"({"version": 3.9, "appname": "Tarn", "filelist": [
        {"size": 1, "md5": "a", "filename": "f1"}, {"size": 2, "md5": "b", "filename": "f2"},
        {"size": 3, "md5": "c", "filename": "f3"}, {"size": 4, "md5": "d", "filename": "f4"},
        {"size": 5, "md5": "e", "filename": "f5"}]})");
    Blueprint::Call(Update, "ExecuteDownloadList", FString(Service.baseUrl() + "five.json"),
                    FString("Saved/list.json"));
    ASSERT_TRUE(StepUntilFinished());
    EXPECT_EQ(Finished().Event, EHttpDownloadFinished::ENoError);
    // A copy, so it has to be taken again after the next read before its fields are compared.
    FUpdateFileList List = Update->UpdateFileList;
    // Fractions are cut off, not rounded: 3.9 becomes 3.
    EXPECT_EQ(List.Version, 3);
    EXPECT_EQ(List.AppName, "Tarn");
    ASSERT_EQ(List.File.Num(), 5);
    EXPECT_EQ(List.File[4].FileName, "f5");

    // A list of three after one of five keeps three; the content's parts of a kept entry stay.
    Update->UpdateFileList.File[0].PathPart = "kept";
    // Covers numbers beyond 32 bits, which are clamped to the nearest limit, missing fields, and
    // an element that is no object.
    Update->JsonToUpdateFileList(
        R"({"version": -1e12, "filelist": [{"size": 1e12, "md5": "x"}, 7, {"filename": "z"}]})");
    List = Update->UpdateFileList;
    EXPECT_EQ(List.Version, INT32_MIN);
    // A field missing from the new text is cleared; it does not keep "Tarn" from the list before.
    EXPECT_EQ(List.AppName, "");
    ASSERT_EQ(List.File.Num(), 3);
    EXPECT_EQ(List.File[0].Size, INT32_MAX);
    EXPECT_EQ(List.File[0].MD5, "x");
    EXPECT_EQ(List.File[0].FileName, "");
    EXPECT_EQ(List.File[0].PathPart, "kept");
    // The bare 7 still takes up a place with default values, so the entry after it stays at index
    // 2.
    EXPECT_EQ(List.File[1].Size, 0);
    EXPECT_EQ(List.File[1].MD5, "");
    EXPECT_EQ(List.File[2].FileName, "z");

    // Text that is no JSON object leaves the list as it was, also when it arrives as a list.
    for (const char* Text : {"", "[1, 2]", "{\"version\": 9", "null"})
    {
        Update->JsonToUpdateFileList(Text);
        EXPECT_EQ(Update->UpdateFileList.File.Num(), 3) << Text;
    }
    Scripted.Reply("/empty", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    Blueprint::Call(Update, "ExecuteDownloadList", FString(Scripted.Url("/empty")), FString("Saved/empty.json"));
    ASSERT_TRUE(StepUntilFinished(2));
    EXPECT_EQ(Finished().Event, EHttpDownloadFinished::ENoError);
    EXPECT_EQ(Finished().Code, 204);
    // The empty file arrives as a successful download, yet the version of the earlier list is
    // still there.
    EXPECT_EQ(Update->UpdateFileList.Version, INT32_MIN);

    // A list past its bounds is not read either, however small its elements; one at them is.
    auto Zeros = [](int32 Count, size_t Padding = 0) {
        // Zeros(3) ends in [0,0,0]]} without the extra bracket, that is, three elements and the
        // closing brace. Padding follows as spaces, which JSON allows, so size and element count
        // can be varied independently.
        std::string Text = R"({"version": 5, "filelist": [)";
        for (int32 I = 0; I < Count; ++I) Text += I ? ",0" : "0";
        return FString(Text + "]}" + std::string(Padding, ' '));
    };
    // These two repeat the reader's own bounds and must change together with them.
    const int32 MaxFiles = 65536;
    const size_t MaxBytes = 4 * 1024 * 1024;
    const FString Padded = Zeros(1, MaxBytes - Zeros(1).size()); // exactly MaxBytes
    ASSERT_EQ(Padded.size(), MaxBytes);
    // Each text breaks one bound by one: 65537 elements in about 128 KiB, then a single element in
    // 4194305 bytes. Read by mistake, either would set the version to 5.
    for (const FString& Text : {Zeros(MaxFiles + 1), FString(Padded + " ")})
    {
        Update->JsonToUpdateFileList(Text);
        EXPECT_EQ(Update->UpdateFileList.Version, INT32_MIN);
        EXPECT_EQ(Update->UpdateFileList.File.Num(), 3);
    }
    Update->JsonToUpdateFileList(Padded);
    EXPECT_EQ(Update->UpdateFileList.Version, 5);
    EXPECT_EQ(Update->UpdateFileList.File.Num(), 1);
    Update->JsonToUpdateFileList(Zeros(MaxFiles));
    EXPECT_EQ(Update->UpdateFileList.Version, 5);
    EXPECT_EQ(Update->UpdateFileList.File.Num(), MaxFiles);
}

TEST_F(AppUpdateTest, FileCheckWantsTheListedSizeAndDigest)
{
    const std::string Bytes = "update bytes";
    const FString Md5 = Md5Of(Bytes);
    WriteRooted("Content/a.pak", Bytes);
    WriteRooted("Content/empty.pak", "");
    const int32 Size = static_cast<int32>(Bytes.size());
    struct FCase
    {
        FString Md5;
        int32 Size;
        FString Destination;
        bool bPasses;
    };
    // The digest is compared without regard to case, and the size must match exactly. An empty
    // file is refused even with its own digest and a size of 0, and a folder is no file to check.
    const FCase Cases[] = {
        {Md5, Size, "Content/a.pak", true},
        {Md5.ToUpper(), Size, "Content/a.pak", true},
        {Md5, Size + 1, "Content/a.pak", false},
        {"", Size, "Content/a.pak", false},
        {FString(32, '0'), Size, "Content/a.pak", false},
        {Md5Of(""), 0, "Content/empty.pak", false},
        {Md5, Size, "Content/missing.pak", false},
        {Md5, Size, "Content", false},
    };
    for (const FCase& Case : Cases)
    {
        // Starts as the opposite of the expected answer, so a call that leaves the result
        // untouched fails the comparison.
        bool bPasses = !Case.bPasses;
        ASSERT_EQ(Blueprint::CallR(Update, "FileCheck", bPasses, Case.Md5, Case.Size, Case.Destination),
                  EBlueprintAccess::Ok);
        EXPECT_EQ(bPasses, Case.bPasses) << Case.Md5 << " " << Case.Size << " " << Case.Destination;
    }
}
