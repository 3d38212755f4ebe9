// The SDK's typed values: their text form, typed access, and tables whose keys are unique by type
// and value, kept in insertion order beside an ordered index.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "PhotonTestSupport.h"
#include "ValueCodec.h"

namespace
{
using namespace PhotonTest;
namespace Codec = TarnPhoton::Codec;

TEST(PhotonValues, TextFormQuotesStringsWithoutEscaping)
{
    EXPECT_EQ(EG::toObject("{\"a\":\"b\"}").toString().str(), "\"{\"a\":\"b\"}\"");
    EXPECT_EQ(EG::toObject(42).toString().str(), "42");
    EXPECT_EQ(EG::toObject(42).toString(true).str(), "42(int)");
    std::vector<nByte> bytes{1, 2};
    EXPECT_EQ(EG::ValueObject<nByte*>(bytes.data(), 2).toString().str(), "[1, 2]");
}

TEST(PhotonValues, ValueObjectOfAnotherTypeIsEmpty)
{
    const EG::Object text = EG::toObject("not a table");
    EG::ValueObject<EG::Hashtable> table(text);
    EXPECT_EQ(table.getType(), EG::TypeCode::EG_NULL);
    EXPECT_EQ(table.getDataCopy().getSize(), 0u);
    EXPECT_EQ(table.getDataAddress(), nullptr);
    EG::ValueObject<nByte*> array(text);
    EXPECT_EQ(array.getSize(), 0);
    EXPECT_EQ(array.getDataCopy(), nullptr);
    EXPECT_EQ(EG::ValueObject<int>(EG::toObject(static_cast<short>(5))).getDataCopy(), 0);
}

TEST(PhotonValues, KeysAreUniqueByTypeAndValueInInsertionOrder)
{
    EG::Hashtable inner;
    inner.put(1, "one");
    EG::Hashtable sameInner;
    sameInner.put(1, "one");
    EG::Hashtable table;
    table.put(3, "int three");
    table.put(static_cast<short>(3), "short three");
    table.put(0.0, "zero");
    table.put(-0.0, "minus zero is zero");
    table.put(inner, "a table as a key");
    table.put(sameInner, "an equal table is the same key");
    table.put(std::nan(""), "never found");
    table.put(std::nan(""), "never found either");
    table.put(3, "int three again");
    ASSERT_EQ(table.getSize(), 6u);
    EXPECT_EQ(EG::ValueObject<EG::JString>(*table.getValue(3)).getDataCopy().str(), "int three again");
    EXPECT_EQ(EG::ValueObject<EG::JString>(*table.getValue(static_cast<short>(3))).getDataCopy().str(), "short three");
    EXPECT_EQ(EG::ValueObject<EG::JString>(*table.getValue(0.0)).getDataCopy().str(), "minus zero is zero");
    EXPECT_EQ(EG::ValueObject<EG::JString>(*table.getValue(inner)).getDataCopy().str(),
              "an equal table is the same key");
    EXPECT_EQ(table.getValue(std::nan("")), nullptr);
    EXPECT_EQ(table.getKeys()[0], EG::toObject(3));
    EXPECT_EQ(table.getKeys()[2], EG::toObject(0.0));

    // Removing keeps the others in order and findable.
    EXPECT_TRUE(table.remove(static_cast<short>(3)));
    EXPECT_FALSE(table.remove(static_cast<short>(3)));
    ASSERT_EQ(table.getSize(), 5u);
    EXPECT_EQ(table.getKeys()[1], EG::toObject(0.0));
    EXPECT_NE(table.getValue(inner), nullptr);
    EXPECT_NE(table.getValue(3), nullptr);

    // Equal tables hold the same keys and values, in any order; a NaN key is equal to nothing.
    EG::Hashtable a, b;
    a.put("x", 1);
    a.put("y", 2);
    b.put("y", 2);
    b.put("x", 1);
    EXPECT_EQ(a, b);
    b.put("x", 3);
    EXPECT_NE(a, b);
    EG::Hashtable n;
    n.put(std::nan(""), 1);
    EXPECT_NE(n, n);
}

TEST(PhotonValues, NearIdenticalKeysCostLogarithmicComparisons)
{
    // The content an attacker raises: 1,024 keys that differ only in their last characters.
    const std::string prefix(33, 'k');
    for (const int count : {256, 1024})
    {
        EG::Hashtable table;
        for (int i = 0; i < count; ++i) table.put(prefix + std::to_string(100000 + i), i);
        std::string bytes;
        ASSERT_TRUE(Codec::encodeTable(table, bytes));
        EXPECT_LE(bytes.size(), TarnPhoton::Limits::kMaxEventContentBytes);

        const std::uint64_t before = TarnPhoton::ValueProbe::keyComparisonsOnThisThread();
        EG::Hashtable decoded;
        ASSERT_TRUE(Codec::decodeTable(bytes, decoded));
        const std::uint64_t decode = TarnPhoton::ValueProbe::keyComparisonsOnThisThread() - before;
        EXPECT_TRUE(decoded == table);
        const std::uint64_t compare = TarnPhoton::ValueProbe::keyComparisonsOnThisThread() - before - decode;
        // Each insert and each look-up walks one path of a balanced tree: at most twice its
        // logarithm, and a step or two to settle. A list searched per insert takes count / 2.
        const auto bound = static_cast<std::uint64_t>(count) * (2 * std::bit_width(static_cast<unsigned>(count)) + 2);
        EXPECT_LE(decode, bound) << count;
        EXPECT_LE(compare, bound) << count;

        // A table over its caller's cap is refused on its count, before any entry is read.
        const std::uint64_t beforeRefusal = TarnPhoton::ValueProbe::keyComparisonsOnThisThread();
        std::string error;
        EXPECT_FALSE(Codec::decodeTable(bytes, decoded, &error, count - 1));
        EXPECT_EQ(error, "too many entries");
        EXPECT_EQ(TarnPhoton::ValueProbe::keyComparisonsOnThisThread(), beforeRefusal);
    }
}
} // namespace
