// The payloads that cross between players: the shared structs as JSON text made by the engine's
// JSON object converter, and the zlib pair that compresses the movement text.
#pragma once

#include <cstddef>
#include <string>

#include "Core/CoreTypes.h"
#include "ZOLDefinedStruct.h"

FString HitToJson(const FHit& Hit);
FString HitReturnToJson(const FHitReturn& HitReturn);
FString UserMovementToJson(const FUserMovement& UserMovement);
FString UserSessionToJson(const FUserSession& UserSession);

// Fill the struct in place: members absent from the text keep their values, a value of the wrong
// kind stops the reading there, and a text that is not one JSON object changes nothing.
void JsonToHit(FHit& Hit, const FString& Json);
void JsonToHitReturn(FHitReturn& HitReturn, const FString& Json);
void JsonToUserMovement(FUserMovement& UserMovement, const FString& Json);
void JsonToUserSession(FUserSession& UserSession, const FString& Json);

// A movement sample inflates to a few hundred bytes; anything past this is refused, so a small
// hostile stream cannot make the receiver allocate without bound.
inline constexpr std::size_t PayloadInflateLimit = 64 * 1024;

// One zlib stream (header and Adler-32 trailer) of the whole input at level 9. Empty on failure,
// with the reason in OutError when given.
std::string CompressString(const std::string& Input, std::string* OutError = nullptr);

// The content of one zlib stream; bytes after its end are ignored. Empty, with the reason in
// OutError when given, when the stream does not inflate to its end or inflates to more than
// MaxBytes.
std::string DecompressString(const std::string& Input, std::string* OutError = nullptr,
                             std::size_t MaxBytes = PayloadInflateLimit);

// Test seam: the allocator zlib uses for the streams of the two functions above (the signatures
// of zlib's alloc_func and free_func). Null for both restores zlib's own.
using FPayloadZlibAlloc = void* (*)(void* Opaque, unsigned Items, unsigned Size);
using FPayloadZlibFree = void (*)(void* Opaque, void* Address);
void SetPayloadZlibAllocator(FPayloadZlibAlloc Alloc, FPayloadZlibFree Free);
