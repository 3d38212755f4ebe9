// The update downloader: downloads one file into a path under the engine's root directory,
// reports progress and the result, reads a downloaded file list, and checks a file on disk
// against its listed size and MD5. What to fetch, in which order, and what to do with a
// result is the content's.
#pragma once

#include "GameFramework/Actor.h"
#include "Http/HttpModule.h"
#include "ZOLDelegates.h"

class UAppUpdateComponent : public UActorComponent
{
    DECLARE_CLASS(UAppUpdateComponent, UActorComponent)
public:
    UAppUpdateComponent();

    FHttpDownloadStartDelegate OnDownloadStartCallback; // never broadcast by the component
    FHttpDownloadProcessDelegate OnDownloadProcessCallback;
    FHttpDownloadFinishedDelegate OnDownloadFinishedCallback;
    FUpdateFileList UpdateFileList;

    // Downloads InSourceURL into the root directory followed by InDestnation. Each download
    // keeps its own destination and list flag, so downloads in flight never mix.
    void ExecuteDownload(const FString& InSourceURL, const FString& InDestnation);
    // The same, then reads what was written as the file list.
    void ExecuteDownloadList(const FString& InSourceURL, const FString& InDestnation);
    // True when the file at InDestnation opens, is InSize bytes (more than 0), and its MD5 is
    // InMD5 (not empty; either case).
    bool FileCheck(const FString& InMD5, int32 InSize, const FString& InDestnation);

    // Reads Text as the file list; text that is no JSON object leaves the list as it was, and so
    // does a list past the bounds below.
    void JsonToUpdateFileList(const FString& Text);
    // The same into List: false, with List as it was, for text that is not read.
    static bool ReadUpdateFileList(const FString& Text, FUpdateFileList& List);
    // A list is read into many times its size (a two-byte element becomes a whole entry), and
    // its body may be as large as a download: past these it is not read. A real list of this
    // many bytes holds tens of thousands of files.
    static constexpr int32 MaxUpdateListBytes = 4 * 1024 * 1024;
    static constexpr int32 MaxUpdateListFiles = 65536;
    // Destinations come from the server's list: only a relative path below the root is taken
    // (not empty, no leading '/', no ".." component, no '\\', ':' or NUL, not ending in '/').
    static bool IsSafeDestination(const FString& Destination);

private:
    void StartDownload(const FString& InSourceURL, const FString& InDestnation, bool bManifest);
    void OnDownloadProgress(FHttpRequestPtr Request, int64 BytesSent, int64 BytesReceived);
    void OnDownloadComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bSucceeded,
                            const FString& InDestnation, bool bManifest);
    EHttpDownloadFinished WriteInPlace(const TArray<uint8>& Content, const FString& ContentPath);

    FString SourceURL;
    FString Destnation;
    bool Manifest = false;
    FHttpModule* Http = nullptr;
};
