#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PhotonTestSupport.h"
#include "ValueCodec.h"

namespace
{
using namespace PhotonTest;
namespace Codec = TarnPhoton::Codec;
using TarnPhoton::Limits::kMaxHeldMultiple;

EG::Object roundTrip(const EG::Object& value)
{
    std::string bytes;
    EXPECT_TRUE(Codec::encode(value, bytes));
    EG::Object out;
    std::string error;
    EXPECT_TRUE(Codec::decode(bytes, out, &error)) << error;
    return out;
}

std::string varint(std::size_t v)
{
    std::string out;
    for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7F) | 0x80);
    return out + static_cast<char>(v);
}

// A table of count entries: byte keys from first, null values.
std::string byteKeys(std::size_t count, int first = 0)
{
    std::string t = "h" + varint(count);
    for (std::size_t i = 0; i < count; ++i)
        t += std::string("b") + static_cast<char>(first + static_cast<int>(i)) + "*";
    return t;
}

// levels tables of one entry, each under a null key of the one outside it, around inner.
std::string chain(int levels, const std::string& inner = "*")
{
    std::string t;
    for (int i = 0; i < levels; ++i) t += std::string("h\x01*", 3);
    return t + inner;
}

std::string text(std::size_t length) { return "s" + varint(length) + std::string(length, 'a'); }

std::size_t heldOf(const std::string& bytes)
{
    EG::Object value;
    std::string error;
    EXPECT_TRUE(Codec::decode(bytes, value, &error, {1u << 20, std::size_t(1) << 40})) << error;
    return Codec::heldBytes(value);
}

TEST(PhotonValueCodec, CapsHoldAtTheLimitAndRefuseOnePast)
{
    // Entries counted over the whole value: two nested tables of 3 and 4 under a table of 2.
    const std::string nine = "h\x02"
                             "b\x01" +
                             byteKeys(3) + "b\x02" + byteKeys(4);
    std::string flat1024 = "h" + varint(1024), flat1025 = "h" + varint(1025);
    for (int i = 0; i < 1025; ++i)
    {
        const std::string entry = std::string("k") + static_cast<char>(i & 0xFF) + static_cast<char>(i >> 8) + "*";
        if (i < 1024) flat1024 += entry;
        flat1025 += entry;
    }
    const std::string costly = "h\x02"
                               "b\x01" +
                               text(100) +
                               std::string("b\x02"
                                           "h\x00",
                                           4);
    const std::size_t costlyHeld = heldOf(costly);
    const struct
    {
        const char* what;
        std::string bytes;
        Codec::DecodeCaps caps;
        const char* error; // null: accepted
    } cases[] = {
        {"entries of every table at the cap", nine, {9}, nullptr},
        {"entries of every table one past", nine, {8}, "too many entries"},
        {"1,024 entries by default", flat1024, {}, nullptr},
        {"1,025 entries by default", flat1025, {}, "too many entries"},
        {"held bytes at the cap", costly, {16, costlyHeld}, nullptr},
        {"held bytes one past", costly, {16, costlyHeld - 1}, "too costly"},
        {"nested as deep as allowed", chain(TarnPhoton::Limits::kMaxValueDepth), {}, nullptr},
        {"one level deeper", chain(TarnPhoton::Limits::kMaxValueDepth + 1), {}, "nested too deeply"},
    };
    for (const auto& c : cases)
    {
        EG::Object out;
        std::string error;
        EXPECT_EQ(Codec::decode(c.bytes, out, &error, c.caps), c.error == nullptr) << c.what << ": " << error;
        if (c.error)
        {
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
    // What the decoder counted is what the value holds.
    EXPECT_EQ(costlyHeld, sizeof(EG::Object) + EG::detail::allocationCost(EG::detail::tableAllocationBytes(2)) +
                              EG::detail::allocationCost(100));
}

TEST(PhotonValueCodec, CostIsRefusedBeforeItIsAllocated)
{
    // A 4 MiB string refused on its length: the decoder never makes it.
    const std::string huge = text(4u << 20);
    EG::Object out;
    std::string error;
    EXPECT_FALSE(Codec::decode(huge, out, &error));
    EXPECT_EQ(error, "too costly");
    // A table's allocation is counted from its count, before its entries are read.
    EXPECT_FALSE(Codec::decode(byteKeys(200), out, &error, {1024, 200 * 32}));
    EXPECT_EQ(error, "too costly");
}

TEST(PhotonValueCodec, NestedKeyTablesStoreEachKeyOnce)
{
    // Each level's only key is the whole table below it: stored twice, memory doubled per level.
    EG::Hashtable table;
    for (int i = 0; i < 128; ++i) table.put(static_cast<short>(i), EG::Object());
    std::size_t decoded = 0;
    for (int depth = 1; depth <= 7; ++depth)
    {
        EG::Hashtable up;
        up.putObject(EG::toObject(table), EG::Object());
        std::string bytes;
        ASSERT_TRUE(Codec::encodeTable(up, bytes));
        const std::size_t held = heldOf(bytes);
        EXPECT_LE(held, kMaxHeldMultiple * bytes.size()) << depth;
        if (decoded)
        {
            EXPECT_EQ(held - decoded, EG::detail::allocationCost(EG::detail::tableAllocationBytes(1))) << depth;
        }
        decoded = held;
        // Built by put, the outer table has room for a few entries; the key below is held once.
        EXPECT_LE(sizeof(EG::Object) + Codec::heldBytes(up),
                  held + EG::detail::allocationCost(EG::detail::tableAllocationBytes(4)) -
                      EG::detail::allocationCost(EG::detail::tableAllocationBytes(1)))
            << depth;
        table = std::move(up);
    }
}

TEST(PhotonValueCodec, AnyAcceptedValueHoldsAtMostItsMultiple)
{
    std::string nineByteStrings = "h" + varint(128);
    for (int i = 0; i < 128; ++i)
    {
        char key[16];
        std::snprintf(key, sizeof key, "key%06d", i);
        nineByteStrings += "s\x09" + std::string(key) + text(9);
    }
    std::string smallTables = "h" + varint(16);
    for (int i = 0; i < 16; ++i) smallTables += std::string("b") + static_cast<char>(i) + byteKeys(7);
    std::string emptyValues = "h" + varint(200);
    for (int i = 0; i < 200; ++i)
        emptyValues +=
            std::string("k") + static_cast<char>(i) + '\0' + (i % 2 ? std::string("h\0", 2) : std::string("x\0", 2));
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a null", "*"},
        {"one null under a null key", chain(1)},
        {"one-entry tables nested as deep as allowed", chain(TarnPhoton::Limits::kMaxValueDepth)},
        {"256 byte keys of null", byteKeys(256)},
        {"small tables of nulls", smallTables},
        {"empty tables and byte arrays", emptyValues},
        {"nine-byte strings", nineByteStrings},
        {"an empty string, a short one, a long one", "h\x03"
                                                     "b\x01" +
                                                         text(0) + "b\x02" + text(8) + "b\x03" + text(9)},
    };
    for (const auto& c : cases) EXPECT_LE(heldOf(c.bytes), kMaxHeldMultiple * c.bytes.size()) << c.what;
    // The multiple is reached: a null, and a table of one null entry.
    EXPECT_EQ(heldOf("*"), kMaxHeldMultiple);
    EXPECT_EQ(heldOf(chain(1)), kMaxHeldMultiple * 4);
}

TEST(PhotonValueCodec, AKeyRepeatedInOneTableIsRefused)
{
    std::string nan(8, '\0');
    const double value = std::nan("");
    std::memcpy(nan.data(), &value, sizeof value);
    std::string manyThenRepeat = byteKeys(20);
    manyThenRepeat[1] = 21;
    manyThenRepeat += "b\x05*";
    const struct
    {
        const char* what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"a small table",
         "h\x02"
         "b\x01*"
         "b\x01"
         "o\x01",
         false},
        {"an indexed table", manyThenRepeat, false},
        {"equal table keys", "h\x02" + byteKeys(2) + "*" + byteKeys(2) + "*", false},
        {"a byte and a short of one value",
         std::string("h\x02"
                     "b\x01*"
                     "k\x01\x00*",
                     9),
         true},
        {"NaN keys, never equal",
         "h\x02"
         "d" +
             nan + "*" + "d" + nan + "*",
         true},
    };
    for (const auto& c : cases)
    {
        EG::Object out;
        std::string error;
        EXPECT_EQ(Codec::decode(c.bytes, out, &error), c.accepted) << c.what;
        if (!c.accepted)
        {
            EXPECT_EQ(error, "repeated key") << c.what;
        }
    }
}

TEST(PhotonValueCodec, EncoderCountsEntriesOverTheWholeValue)
{
    EG::Hashtable inner;
    for (int i = 0; i < 1000; ++i) inner.put(i, EG::Object());
    for (const int extra : {22, 23})
    {
        EG::Hashtable other;
        for (int i = 0; i < extra; ++i) other.put(i, EG::Object());
        EG::Hashtable outer;
        outer.put(1, inner);
        outer.put(2, other);
        std::string bytes;
        // 2 + 1000 + 22 is the cap.
        EXPECT_EQ(Codec::encodeTable(outer, bytes), extra == 22) << extra;
    }
}

TEST(PhotonValues, GameEventRoundTripsByteExact)
{
    std::vector<nByte> payload(32767);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<nByte>(i * 7);
    for (const auto& bytes : {std::vector<nByte>{}, std::vector<nByte>{0, 255, 0}, payload})
    {
        const EG::Object back = roundTrip(EG::ValueObject<EG::Hashtable>(gameEvent(bytes)));
        ASSERT_EQ(back.getType(), EG::TypeCode::HASHTABLE);
        const EG::Hashtable table = EG::ValueObject<EG::Hashtable>(back).getDataCopy();
        const EG::Object* value = table.getValue(29303);
        ASSERT_NE(value, nullptr);
        ASSERT_EQ(value->getType(), EG::TypeCode::BYTE);
        ASSERT_EQ(value->getDimensions(), 1u);
        EG::ValueObject<nByte*> array(*value);
        ASSERT_EQ(array.getSize(), static_cast<short>(bytes.size()));
        nByte* copy = array.getDataCopy();
        EXPECT_EQ(std::vector<nByte>(copy, copy + array.getSize()), bytes);
        EG::MemoryManagement::deallocateArray(copy);
        // Keys are typed: a short 29303 is another key than the int.
        EXPECT_EQ(table.getValue(static_cast<short>(29303)), nullptr);
    }
}

TEST(PhotonValues, ScalarsStringsAndNestedTablesRoundTrip)
{
    EG::Hashtable inner;
    inner.put("nested", true);
    EG::Hashtable table;
    table.put(static_cast<nByte>(200), static_cast<short>(-2));
    table.put(1, -123456789);
    table.put(2L, static_cast<long long>(-1) << 40);
    table.put(3, 1.5f);
    table.put(4, -0.1);
    table.put("UserSession", "{\"account\":{\"id\":\"한글\"},\"gold\":10000}");
    table.put(L"wide", L"\u00e9\U0001F600");
    table.put("inner", inner);
    table.putObject(EG::toObject("null"), EG::Object());
    const EG::Object back = roundTrip(EG::ValueObject<EG::Hashtable>(table));
    EXPECT_EQ(EG::ValueObject<EG::Hashtable>(back).getDataCopy(), table);
    EXPECT_EQ(EG::ValueObject<EG::JString>(*table.getValue("wide")).getDataCopy().str(), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(PhotonValues, DecoderRefusesBadInput)
{
    // Tables nested one level deeper than allowed, each holding the next under a null key.
    std::string deep;
    for (int i = 0; i < TarnPhoton::Limits::kMaxValueDepth + 2; ++i) deep += std::string("h\x01*", 3);
    deep += "*";
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"unknown tag", "Z"},
        {"truncated int", std::string("i\x01\x02", 3)},
        {"string longer than input", std::string("s\x05"
                                                 "abc",
                                                 5)},
        {"varint without end", std::string("s\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 11)},
        {"byte array over 32767", std::string("x\x80\x80\x02", 4)},
        {"count beyond input", std::string("h\x7f**", 4)},
        {"bad boolean", std::string("o\x02", 2)},
        {"trailing bytes", std::string("**", 2)},
        {"nested too deeply", deep},
    };
    for (const auto& c : cases)
    {
        EG::Object out = EG::toObject(7);
        std::string error;
        EXPECT_FALSE(Codec::decode(c.bytes, out, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(out, EG::toObject(7)) << c.what << ": output touched";
    }
    EG::Hashtable table;
    EXPECT_FALSE(Codec::decodeTable("i\x01\x00\x00\x00", table)) << "not a table";
    EXPECT_TRUE(Codec::decodeTable("", table));
}

TEST(PhotonValues, EncoderRefusesTooDeepValues)
{
    EG::Hashtable table;
    for (int i = 0; i < TarnPhoton::Limits::kMaxValueDepth + 1; ++i)
    {
        EG::Hashtable outer;
        outer.put(i, table);
        table = outer;
    }
    std::string bytes;
    EXPECT_FALSE(Codec::encodeTable(table, bytes));
}

TEST(PhotonValues, MergedChangesKeepPlacesAndDropNulls)
{
    EG::Hashtable base;
    base.put("a", 1);
    base.put("b", 2);
    base.put("c", 3);
    EG::Hashtable changes;
    changes.put("d", 4);
    changes.putObject(EG::toObject("b"), EG::Object());
    changes.put("a", 10);
    const EG::Hashtable merged = Codec::mergeChanges(base, changes);
    ASSERT_EQ(merged.getSize(), 3u);
    EXPECT_EQ(merged.getKeys()[0], EG::toObject("a"));
    EXPECT_EQ(merged.getKeys()[1], EG::toObject("c"));
    EXPECT_EQ(merged.getKeys()[2], EG::toObject("d"));
    EXPECT_EQ(*merged.getValue("a"), EG::toObject(10));
}
} // namespace
