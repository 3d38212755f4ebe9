/*
 * Runs the update against a content service in this same process. RunUpdateDemo writes the served
 * files to a temporary folder, starts the service there and hands over to RunSteps, which drives
 * two components of a spawned actor by name, as content would. Their delegates land in functions
 * that write to GUpdater, and RunSteps reads that log after each step to decide whether to go on.
 * A download reports only while frames run, so each one is followed by StepUntilFinished. As there
 * is a single log, downloads have to run one after another.
 */
#include "DemoUpdate.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AppUpdateComponent.h"
#include "Misc/Paths.h"
#include "Misc/SecureHash.h"
#include "RestApi.h"
#include "TarnContent/ContentService.h"
#include "UObject/Content.h"

namespace
{
// What the content's updater saw through its delegates.
struct FUpdaterLog
{
    bool bVersionAnswered = false;
    // Stays 0 unless the error delegate fired, so a printed error 0 means that neither delegate
    // was called.
    int32 VersionError = 0;
    int32 ProgressReports = 0;
    int32 LastRecv = 0, LastTotal = 0;
    float LastPercent = 0.f;
    bool bFinished = false;
    // Starts at the success value, so it tells something only once bFinished is true.
    EHttpDownloadFinished FinishEvent = EHttpDownloadFinished::ENoError;
    int32 ErrorCode = 0;
    FString ContentPath;
};
FUpdaterLog GUpdater;

// The content's updater actor: functions its delegates bind to.
UClass* DefineDemoUpdater()
{
    // The function names and parameter names here are plain strings: RunSteps binds by the former
    // and C.Get reads by the latter, so a rename has to be made in both places.
    FContentClass Updater("BP_DemoUpdater", AActor::StaticClass());
    Updater
        .Function("OnVersionError", FRestApiErrorDelegate::StaticSignature(),
                  [](FContentCall& C) { GUpdater.VersionError = C.Get<int32>("ErrorCode"); })
        .Function("OnVersion", FRestApiVersionResponeDelegate::StaticSignature(),
                  [](FContentCall&) { GUpdater.bVersionAnswered = true; })
        .Function("OnDownloadProcess", FHttpDownloadProcessDelegate::StaticSignature(),
                  [](FContentCall& C) {
                      ++GUpdater.ProgressReports;
                      GUpdater.LastRecv = C.Get<int32>("RecvSize");
                      GUpdater.LastTotal = C.Get<int32>("TotalSize");
                      GUpdater.LastPercent = C.Get<float>("Percent");
                  })
        .Function("OnDownloadFinished", FHttpDownloadFinishedDelegate::StaticSignature(), [](FContentCall& C) {
            GUpdater.bFinished = true;
            GUpdater.FinishEvent = C.Get<EHttpDownloadFinished>("FinishEvent");
            GUpdater.ErrorCode = C.Get<int32>("ErrorCode");
            GUpdater.ContentPath = C.Get<FString>("ContentPath");
        });
    UClass* Class = Updater.Register();
    if (!Class) std::fprintf(stderr, "tarn: content updater: %s\n", Updater.Error().c_str());
    return Class;
}

// What the update host serves: one content file and the list naming it.
bool WriteServedContent(const std::filesystem::path& Dir, FString& OutFileName)
{
    OutFileName = "Paks/tarn-content-2.pak";
    std::string Bytes(192 * 1024, '\0');
    // A fixed pattern, the same on every run: index 0 gives 0, index 1 gives 7919 >> 5 = 247,
    // index 2 gives 494, which the cast cuts to 238.
    for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = static_cast<char>((I * 7919u) >> 5);
    const FString Md5 = FMD5::HashBytes(reinterpret_cast<const uint8*>(Bytes.data()), Bytes.size());
    std::error_code Ignored;
    std::filesystem::create_directories(Dir / "Paks", Ignored);
    std::ofstream(Dir / std::string(OutFileName), std::ios::binary) << Bytes;
    // The size and MD5 come from the bytes in memory, so the later check compares the download
    // with what was meant to be served. Each stream is a temporary that closes at the end of its
    // statement, so the data is flushed before the service starts.
    std::ofstream(Dir / "filelist.json") << R"({"version": 2, "appname": "Tarn", "filelist": [{"size": )"
                                         << Bytes.size() << R"(, "md5": ")" << Md5 << R"(", "filename": ")"
                                         << OutFileName << "\"}]}\n";
    return !Md5.empty() && std::filesystem::file_size(Dir / "filelist.json", Ignored) > 0;
}

// Frames run until the download in flight has finished (the worker reports through the
// game-thread queue), at most 20 seconds.
bool StepUntilFinished(FEngineLoop& Loop)
{
    // Cleared here, after the caller has started the download. That loses nothing, because the
    // reports wait in the queue until frames run.
    GUpdater.bFinished = false;
    GUpdater.ProgressReports = 0;
    for (int Frame = 0; Frame < 2000 && !GUpdater.bFinished; ++Frame)
    {
        // Waiting on the queue keeps the loop from spinning: 2000 frames of up to 10 ms each make
        // the 20 seconds. The tick gets a fixed step of 1/60 s, however long the wait was.
        FGameThreadTasks::Get().WaitForPosted(std::chrono::milliseconds(10));
        Loop.Tick(1.f / 60.f);
    }
    return GUpdater.bFinished;
}

FString FinishName(EHttpDownloadFinished E)
{
    return StaticEnum<EHttpDownloadFinished>()->GetNameStringByValue(static_cast<int64>(E));
}

void PrintDownload(const char* What)
{
    std::printf("update: %s: %s, status %d, %s\n", What, FinishName(GUpdater.FinishEvent).c_str(), GUpdater.ErrorCode,
                GUpdater.ContentPath.c_str());
    // Percent arrives as a fraction, so 0.5 is printed as 50%.
    std::printf("  %d progress reports, the last %d of %d bytes (%.0f%%)\n", GUpdater.ProgressReports,
                GUpdater.LastRecv, GUpdater.LastTotal, GUpdater.LastPercent * 100.f);
}

// Takes the steps in order and stops at the first that fails, since each needs the result of the
// one before: the version gives the URL, the URL the list, the list the file and its checksum.
// FileName is the name the list is expected to carry.
bool RunSteps(FEngineLoop& Loop, const FString& FileName)
{
    UClass* UpdaterClass = DefineDemoUpdater();
    if (!UpdaterClass) return false;
    AActor* Updater = Loop.GetWorld()->SpawnActor<AActor>(UpdaterClass, "Updater");
    auto* Api = Updater->CreateComponent<URestApi>("RestApi");
    auto* Update = Updater->CreateComponent<UAppUpdateComponent>("AppUpdate");
    Update->OnDownloadProcessCallback.AddUFunction(Updater, "OnDownloadProcess");
    Update->OnDownloadFinishedCallback.AddUFunction(Updater, "OnDownloadFinished");

    FRestApiErrorDelegate OnError;
    OnError.BindUFunction(Updater, "OnVersionError");
    FRestApiVersionResponeDelegate OnRespone;
    OnRespone.BindUFunction(Updater, "OnVersion");
    Blueprint::Call(Api, "GetVersion", OnError, OnRespone);
    FVersion Version;
    bool bNewest = false;
    Blueprint::GetProperty(Api, "Version", Version);
    Blueprint::CallR(Api, "IsNewestVersion", bNewest);
    // No frame runs between GetVersion and this test, so an answer counts only if its delegate
    // fired before the call returned.
    if (!GUpdater.bVersionAnswered)
    {
        std::printf("update: the version service did not answer (error %d)\n", GUpdater.VersionError);
        return false;
    }
    std::printf("update: version service answered cdn %d (newest build: %s), url %s\n", Version.CDN,
                bNewest ? "yes" : "no", Version.URL.c_str());

    // The URL and the file name are joined without a separator, so the URL has to bring its own
    // trailing slash.
    Blueprint::Call(Update, "ExecuteDownloadList", FString(Version.URL + "filelist.json"),
                    FString("Saved/Update/filelist.json"));
    if (!StepUntilFinished(Loop)) return false;
    PrintDownload("file list");
    FUpdateFileList List;
    Blueprint::GetProperty(Update, "UpdateFileList", List);
    std::printf("  list: version %d of %s, %d file(s)\n", List.Version, List.AppName.c_str(), List.File.Num());
    // The order matters: the count is tested before File[0] is read, so an empty list ends here
    // instead of being indexed.
    if (GUpdater.FinishEvent != EHttpDownloadFinished::ENoError || List.File.Num() != 1 ||
        List.File[0].FileName != FileName)
        return false;

    // Refers into the local List, which nothing changes during the second download.
    const FUpdateFile& Listed = List.File[0];
    // For the served file this gives "Content/Paks/tarn-content-2.pak"; the download and the check
    // must use the same path.
    const FString Destination(FString("Content/") + Listed.FileName);
    Blueprint::Call(Update, "ExecuteDownload", FString(Version.URL + Listed.FileName), Destination);
    if (!StepUntilFinished(Loop)) return false;
    PrintDownload("listed file");
    bool bChecked = false;
    // This check decides the result of the whole run; the second download's finish event is only
    // printed.
    Blueprint::CallR(Update, "FileCheck", bChecked, Listed.MD5, Listed.Size, Destination);
    std::printf("update: %s %s (size %d, md5 %s)\n", Destination.c_str(), bChecked ? "verified" : "failed its check",
                Listed.Size, Listed.MD5.c_str());
    Updater->Destroy();
    return bChecked;
}
} // namespace

bool RunUpdateDemo(FEngineLoop& Loop, const FTarnSettings& Settings)
{
    char Template[] = "/tmp/tarn-demo-XXXXXX";
    // mkdtemp fills in the X's in place, which is why Template is a writable array and not a
    // pointer to a literal.
    if (!mkdtemp(Template)) return false;
    const std::filesystem::path Temp(Template);
    FString FileName;
    bool bOk = WriteServedContent(Temp / "served", FileName);

    // The game's settings: where its installation lives and where the version service is.
    FPaths::SetRootDir(Settings.RootDirectory.empty() ? FString((Temp / "root").string()) : Settings.RootDirectory);
    URestApi::SetVersionServiceHost(Settings.VersionHost);
    std::printf("update: root directory %s, version service on %s\n", FPaths::RootDir().c_str(),
                Settings.VersionHost.c_str());

    TarnContent::ContentServiceConfig Config;
    Config.directory = (Temp / "served").string();
    // The same setting goes to the version client above, so the client asks where this service
    // listens.
    Config.bindAddress = Settings.VersionHost;
    Config.cdn = Settings.VersionCdn;
    Config.url = Settings.VersionUrl;
    TarnContent::ContentService Service(Config);
    std::string Error;
    if (bOk && !Service.start(&Error))
    {
        std::printf("update: content service: %s\n", Error.c_str());
        bOk = false;
    }
    if (bOk) std::printf("update: content service serves %s\n", Service.baseUrl().c_str());
    // After a failure bOk skips the remaining steps but does not return, so the service is still
    // stopped and the folder removed.
    bOk = bOk && RunSteps(Loop, FileName);
    Service.stop();
    std::error_code Ignored;
    // Comes after the stop, as the service serves from this folder. Without a configured root
    // directory the engine's root lies in here too and goes with it; a configured one is left
    // alone.
    std::filesystem::remove_all(Temp, Ignored);
    if (!bOk) std::printf("update: failed\n");
    return bOk;
}
