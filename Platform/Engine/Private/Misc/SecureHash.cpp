/*
 * Wraps an OpenSSL digest context to compute MD5: feed bytes with Update, then call Final once.
 */
#include "Misc/SecureHash.h"

#include <openssl/evp.h>

FMD5::FMD5() : Context(EVP_MD_CTX_new()) { bValid = Context && EVP_DigestInit_ex(Context, EVP_md5(), nullptr) == 1; }

FMD5::~FMD5() { EVP_MD_CTX_free(Context); }

void FMD5::Update(const uint8* Input, uint64 InputLen)
{
    // A failure sticks: once bValid is false, further input is ignored and Final reports it.
    if (bValid && InputLen > 0) bValid = EVP_DigestUpdate(Context, Input, InputLen) == 1;
}

bool FMD5::Final(uint8* Digest)
{
    if (!bValid) return false;
    bValid = false; // a context is finished once
    unsigned char Out[EVP_MAX_MD_SIZE];
    unsigned int Length = 0;
    // An MD5 digest is 16 bytes, the size callers must provide in Digest.
    if (EVP_DigestFinal_ex(Context, Out, &Length) != 1 || Length != 16) return false;
    std::memcpy(Digest, Out, 16);
    return true;
}

FString FMD5::ToHex(const uint8* Digest)
{
    FString Hex;
    for (int I = 0; I < 16; ++I) Hex += FString::Printf("%02x", Digest[I]);
    return Hex;
}

FString FMD5::HashBytes(const uint8* Input, uint64 Size)
{
    FMD5 Md5;
    Md5.Update(Input, Size);
    uint8 Digest[16];
    // An empty string signals failure; empty input still gives a normal 32-digit hash.
    return Md5.Final(Digest) ? ToHex(Digest) : FString();
}
