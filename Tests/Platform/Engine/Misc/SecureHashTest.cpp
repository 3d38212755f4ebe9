// MD5 through the engine's hash.
#include <gtest/gtest.h>

#include <string>

#include "Misc/SecureHash.h"

// Checks FMD5 against known digests, once through HashBytes and once through Update calls ended by
// Final.
TEST(SecureHash, Md5OfKnownInputsInPiecesOrWhole)
{
    EXPECT_EQ(FMD5::HashBytes(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
    const std::string Fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(FMD5::HashBytes(reinterpret_cast<const uint8*>(Fox.data()), Fox.size()),
              "9e107d9d372bb6826bd81d3542a419d6");
    FMD5 Pieces;
    Pieces.Update(reinterpret_cast<const uint8*>(Fox.data()), 10);
    // The input is 43 bytes, less than one 64-byte MD5 block, so this call has to continue a
    // partly filled block.
    Pieces.Update(reinterpret_cast<const uint8*>(Fox.data()) + 10, Fox.size() - 10);
    uint8 Digest[16];
    ASSERT_TRUE(Pieces.Final(Digest));
    EXPECT_EQ(FMD5::ToHex(Digest), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_FALSE(Pieces.Final(Digest)); // a digest is made once
}
