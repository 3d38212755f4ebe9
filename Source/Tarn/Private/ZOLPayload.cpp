#include "ZOLPayload.h"

#include <climits>

#include <zlib.h>

#include "Serialization/JsonObjectConverter.h"

namespace
{
template <typename T>
FString StructToJson(const T& Value)
{
    FString Json;
    if (!FJsonObjectConverter::UStructToJsonObjectString(Value, Json)) return FString();
    return Json;
}

template <typename T>
void JsonToStruct(T& Value, const FString& Json)
{
    // A partial read is the documented outcome, so the result is not needed.
    (void)FJsonObjectConverter::JsonObjectStringToUStruct(Json, &Value);
}

constexpr uInt ChunkBytes = 32768;

FPayloadZlibAlloc GAlloc = nullptr;
FPayloadZlibFree GFree = nullptr;

z_stream NewStream()
{
    z_stream Stream{};
    Stream.zalloc = GAlloc;
    Stream.zfree = GFree;
    Stream.opaque = Z_NULL;
    return Stream;
}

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
} // namespace

FString HitToJson(const FHit& Hit) { return StructToJson(Hit); }
FString HitReturnToJson(const FHitReturn& HitReturn) { return StructToJson(HitReturn); }
FString UserMovementToJson(const FUserMovement& UserMovement) { return StructToJson(UserMovement); }
FString UserSessionToJson(const FUserSession& UserSession) { return StructToJson(UserSession); }

void JsonToHit(FHit& Hit, const FString& Json) { JsonToStruct(Hit, Json); }
void JsonToHitReturn(FHitReturn& HitReturn, const FString& Json) { JsonToStruct(HitReturn, Json); }
void JsonToUserMovement(FUserMovement& UserMovement, const FString& Json) { JsonToStruct(UserMovement, Json); }
void JsonToUserSession(FUserSession& UserSession, const FString& Json) { JsonToStruct(UserSession, Json); }

void SetPayloadZlibAllocator(FPayloadZlibAlloc Alloc, FPayloadZlibFree Free)
{
    // zlib needs both or neither.
    GAlloc = Alloc && Free ? Alloc : nullptr;
    GFree = Alloc && Free ? Free : nullptr;
}

std::string CompressString(const std::string& Input, std::string* OutError)
{
    if (OutError) OutError->clear();
    z_stream Stream = NewStream();
    if (deflateInit(&Stream, Z_BEST_COMPRESSION) != Z_OK)
    {
        SetError(OutError, "deflateInit failed while compressing.");
        return std::string();
    }
    if (Input.size() > UINT_MAX)
    {
        deflateEnd(&Stream);
        SetError(OutError, ZlibFailure("compression", Z_BUF_ERROR, "input too large"));
        return std::string();
    }

    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.data()));
    Stream.avail_in = static_cast<uInt>(Input.size());
    std::string Output;
    char Buffer[ChunkBytes];
    int Result = Z_OK;
    do
    {
        Stream.next_out = reinterpret_cast<Bytef*>(Buffer);
        Stream.avail_out = ChunkBytes;
        Result = deflate(&Stream, Z_FINISH);
        Output.append(Buffer, ChunkBytes - Stream.avail_out);
    } while (Result == Z_OK);

    if (Result != Z_STREAM_END)
    {
        SetError(OutError, ZlibFailure("compression", Result, Stream.msg));
        deflateEnd(&Stream);
        return std::string();
    }
    deflateEnd(&Stream);
    return Output;
}

std::string DecompressString(const std::string& Input, std::string* OutError, std::size_t MaxBytes)
{
    if (OutError) OutError->clear();
    z_stream Stream = NewStream();
    if (inflateInit(&Stream) != Z_OK)
    {
        SetError(OutError, "inflateInit failed while decompressing.");
        return std::string();
    }
    if (Input.size() > UINT_MAX)
    {
        inflateEnd(&Stream);
        SetError(OutError, ZlibFailure("decompression", Z_BUF_ERROR, "input too large"));
        return std::string();
    }

    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.data()));
    Stream.avail_in = static_cast<uInt>(Input.size());
    std::string Output;
    char Buffer[ChunkBytes];
    int Result = Z_OK;
    bool bOverLimit = false;
    do
    {
        // Offer at most one byte past the limit: enough to see it crossed, never more.
        const std::size_t Room = MaxBytes - Output.size();
        const uInt Offer = Room >= ChunkBytes ? ChunkBytes : static_cast<uInt>(Room + 1);
        Stream.next_out = reinterpret_cast<Bytef*>(Buffer);
        Stream.avail_out = Offer;
        Result = inflate(&Stream, Z_NO_FLUSH);
        Output.append(Buffer, Offer - Stream.avail_out);
        bOverLimit = Output.size() > MaxBytes;
    } while (Result == Z_OK && !bOverLimit);

    if (bOverLimit)
    {
        SetError(OutError, "Inflated payload exceeds " + std::to_string(MaxBytes) + " bytes.");
        inflateEnd(&Stream);
        return std::string();
    }
    if (Result != Z_STREAM_END)
    {
        SetError(OutError, ZlibFailure("decompression", Result, Stream.msg));
        inflateEnd(&Stream);
        return std::string();
    }
    inflateEnd(&Stream);
    return Output;
}
