#include "AppUpdateComponent.h"

#include "Core/Log.h"
#include "HAL/PlatformFile.h"
#include "Misc/Paths.h"
#include "Misc/SecureHash.h"
#include "ResponseText.h"
#include "Serialization/JsonReader.h"
#include "Tarn.h"
#include "ZOLNumbers.h"

IMPLEMENT_CLASS(UAppUpdateComponent, TARN_PACKAGE)
void UAppUpdateComponent::StaticRegisterNatives(FClassBuilder& B)
{
    constexpr uint32 Callable = FUNC_BlueprintCallable | FUNC_Public;
    B.Flags(CLASS_DefaultToInstanced)
        .Property<&UAppUpdateComponent::OnDownloadStartCallback>("OnDownloadStartCallback", CPF_BlueprintAssignable)
        .Property<&UAppUpdateComponent::OnDownloadProcessCallback>("OnDownloadProcessCallback", CPF_BlueprintAssignable)
        .Property<&UAppUpdateComponent::OnDownloadFinishedCallback>("OnDownloadFinishedCallback",
                                                                    CPF_BlueprintAssignable)
        .Property<&UAppUpdateComponent::UpdateFileList>("UpdateFileList", CPF_EdEditable | CPF_BPReadWrite)
        .Property<&UAppUpdateComponent::SourceURL>("SourceURL", CPF_None)
        .Property<&UAppUpdateComponent::Destnation>("Destnation", CPF_None)
        .Property<&UAppUpdateComponent::Manifest>("Manifest", CPF_None);
    B.Function<&UAppUpdateComponent::ExecuteDownload>("ExecuteDownload", Callable, {"InSourceURL", "InDestnation"})
        .Function<&UAppUpdateComponent::ExecuteDownloadList>("ExecuteDownloadList", Callable,
                                                             {"InSourceURL", "InDestnation"})
        .Function<&UAppUpdateComponent::FileCheck>("FileCheck", Callable, {"InMD5", "InSize", "InDestnation"});
}

UAppUpdateComponent::UAppUpdateComponent() : Http(&FHttpModule::Get()) { PrimaryComponentTick.bCanEverTick = true; }

void UAppUpdateComponent::ExecuteDownload(const FString& InSourceURL, const FString& InDestnation)
{
    StartDownload(InSourceURL, InDestnation, false);
}

void UAppUpdateComponent::ExecuteDownloadList(const FString& InSourceURL, const FString& InDestnation)
{
    StartDownload(InSourceURL, InDestnation, true);
}

void UAppUpdateComponent::StartDownload(const FString& InSourceURL, const FString& InDestnation, bool bManifest)
{
    // The members show the latest download; the request carries its own copies.
    SourceURL = InSourceURL;
    Destnation = InDestnation;
    Manifest = bManifest;
    FHttpRequestPtr Request = Http->CreateRequest();
    Request->SetVerb("GET");
    Request->SetURL(SourceURL);
    Request->OnRequestProgress().Bind(this, &UAppUpdateComponent::OnDownloadProgress);
    Request->OnProcessRequestComplete().Bind(
        this, [this, InDestnation, bManifest](FHttpRequestPtr Rq, FHttpResponsePtr Rs, bool bOk) {
            OnDownloadComplete(Rq, Rs, bOk, InDestnation, bManifest);
        });
    // A request that cannot start still completes, without a response.
    Request->ProcessRequest();
}

void UAppUpdateComponent::OnDownloadProgress(FHttpRequestPtr Request, int64, int64 BytesReceived)
{
    // Without a response there is no total to compare with, so this progress report is dropped.
    FHttpResponsePtr Response = Request ? Request->GetResponse() : nullptr;
    if (!Response) return;
    const int32 RecvSize = ClampToInt32(BytesReceived);
    // Both counts are narrowed to the callback's int32 before the division. For example, 512 bytes
    // of an announced 2048 give 0.25.
    const int32 TotalSize = ClampToInt32(Response->GetContentLength());
    // A reply that announces no length has no fraction to show.
    const float Percent = TotalSize > 0 ? static_cast<float>(RecvSize) / static_cast<float>(TotalSize) : 0.f;
    OnDownloadProcessCallback.Broadcast(RecvSize, TotalSize, Percent);
}

void UAppUpdateComponent::OnDownloadComplete(FHttpRequestPtr, FHttpResponsePtr Response, bool bSucceeded,
                                             const FString& InDestnation, bool bManifest)
{
    const FString ContentPath = FPaths::RootDir() + InDestnation;
    const int32 Status = Response ? Response->GetResponseCode() : 0;
    EHttpDownloadFinished Result;
    // A body that did not arrive whole (the transfer broke off, or it is shorter than it
    // announced) is no file to write.
    if (!Response || Status < 200 || Status > 206 || !bSucceeded ||
        static_cast<int64>(Response->GetContent().Num()) < Response->GetContentLength())
        Result = EHttpDownloadFinished::EInvalidResponse;
    else if (!IsSafeDestination(InDestnation)) Result = EHttpDownloadFinished::EFileOpenFailed;
    else Result = WriteInPlace(Response->GetContent(), ContentPath);
    if (Result == EHttpDownloadFinished::ENoError && bManifest)
        JsonToUpdateFileList(ResponseBodyText(Response->GetContent()));
    OnDownloadFinishedCallback.Broadcast(Result, Status, ContentPath);
}

// The bytes go to a new file beside the destination, which is renamed over it only once they
// are all written: a failed download never destroys the file that was there.
EHttpDownloadFinished UAppUpdateComponent::WriteInPlace(const TArray<uint8>& Content, const FString& ContentPath)
{
    IPlatformFile& Files = FPlatformFileManager::Get().GetPlatformFile();
    const FString Directory = FPaths::GetPath(ContentPath);
    Files.CreateDirectoryTree(Directory); // a failure shows when the file is opened
    // The part file lies in the destination's own directory so that the move stays on one volume.
    // Across volumes a move becomes a copy, which could break off halfway.
    const FString TempPath = FPaths::CreateTempFilename(Directory, ".download-", ".part");
    // An empty name means no temporary file could be named; it becomes a null handle, so one test
    // covers both failures.
    TUniquePtr<IFileHandle> File = TempPath.empty() ? nullptr : Files.OpenWrite(TempPath);
    if (!File) return EHttpDownloadFinished::EFileOpenFailed;
    // The flush comes before the rename, so that the new name does not point at bytes still
    // waiting in a cache. A failed write skips the flush.
    const bool bWritten = File->Write(Content.data(), Content.Num()) && File->Flush(true);
    // The handle is closed before the file is deleted or moved, since some platforms refuse both
    // for an open file.
    File.reset();
    if (!bWritten)
    {
        Files.DeleteFile(TempPath);
        return EHttpDownloadFinished::EInsufficientDiskSpace;
    }
    // The target comes first and the source second. If the move fails, the part file is removed so
    // that no leftovers gather beside the destination.
    if (!Files.MoveFile(ContentPath, TempPath))
    {
        Files.DeleteFile(TempPath);
        return EHttpDownloadFinished::EFileOpenFailed;
    }
    return EHttpDownloadFinished::ENoError;
}

void UAppUpdateComponent::JsonToUpdateFileList(const FString& Text) { ReadUpdateFileList(Text, UpdateFileList); }

bool UAppUpdateComponent::ReadUpdateFileList(const FString& Text, FUpdateFileList& List)
{
    // Tested before parsing, because it is the parse that multiplies the memory used. A text of
    // exactly 4194304 bytes still passes.
    if (Text.size() > static_cast<size_t>(MaxUpdateListBytes))
    {
        FLog::Warning("AppUpdateComponent", FString::Printf("a file list of %zu bytes is not read (at most %d)",
                                                            Text.size(), MaxUpdateListBytes));
        return false;
    }
    TSharedPtr<FJsonObject> Json = FJsonObject::Parse(Text);
    if (!Json) return false;
    // Up to the count check below nothing has been written to List, which is what lets a false
    // return leave it as it was.
    const TArray<TSharedPtr<FJsonValue>> Files = Json->GetArrayField("filelist");
    if (Files.Num() > MaxUpdateListFiles)
    {
        FLog::Warning("AppUpdateComponent", FString::Printf("a file list of %d entries is not read (at most %d)",
                                                            Files.Num(), MaxUpdateListFiles));
        return false;
    }
    // No failure is possible past this point, so the list is not left half replaced by an early
    // return.
    List.Version = TruncToInt32Saturating(Json->GetNumberField("version"));
    List.AppName = Json->GetStringField("appname");
    // Existing entries are reused by position, not by file name: going from five entries to three
    // keeps the first three objects and overwrites their size, MD5 and name.
    List.File.SetNum(Files.Num());
    for (int32 I = 0; I < Files.Num(); ++I)
    {
        // An element that is no object reads as an entry of zero and empty fields; the parts
        // the content keeps in an entry are not touched.
        FUpdateFile& Entry = List.File[I];
        TSharedPtr<FJsonObject> Element = Files[I]->AsObject();
        Entry.Size = Element ? TruncToInt32Saturating(Element->GetNumberField("size")) : 0;
        Entry.MD5 = Element ? Element->GetStringField("md5") : FString();
        Entry.FileName = Element ? Element->GetStringField("filename") : FString();
    }
    return true;
}

bool UAppUpdateComponent::IsSafeDestination(const FString& Destination)
{
    // The empty test must stay first, since front() and back() are undefined on an empty string.
    if (Destination.empty() || Destination.front() == '/' || Destination.back() == '/') return false;
    // The explicit length 3 keeps the NUL in the searched set; without it the view would end
    // before that character.
    if (Destination.find_first_of(std::string_view("\\:\0", 3)) != FString::npos) return false;
    size_t Start = 0;
    while (Start <= Destination.size())
    {
        // The last component has no slash after it, so the search result is cut to the text's
        // size. For "a/../b" the pieces are "a" and then "..", which is refused; "a..b" is one
        // piece and passes, because whole components are compared.
        const size_t End = std::min(Destination.find('/', Start), Destination.size());
        if (std::string_view(Destination).substr(Start, End - Start) == "..") return false;
        Start = End + 1;
    }
    return true;
}

bool UAppUpdateComponent::FileCheck(const FString& InMD5, int32 InSize, const FString& InDestnation)
{
    if (!IsSafeDestination(InDestnation)) return false;
    TUniquePtr<IFileHandle> File =
        FPlatformFileManager::Get().GetPlatformFile().OpenRead(FPaths::RootDir() + InDestnation);
    if (!File) return false;
    const int64 Size = File->Size();
    if (Size <= 0 || Size != static_cast<int64>(InSize) || InMD5.empty()) return false;
    // Hashed in pieces: the same digest as of the whole file, without holding it all.
    FMD5 Md5;
    TArray<uint8> Chunk(64 * 1024);
    for (int64 Left = Size; Left > 0;)
    {
        const int64 N = std::min<int64>(Left, Chunk.Num());
        if (!File->Read(Chunk.data(), N)) return false;
        Md5.Update(Chunk.data(), static_cast<uint64>(N));
        Left -= N;
    }
    uint8 Digest[16];
    return Md5.Final(Digest) && InMD5.Equals(FMD5::ToHex(Digest), true);
}
