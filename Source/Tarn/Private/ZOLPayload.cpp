#include "ZOLPayload.h"

#include <algorithm>
#include <climits>

#include <zlib.h>

#include "Serialization/JsonObjectConverter.h"

namespace
{
// A struct's payload text; empty only when the converter cannot write it.
template <typename T>
FString ToJson(const T& Value)
{
    FString Json;
    if (!FJsonObjectConverter::UStructToJsonObjectString(Value, Json)) return FString();
    return Json;
}

// ---- zlib -----------------------------------------------------------------------------------

constexpr uInt ChunkBytes = 32768;

FPayloadZlibAlloc GAlloc = nullptr;
FPayloadZlibFree GFree = nullptr;

std::string ZlibFailure(const char* What, int Code, const char* Message)
{
    // zlib leaves the message null for some returns (a buffer error, say).
    return std::string("Exception during zlib ") + What + ": (" + std::to_string(Code) + ") " +
           (Message ? Message : "");
}

void SetError(std::string* OutError, std::string Text)
{
    if (OutError) *OutError = std::move(Text);
}

// One zlib stream per thread and direction, made on first use and reset between uses: a
// stream's state is a few hundred kilobytes, and making it anew for every sample cost more
// than the compression. Made again when the allocator seam changes.
class FZlibStream
{
public:
    explicit FZlibStream(bool bInDeflate, int InMemLevel = 8) : bDeflate(bInDeflate), MemLevel(InMemLevel) {}
    ~FZlibStream() { Release(); }
    FZlibStream(const FZlibStream&) = delete;
    FZlibStream& operator=(const FZlibStream&) = delete;

    // The stream, ready for a new input; null when it cannot be made.
    z_stream* Acquire()
    {
        if (bReady && (Alloc != GAlloc || Free != GFree)) Release();
        if (bReady)
        {
            if ((bDeflate ? deflateReset(&Stream) : inflateReset(&Stream)) == Z_OK) return &Stream;
            Release();
        }
        Stream = z_stream{};
        Stream.zalloc = Alloc = GAlloc;
        Stream.zfree = Free = GFree;
        Stream.opaque = Z_NULL;
        const int Made =
            bDeflate ? deflateInit2(&Stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS, MemLevel, Z_DEFAULT_STRATEGY)
                     : inflateInit(&Stream);
        if (Made != Z_OK) return nullptr;
        bReady = true;
        return &Stream;
    }

private:
    void Release()
    {
        if (!bReady) return;
        if (bDeflate) deflateEnd(&Stream);
        else inflateEnd(&Stream);
        bReady = false;
    }

    bool bDeflate;
    int MemLevel;
    bool bReady = false;
    z_stream Stream{};
    FPayloadZlibAlloc Alloc = nullptr;
    FPayloadZlibFree Free = nullptr;
};

// A reset clears the stream's hash table, 64 KB at zlib's default memory level: for short
// inputs a stream with a 4 KB table does. Up to 512 bytes its stream is, byte for byte, the
// default one's: the header does not name the memory level, every earlier occurrence is still
// searched (the table only sorts them into fewer chains), and its symbol buffer of 1,024 never
// fills, so no block ends early.
constexpr std::size_t SmallInputBytes = 512;
thread_local FZlibStream GDeflater(true);
thread_local FZlibStream GSmallDeflater(true, 4);
thread_local FZlibStream GInflater(false);
} // namespace

FString HitToJson(const FHit& Hit) { return ToJson(Hit); }
FString HitReturnToJson(const FHitReturn& HitReturn) { return ToJson(HitReturn); }
FString UserMovementToJson(const FUserMovement& UserMovement) { return ToJson(UserMovement); }
FString UserSessionToJson(const FUserSession& UserSession) { return ToJson(UserSession); }

// A partial read is the documented outcome, so the converter's result is not needed.
void JsonToHit(FHit& Hit, const FString& Json) { (void)FJsonObjectConverter::JsonObjectStringToUStruct(Json, &Hit); }
void JsonToHitReturn(FHitReturn& HitReturn, const FString& Json)
{
    (void)FJsonObjectConverter::JsonObjectStringToUStruct(Json, &HitReturn);
}
void JsonToUserMovement(FUserMovement& UserMovement, const FString& Json)
{
    (void)FJsonObjectConverter::JsonObjectStringToUStruct(Json, &UserMovement);
}
void JsonToUserSession(FUserSession& UserSession, const FString& Json)
{
    (void)FJsonObjectConverter::JsonObjectStringToUStruct(Json, &UserSession);
}

void SetPayloadZlibAllocator(FPayloadZlibAlloc Alloc, FPayloadZlibFree Free)
{
    // zlib needs both or neither.
    GAlloc = Alloc && Free ? Alloc : nullptr;
    GFree = Alloc && Free ? Free : nullptr;
}

std::string CompressString(const std::string& Input, std::string* OutError)
{
    if (OutError) OutError->clear();
    z_stream* Stream = (Input.size() <= SmallInputBytes ? GSmallDeflater : GDeflater).Acquire();
    if (!Stream)
    {
        SetError(OutError, "deflateInit failed while compressing.");
        return std::string();
    }
    if (Input.size() > UINT_MAX)
    {
        SetError(OutError, ZlibFailure("compression", Z_BUF_ERROR, "input too large"));
        return std::string();
    }

    Stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.data()));
    Stream->avail_in = static_cast<uInt>(Input.size());
    // Room for the whole stream: one call finishes it, and the bytes are the same however the
    // output is offered.
    std::string Output(deflateBound(Stream, static_cast<uLong>(Input.size())), '\0');
    std::size_t Produced = 0;
    int Result = Z_OK;
    do {
        if (Produced == Output.size()) Output.resize(Output.size() + ChunkBytes);
        const std::size_t Room = Output.size() - Produced;
        const uInt Offer = Room > UINT_MAX ? UINT_MAX : static_cast<uInt>(Room);
        Stream->next_out = reinterpret_cast<Bytef*>(Output.data() + Produced);
        Stream->avail_out = Offer;
        Result = deflate(Stream, Z_FINISH);
        Produced += Offer - Stream->avail_out;
    } while (Result == Z_OK);

    if (Result != Z_STREAM_END)
    {
        SetError(OutError, ZlibFailure("compression", Result, Stream->msg));
        return std::string();
    }
    Output.resize(Produced);
    return Output;
}

std::string DecompressString(const std::string& Input, std::string* OutError, std::size_t MaxBytes)
{
    if (OutError) OutError->clear();
    z_stream* Stream = GInflater.Acquire();
    if (!Stream)
    {
        SetError(OutError, "inflateInit failed while decompressing.");
        return std::string();
    }
    if (Input.size() > UINT_MAX)
    {
        SetError(OutError, ZlibFailure("decompression", Z_BUF_ERROR, "input too large"));
        return std::string();
    }

    Stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.data()));
    Stream->avail_in = static_cast<uInt>(Input.size());
    // A movement text is a few times its stream; the buffer grows when it is more.
    // Offered at most one byte past the limit: enough to see it crossed, never more.
    const std::size_t Ceiling = MaxBytes < SIZE_MAX ? MaxBytes + 1 : MaxBytes;
    std::string Output;
    std::size_t Produced = 0;
    int Result = Z_OK;
    bool bOverLimit = false;
    do {
        if (Produced == Output.size())
        {
            const std::size_t Grown = std::max<std::size_t>(1024, std::max(Output.size() * 2, Input.size() * 4));
            Output.resize(std::min(Grown, Ceiling));
        }
        const std::size_t Room = std::min<std::size_t>(Output.size() - Produced, ChunkBytes);
        const uInt Offer = static_cast<uInt>(Room);
        Stream->next_out = reinterpret_cast<Bytef*>(Output.data() + Produced);
        Stream->avail_out = Offer;
        Result = inflate(Stream, Z_NO_FLUSH);
        Produced += Offer - Stream->avail_out;
        bOverLimit = Produced > MaxBytes;
    } while (Result == Z_OK && !bOverLimit);

    if (bOverLimit)
    {
        SetError(OutError, "Inflated payload exceeds " + std::to_string(MaxBytes) + " bytes.");
        return std::string();
    }
    if (Result != Z_STREAM_END)
    {
        SetError(OutError, ZlibFailure("decompression", Result, Stream->msg));
        return std::string();
    }
    Output.resize(Produced);
    return Output;
}
