// MD5 digests, for checking downloaded files against their listed sums (not for security).
#pragma once

#include "Core/CoreTypes.h"

struct evp_md_ctx_st; // OpenSSL's digest context

class FMD5
{
public:
    FMD5();
    ~FMD5();
    FMD5(const FMD5&) = delete;
    FMD5& operator=(const FMD5&) = delete;

    void Update(const uint8* Input, uint64 InputLen);
    // Writes the 16 bytes of the digest; false (and nothing written) when no digest could be
    // made, so a failure never reads as a sum of zeros.
    bool Final(uint8* Digest);

    // The digest as 32 lower-case hexadecimal digits; empty on failure.
    static FString HashBytes(const uint8* Input, uint64 Size);
    static FString ToHex(const uint8* Digest);

private:
    evp_md_ctx_st* Context = nullptr;
    bool bValid = false;
};
