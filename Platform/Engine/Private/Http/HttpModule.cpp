#include "Http/HttpModule.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Engine/Engine.h"

// A reply body as it arrives. A body of an announced length (up to one piece's size) goes into
// one buffer of that size; a larger one, or one that announces none, is kept in pieces that are
// joined once at the end, each freed as it is copied. So it never takes more than its size and
// one piece: no buffer grows by copying itself into one twice its size.
class FHttpBody
{
public:
    void Reserve(int64 Bytes) { Flat.reserve(std::min(static_cast<size_t>(Bytes), MaxPiece)); }
    int64 Num() const { return Size; }
    void Append(const uint8* Data, size_t N)
    {
        Size += static_cast<int64>(N);
        if (Pieces.empty() && Flat.size() + N <= Flat.capacity())
        {
            Flat.insert(Flat.end(), Data, Data + N);
            return;
        }
        if (Pieces.empty() && !Flat.empty()) Pieces.push_back(std::move(Flat));
        while (N > 0)
        {
            if (Pieces.empty() || Pieces.back().size() == Pieces.back().capacity())
            {
                // Pieces grow with the body up to a size the allocator maps on its own, so a
                // freed piece goes back to the system.
                const size_t Next = std::clamp<size_t>(static_cast<size_t>(Size) / 2, MinPiece, MaxPiece);
                Pieces.emplace_back();
                Pieces.back().reserve(Next);
            }
            TArray<uint8>& Last = Pieces.back();
            const size_t Take = std::min(N, Last.capacity() - Last.size());
            Last.insert(Last.end(), Data, Data + Take);
            Data += Take;
            N -= Take;
        }
    }
    TArray<uint8> Take()
    {
        if (Pieces.empty()) return std::exchange(Flat, TArray<uint8>());
        TArray<uint8> Whole;
        Whole.reserve(static_cast<size_t>(Size));
        for (TArray<uint8>& Piece : Pieces)
        {
            Whole.insert(Whole.end(), Piece.begin(), Piece.end());
            TArray<uint8>().swap(Piece);
        }
        Pieces.clear();
        Size = 0;
        return Whole;
    }

private:
    static constexpr size_t MinPiece = 16 * 1024;
    static constexpr size_t MaxPiece = 64 * 1024 * 1024;
    TArray<uint8> Flat;
    std::vector<TArray<uint8>> Pieces;
    int64 Size = 0;
};

// What the worker learns of one request. The worker writes it under the lock; the game thread
// takes it over in the tasks the worker posts, so a request's own members are only ever touched
// on the game thread.
struct FHttpTransfer
{
    std::mutex Mutex;
    int32 ResponseCode = 0;
    TArray<FString> Headers;
    // The body length the reply really announces: not for a reply whose transfer coding
    // decides its end (chunked), nor for a status that has no body.
    int64 AnnouncedLength = 0;
    bool bTransferCoded = false;
    bool bHeadDone = false;
    FHttpBody Body;
    // Counts over all replies of the transfer and is not reset by a new status line, so a long run
    // of interim replies also reaches the limit.
    size_t HeaderBytes = 0;
    bool bOverLimit = false;
    // A progress task is queued and has not read the count yet: at most one is queued at a time.
    bool bProgressQueued = false;
    std::atomic<bool> bCancelled{false};
};

namespace
{
constexpr size_t MaxHeaderBytes = 1024 * 1024;
constexpr long ConnectTimeoutMs = 30000;

bool HasHttpScheme(const FString& URL)
{
    auto Starts = [&](std::string_view Prefix) {
        return URL.size() >= Prefix.size() &&
               AsciiEqualsIgnoreCase(std::string_view(URL).substr(0, Prefix.size()), Prefix);
    };
    return Starts("http://") || Starts("https://");
}

// Carriage return or line feed would end the header line and let the text add further ones, and a
// NUL would cut the C string handed to curl. The explicit length of 3 is needed to make the NUL
// part of the searched set.
bool IsCleanHeaderText(const FString& Text)
{
    return Text.find_first_of(std::string_view("\r\n\0", 3)) == FString::npos;
}

// Reads leading digits and stops at the first other character, so "120 bytes" gives 120 and text
// without digits gives 0.
int64 ParseLength(std::string_view Value)
{
    while (!Value.empty() && (Value.front() == ' ' || Value.front() == '\t')) Value.remove_prefix(1);
    int64 N = 0;
    for (char C : Value)
    {
        if (C < '0' || C > '9') break;
        // Stops before the multiplication can overflow: up to this bound N * 10 + 9 still fits in
        // an int64. A longer number counts as 0, the same as no announced length.
        if (N > (INT64_MAX - 9) / 10) return 0;
        N = N * 10 + (C - '0');
    }
    return N;
}
} // namespace

// The module's worker: one thread and one curl multi handle for every request in flight.
struct FHttpWorker
{
    struct FJob
    {
        FHttpRequestPtr Request;
        TSharedPtr<FHttpTransfer> Transfer;
        std::string URL;
        curl_slist* HeaderList = nullptr;
        CURL* Easy = nullptr;
        int64 MaxBytes = 0;
        int64 FloorBytesPerSecond = 0;
        int32 FloorWindowSeconds = 0;
        char ErrorBuffer[CURL_ERROR_SIZE] = {0};
    };

    FHttpWorker()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        Multi = curl_multi_init();
    }
    ~FHttpWorker()
    {
        {
            std::lock_guard Lock(Mutex);
            bStop = true;
        }
        // The worker may be asleep in its poll; without the wake-up the join could wait for up to
        // a second. The handles are freed only after the join, when no other thread can be using
        // them.
        if (Multi) curl_multi_wakeup(Multi);
        if (Thread.joinable()) Thread.join();
        // Requests still in flight end with the process: nothing is delivered any more.
        for (auto& Job : Active) Release(*Job);
        for (auto& Job : Incoming) curl_slist_free_all(Job->HeaderList);
        if (Multi) curl_multi_cleanup(Multi);
    }

    void Start(std::unique_ptr<FJob> Job)
    {
        {
            std::lock_guard Lock(Mutex);
            Incoming.push_back(std::move(Job));
            // The thread starts with the first request, under the lock, so two simultaneous calls
            // cannot start two threads.
            if (!Thread.joinable()) Thread = std::thread([this] { Run(); });
        }
        Wake();
    }
    void Wake()
    {
        if (Multi) curl_multi_wakeup(Multi);
    }

    static size_t OnHeader(char* Data, size_t Size, size_t Count, void* User)
    {
        auto* Job = static_cast<FJob*>(User);
        FHttpTransfer& T = *Job->Transfer;
        const size_t N = Size * Count;
        std::lock_guard Lock(T.Mutex);
        T.HeaderBytes += N;
        if (T.HeaderBytes > MaxHeaderBytes)
        {
            T.bOverLimit = true;
            return 0;
        }
        std::string_view Line(Data, N);
        while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.remove_suffix(1);
        if (Line.substr(0, 5) == "HTTP/")
        {
            // A new status line starts a new reply (after an interim 1xx): keep only the last.
            T.Headers.Empty();
            T.AnnouncedLength = 0;
            T.bTransferCoded = false;
            const size_t Space = Line.find(' ');
            T.ResponseCode =
                Space == std::string_view::npos ? 0 : static_cast<int32>(ParseLength(Line.substr(Space + 1, 3)));
        }
        else if (Line.empty())
        {
            if (T.ResponseCode >= 200)
            {
                T.bHeadDone = true;
                // A transfer coding ends the body by itself, and these statuses carry none,
                // whatever a Content-Length says.
                if (T.bTransferCoded || T.ResponseCode == 204 || T.ResponseCode == 304) T.AnnouncedLength = 0;
                // A reply that says it is larger than the cap is given up before its body comes.
                if (T.AnnouncedLength > Job->MaxBytes)
                {
                    T.bOverLimit = true;
                    return 0;
                }
                T.Body.Reserve(T.AnnouncedLength);
            }
        }
        else
        {
            T.Headers.Add(FString(Line));
            const size_t Colon = Line.find(':');
            if (Colon != std::string_view::npos && AsciiEqualsIgnoreCase(Line.substr(0, Colon), "Content-Length"))
                T.AnnouncedLength = ParseLength(Line.substr(Colon + 1));
            if (Colon != std::string_view::npos && AsciiEqualsIgnoreCase(Line.substr(0, Colon), "Transfer-Encoding"))
                T.bTransferCoded = true;
        }
        return N;
    }

    static size_t OnBody(char* Data, size_t Size, size_t Count, void* User)
    {
        auto* Job = static_cast<FJob*>(User);
        FHttpTransfer& T = *Job->Transfer;
        const size_t N = Size * Count;
        {
            std::lock_guard Lock(T.Mutex);
            if (T.Body.Num() + static_cast<int64>(N) > Job->MaxBytes)
            {
                T.bOverLimit = true;
                return 0; // aborts the transfer
            }
            T.Body.Append(reinterpret_cast<const uint8*>(Data), N);
        }
        QueueProgress(*Job);
        return N;
    }

    // Folds bursts of data into one game thread task. While a task is waiting, further bytes only
    // grow the body, and that task reports the total it finds when it runs.
    static void QueueProgress(FJob& Job)
    {
        {
            std::lock_guard Lock(Job.Transfer->Mutex);
            if (Job.Transfer->bProgressQueued) return;
            Job.Transfer->bProgressQueued = true;
        }
        FGameThreadTasks::Get().Post([Request = Job.Request] { Request->DeliverProgress(); });
    }

    bool Add(FJob& Job)
    {
        Job.Easy = curl_easy_init();
        if (!Job.Easy) return false;
        CURL* H = Job.Easy;
        curl_easy_setopt(H, CURLOPT_URL, Job.URL.c_str());
        curl_easy_setopt(H, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(H, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(H, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(H, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(H, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
        // A transfer whose rate stays under the floor for the whole window ends as timed out.
        curl_easy_setopt(H, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(Job.FloorBytesPerSecond));
        curl_easy_setopt(H, CURLOPT_LOW_SPEED_TIME, static_cast<long>(Job.FloorWindowSeconds));
        curl_easy_setopt(H, CURLOPT_ERRORBUFFER, Job.ErrorBuffer);
        curl_easy_setopt(H, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(H, CURLOPT_HEADERDATA, &Job);
        curl_easy_setopt(H, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(H, CURLOPT_WRITEDATA, &Job);
        curl_easy_setopt(H, CURLOPT_PRIVATE, &Job);
        if (Job.HeaderList) curl_easy_setopt(H, CURLOPT_HTTPHEADER, Job.HeaderList);
        return curl_multi_add_handle(Multi, H) == CURLM_OK;
    }

    // The handle leaves the multi handle before it is destroyed, as curl requires, and the header
    // list is freed last because the handle refers to it. The pointers are cleared, so a second
    // call does nothing.
    void Release(FJob& Job)
    {
        if (Job.Easy)
        {
            curl_multi_remove_handle(Multi, Job.Easy);
            curl_easy_cleanup(Job.Easy);
            Job.Easy = nullptr;
        }
        curl_slist_free_all(Job.HeaderList);
        Job.HeaderList = nullptr;
    }

    // The last word on a request: what is left of its progress, then its completion.
    void Finish(std::unique_ptr<FJob> Job, bool bTransferOk)
    {
        Release(*Job);
        QueueProgress(*Job);
        FGameThreadTasks::Get().Post(
            [Request = Job->Request, bTransferOk] { Request->DeliverCompletion(bTransferOk); });
    }

    void Run()
    {
        while (true)
        {
            // The waiting jobs are swapped out under the lock and set up after it is released, so
            // Start on the game thread is not held up by curl.
            std::vector<std::unique_ptr<FJob>> New;
            {
                std::lock_guard Lock(Mutex);
                if (bStop) return;
                New.swap(Incoming);
            }
            for (auto& Job : New)
            {
                if (Add(*Job)) Active.push_back(std::move(Job));
                else Finish(std::move(Job), false);
            }
            for (size_t I = 0; I < Active.size();)
            {
                // Cancelled jobs are dropped before curl runs again. The index stays put after an
                // erase, because the next job has moved into that position.
                if (Active[I]->Transfer->bCancelled.load())
                {
                    std::unique_ptr<FJob> Job = std::move(Active[I]);
                    Active.erase(Active.begin() + static_cast<std::ptrdiff_t>(I));
                    Finish(std::move(Job), false);
                }
                else ++I;
            }
            int Running = 0;
            curl_multi_perform(Multi, &Running);
            int Left = 0;
            while (CURLMsg* Msg = curl_multi_info_read(Multi, &Left))
            {
                if (Msg->msg != CURLMSG_DONE) continue;
                for (size_t I = 0; I < Active.size(); ++I)
                {
                    if (Active[I]->Easy != Msg->easy_handle) continue;
                    // The result must be read before Finish: removing the handle from the multi
                    // handle invalidates the message.
                    const bool bOk = Msg->data.result == CURLE_OK;
                    std::unique_ptr<FJob> Job = std::move(Active[I]);
                    Active.erase(Active.begin() + static_cast<std::ptrdiff_t>(I));
                    Finish(std::move(Job), bOk);
                    break;
                }
            }
            // Sleeps until a socket is ready, a wake-up arrives or a second has passed. A wake-up
            // sent while the thread is not polling makes the next poll return at once, so a job
            // queued just before this line is not delayed.
            curl_multi_poll(Multi, nullptr, 0, 1000, nullptr);
        }
    }

    std::mutex Mutex;
    std::vector<std::unique_ptr<FJob>> Incoming;
    bool bStop = false;
    // Worker thread only.
    std::vector<std::unique_ptr<FJob>> Active;
    CURLM* Multi = nullptr;
    std::thread Thread;
    std::atomic<int64> MaxContentBytes{int64(1) << 30};
    std::atomic<int64> FloorBytesPerSecond{1024};
    std::atomic<int32> FloorWindowSeconds{30};
};

// ---------------------------------------------------------------------------------------------

FString FHttpResponse::GetHeader(const FString& Name) const
{
    // The first field with a matching name wins, whatever its letter case; a missing field and an
    // empty one both give an empty string.
    for (const FString& Line : Headers)
    {
        const size_t Colon = Line.find(':');
        if (Colon == FString::npos || !AsciiEqualsIgnoreCase(std::string_view(Line).substr(0, Colon), Name)) continue;
        std::string_view Value = std::string_view(Line).substr(Colon + 1);
        while (!Value.empty() && (Value.front() == ' ' || Value.front() == '\t')) Value.remove_prefix(1);
        return FString(Value);
    }
    return FString();
}

FString FHttpResponse::GetContentAsString() const
{
    return UTF8_TO_TCHAR_String(std::string_view(reinterpret_cast<const char*>(Content.data()), Content.size()));
}

FHttpRequest::FHttpRequest() : Transfer(MakeShared<FHttpTransfer>()) {}
FHttpRequest::~FHttpRequest() = default;

void FHttpRequest::SetHeader(const FString& Name, const FString& Value)
{
    // Names match without regard to case, so setting "accept" after "Accept" replaces the value
    // and keeps the first spelling.
    for (auto& Field : Headers)
        if (AsciiEqualsIgnoreCase(Field.first, Name))
        {
            Field.second = Value;
            return;
        }
    Headers.Add({Name, Value});
}

bool FHttpRequest::ProcessRequest()
{
    if (Status != EHttpRequestStatus::NotStarted) return false;
    Status = EHttpRequestStatus::Processing;
    bool bValid = Verb == "GET" && HasHttpScheme(URL) && IsCleanHeaderText(URL);
    auto Job = std::make_unique<FHttpWorker::FJob>();
    for (const auto& [Name, Value] : Headers)
    {
        bValid = bValid && !Name.empty() && Name.find(':') == FString::npos && IsCleanHeaderText(Name) &&
                 IsCleanHeaderText(Value);
        Job->HeaderList = curl_slist_append(Job->HeaderList, (Name + ": " + Value).c_str());
    }
    if (!bValid)
    {
        curl_slist_free_all(Job->HeaderList);
        FGameThreadTasks::Get().Post([Self = shared_from_this()] { Self->DeliverCompletion(false); });
        return false;
    }
    FHttpWorker& Worker = *FHttpModule::Get().Worker;
    Job->Request = shared_from_this();
    Job->Transfer = Transfer;
    Job->URL = URL;
    Job->MaxBytes = Worker.MaxContentBytes.load();
    Job->FloorBytesPerSecond = Worker.FloorBytesPerSecond.load();
    Job->FloorWindowSeconds = Worker.FloorWindowSeconds.load();
    Worker.Start(std::move(Job));
    return true;
}

void FHttpRequest::CancelRequest()
{
    if (Status != EHttpRequestStatus::Processing || bCompleted) return;
    // This flag silences progress and forces a failed completion on the game thread at once, even
    // if the transfer has just succeeded. The one in the transfer tells the worker to stop.
    bCancelled = true;
    Transfer->bCancelled = true;
    FHttpModule::Get().Worker->Wake();
}

// Creates the response once the final head is in, so progress handlers can already see status and
// headers. It takes the transfer's lock itself, so callers must not hold it.
void FHttpRequest::TakeHead()
{
    if (Response) return;
    std::lock_guard Lock(Transfer->Mutex);
    if (!Transfer->bHeadDone || Transfer->bOverLimit) return;
    Response = MakeShared<FHttpResponse>();
    Response->ResponseCode = Transfer->ResponseCode;
    Response->Headers = Transfer->Headers;
    Response->ContentLength = Transfer->AnnouncedLength;
}

void FHttpRequest::DeliverProgress()
{
    int64 Received;
    {
        std::lock_guard Lock(Transfer->Mutex);
        Transfer->bProgressQueued = false;
        Received = Transfer->Body.Num();
    }
    if (bCancelled || bCompleted) return;
    TakeHead();
    if (Received <= ReportedBytes) return;
    ReportedBytes = Received;
    ProgressDelegate.ExecuteIfBound(shared_from_this(), 0, Received);
}

void FHttpRequest::DeliverCompletion(bool bTransferOk)
{
    if (bCompleted) return;
    bCompleted = true;
    if (bCancelled) Response = nullptr;
    else
    {
        TakeHead();
        std::lock_guard Lock(Transfer->Mutex);
        if (Transfer->bOverLimit) Response = nullptr;
        if (Response) Response->Content = Transfer->Body.Take();
    }
    const bool bSucceeded = bTransferOk && !bCancelled && Response != nullptr;
    Status = bSucceeded ? EHttpRequestStatus::Succeeded : EHttpRequestStatus::Failed;
    CompleteDelegate.ExecuteIfBound(shared_from_this(), Response, bSucceeded);
}

// ---------------------------------------------------------------------------------------------

FHttpModule::FHttpModule()
{
    // The queue the worker posts to must outlive the worker, also at process exit.
    FGameThreadTasks::Get();
    Worker = std::make_unique<FHttpWorker>();
}

FHttpModule::~FHttpModule() = default;

FHttpModule& FHttpModule::Get()
{
    static FHttpModule Module;
    return Module;
}

FHttpRequestPtr FHttpModule::CreateRequest() { return MakeShared<FHttpRequest>(); }

// Negative values become 0, and with 0 the first body byte already aborts a transfer.
void FHttpModule::SetMaxContentBytes(int64 Bytes) { Worker->MaxContentBytes = std::max<int64>(Bytes, 0); }
int64 FHttpModule::GetMaxContentBytes() const { return Worker->MaxContentBytes.load(); }

void FHttpModule::SetRateFloor(int64 BytesPerSecond, int32 WindowSeconds)
{
    Worker->FloorBytesPerSecond = std::max<int64>(BytesPerSecond, 1);
    Worker->FloorWindowSeconds = std::max<int32>(WindowSeconds, 1);
}
