// The engine's HTTP module. Requests run on a worker thread of the module (libcurl); their
// progress and completion reach the game thread through the game-thread task queue, in the
// order they happened, and only while the object each handler belongs to lives.
#pragma once

#include "UObject/WeakObjectDelegate.h"

class FHttpRequest;
class FHttpResponse;
struct FHttpTransfer;
using FHttpRequestPtr = TSharedPtr<FHttpRequest>;
using FHttpResponsePtr = TSharedPtr<FHttpResponse>;

// The request, bytes sent and bytes received so far.
using FHttpRequestProgressDelegate = TWeakObjectDelegate<FHttpRequestPtr, int64, int64>;
// The request, its response (none when no reply arrived: refused, cancelled, cut off for its
// size) and whether the transfer ended normally (false for a reply that broke off, which keeps
// the response with what arrived).
using FHttpRequestCompleteDelegate = TWeakObjectDelegate<FHttpRequestPtr, FHttpResponsePtr, bool>;

enum class EHttpRequestStatus : uint8
{
    NotStarted,
    Processing,
    Failed,
    Succeeded,
};

class FHttpResponse
{
public:
    int32 GetResponseCode() const { return ResponseCode; }
    // The first field of that name, ignoring case; empty when there is none.
    FString GetHeader(const FString& Name) const;
    // "Name: value" lines of the final reply, in order.
    const TArray<FString>& GetAllHeaders() const { return Headers; }
    // What the reply announced as its length; 0 when it announced none (a chunked reply, whose
    // coding decides where it ends, or a 204 or 304, which have no body).
    int64 GetContentLength() const { return ContentLength; }
    // The bytes that arrived; filled when the request completes.
    const TArray<uint8>& GetContent() const { return Content; }
    FString GetContentAsString() const;

private:
    friend class FHttpRequest;
    int32 ResponseCode = 0;
    TArray<FString> Headers;
    int64 ContentLength = 0;
    TArray<uint8> Content;
};

class FHttpRequest : public std::enable_shared_from_this<FHttpRequest>
{
public:
    // Use FHttpModule::CreateRequest.
    FHttpRequest();
    ~FHttpRequest();
    FHttpRequest(const FHttpRequest&) = delete;
    FHttpRequest& operator=(const FHttpRequest&) = delete;

    // Only "GET" is carried out.
    void SetVerb(const FString& InVerb) { Verb = InVerb; }
    const FString& GetVerb() const { return Verb; }
    void SetURL(const FString& InURL) { URL = InURL; }
    const FString& GetURL() const { return URL; }
    void SetHeader(const FString& Name, const FString& Value);

    FHttpRequestProgressDelegate& OnRequestProgress() { return ProgressDelegate; }
    FHttpRequestCompleteDelegate& OnProcessRequestComplete() { return CompleteDelegate; }

    // Starts the request on the module's worker; the module keeps it alive until its completion
    // has been delivered. False when it was started before (nothing happens) or cannot be made
    // (another verb, a URL that is not http or https, a header field with a line break): its
    // completion then comes without a response.
    bool ProcessRequest();
    // Stops a request in flight: no progress is delivered after this, and the completion comes
    // once, without a response. Nothing happens to a request that is not in flight.
    void CancelRequest();

    EHttpRequestStatus GetStatus() const { return Status; }
    // None until the head of the final reply has arrived, as far as the game thread has heard.
    FHttpResponsePtr GetResponse() const { return Response; }

private:
    friend class FHttpModule;
    friend struct FHttpWorker;
    // Game thread: what the worker reported.
    void DeliverProgress();
    void DeliverCompletion(bool bTransferOk);
    void TakeHead();

    FString Verb = "GET";
    FString URL;
    TArray<std::pair<FString, FString>> Headers;
    FHttpRequestProgressDelegate ProgressDelegate;
    FHttpRequestCompleteDelegate CompleteDelegate;
    EHttpRequestStatus Status = EHttpRequestStatus::NotStarted;
    FHttpResponsePtr Response;
    int64 ReportedBytes = 0;
    bool bCancelled = false;
    bool bCompleted = false;
    TSharedPtr<FHttpTransfer> Transfer;
};

class FHttpModule
{
public:
    static FHttpModule& Get();
    ~FHttpModule();

    FHttpRequestPtr CreateRequest();

    // A reply body larger than this is cut off and its request completes without a response,
    // so a server cannot make the game hold unbounded memory: a reply that announces more is
    // given up at its head, and a body never holds more than the cap and one read. 1 GiB unless
    // set.
    void SetMaxContentBytes(int64 Bytes);
    int64 GetMaxContentBytes() const;
    // A transfer whose average rate stays under BytesPerSecond for WindowSeconds is given up as
    // timed out (its completion is not a success; a response whose head came keeps what
    // arrived). 1 KiB/s over 30 s unless set; each request takes the values it starts with.
    void SetRateFloor(int64 BytesPerSecond, int32 WindowSeconds);

private:
    friend class FHttpRequest;
    FHttpModule();
    TUniquePtr<struct FHttpWorker> Worker;
};
