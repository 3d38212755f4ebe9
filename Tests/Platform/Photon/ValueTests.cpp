/*
 * Checks the value types and their binary codec: what survives encoding and decoding, what each
 * side refuses, and how tables treat their keys. Most round trips go through one helper, which
 * encodes a value, decodes the bytes and hands the result back for comparison. The table cases
 * build on typed keys, insertion order and equality that ignores order. The cost case reads a
 * per-thread counter of key comparisons before and after each step, so the order of its statements
 * matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "PhotonTestSupport.h"
#include "ValueCodec.h"

namespace
{
using namespace PhotonTest;
namespace Codec = TarnPhoton::Codec;

// The checks are EXPECT because ASSERT can only be used in functions that return void. After a
// failure the caller still gets an object, and its own checks fail on that.
EG::Object roundTrip(const EG::Object& value)
{
	std::string bytes;
	EXPECT_TRUE(Codec::encode(value, bytes));
	EG::Object out;
	std::string error;
	EXPECT_TRUE(Codec::decode(bytes, out, &error)) << error;
	return out;
}

TEST(PhotonValues, GameEventRoundTripsByteExact)
{
	// 32767 is the largest value of a signed short, the type in which the array reports its size.
	// Since 7 is odd, i * 7 cut to a byte runs through all 256 values before repeating.
	std::vector<nByte> payload(32767);
	for(std::size_t i = 0; i < payload.size(); ++i)
		payload[i] = static_cast<nByte>(i * 7);
	for(const auto& bytes : {std::vector<nByte>{}, std::vector<nByte>{0, 255, 0}, payload})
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
		// getDataCopy hands over an array that the caller owns and must release through the
		// library's own deallocator.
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
	// The value needs more than 32 bits, so a codec that narrowed it to an int would be caught by
	// the table comparison.
	table.put(2L, static_cast<long long>(-1) << 40);
	table.put(3, 1.5f);
	table.put(4, -0.1);
	table.put("UserSession", "{\"account\":{\"id\":\"한글\"},\"gold\":10000}");
	// The emoji lies above U+FFFF. Where wchar_t has 16 bits it is a surrogate pair, which has to
	// be joined into one four-byte UTF-8 sequence and not written as two halves.
	table.put(L"wide", L"\u00e9\U0001F600");
	table.put("inner", inner);
	// A null value is still an entry, and it has to survive the trip for the tables to compare
	// equal.
	table.putObject(EG::toObject("null"), EG::Object());
	const EG::Object back = roundTrip(EG::ValueObject<EG::Hashtable>(table));
	EXPECT_EQ(EG::ValueObject<EG::Hashtable>(back).getDataCopy(), table);
	EXPECT_EQ(EG::ValueObject<EG::JString>(*table.getValue("wide")).getDataCopy().str(), "\xC3\xA9\xF0\x9F\x98\x80");
}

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
	// Wrapping an object of another type gives a null object, not an error, so callers can detect
	// the mismatch by type, size or null pointer.
	EG::ValueObject<EG::Hashtable> table(text);
	EXPECT_EQ(table.getType(), EG::TypeCode::EG_NULL);
	EXPECT_EQ(table.getDataCopy().getSize(), 0u);
	EXPECT_EQ(table.getDataAddress(), nullptr);
	EG::ValueObject<nByte*> array(text);
	EXPECT_EQ(array.getSize(), 0);
	EXPECT_EQ(array.getDataCopy(), nullptr);
	// Numbers are not widened either: a short 5 read as an int gives 0, not 5.
	EXPECT_EQ(EG::ValueObject<int>(EG::toObject(static_cast<short>(5))).getDataCopy(), 0);
}

TEST(PhotonValues, DecoderRefusesBadInput)
{
	// Tables nested one level deeper than allowed, each holding the next under a null key.
	std::string deep;
	// Each round adds a table tag, a count of one and a null key, and the next round's table
	// becomes the value. The final null closes the innermost table.
	for(int i = 0; i < TarnPhoton::Limits::kMaxValueDepth + 2; ++i)
		deep += std::string("h\x01*", 3);
	deep += "*";
	// The byte array's length decodes as 2 << 14 = 32768, one past the limit. The count 0x7f
	// claims 127 entries with two bytes left. Ten bytes of FF all have the continuation bit set,
	// while a 64-bit varint must end by its tenth byte. The "abc" literal stands apart because its
	// letters are hex digits and would otherwise join the \x05 escape.
	const struct
	{
		const char* what;
		std::string bytes;
	} cases[] = {
		{"empty", ""},
		{"unknown tag", "Z"},
		{"truncated int", std::string("i\x01\x02", 3)},
		{"string longer than input", std::string("s\x05" "abc", 5)},
		{"varint without end", std::string("s\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 11)},
		{"byte array over 32767", std::string("x\x80\x80\x02", 4)},
		{"count beyond input", std::string("h\x7f**", 4)},
		{"bad boolean", std::string("o\x02", 2)},
		{"trailing bytes", std::string("**", 2)},
		{"nested too deeply", deep},
	};
	for(const auto& c : cases)
	{
		// The output starts as 7 so that a partial write would show. A refused decode must leave
		// it alone.
		EG::Object out = EG::toObject(7);
		std::string error;
		EXPECT_FALSE(Codec::decode(c.bytes, out, &error)) << c.what;
		EXPECT_FALSE(error.empty()) << c.what;
		EXPECT_EQ(out, EG::toObject(7)) << c.what << ": output touched";
	}
	EG::Hashtable table;
	EXPECT_FALSE(Codec::decodeTable("i\x01\x00\x00\x00", table)) << "not a table";
	// No bytes at all count as a valid table here, whereas decode refuses empty input.
	EXPECT_TRUE(Codec::decodeTable("", table));
}

TEST(PhotonValues, EncoderRefusesTooDeepValues)
{
	EG::Hashtable table;
	// With the innermost empty table this makes kMaxValueDepth + 2 nested tables, as many as in
	// the decoder's case.
	for(int i = 0; i < TarnPhoton::Limits::kMaxValueDepth + 1; ++i)
	{
		EG::Hashtable outer;
		outer.put(i, table);
		table = outer;
	}
	std::string bytes;
	EXPECT_FALSE(Codec::encodeTable(table, bytes));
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
	// Nine puts leave six entries. The second int 3, minus zero and the equal inner table each
	// replace an existing value, while NaN equals nothing, so both NaN puts add an entry.
	ASSERT_EQ(table.getSize(), 6u);
	EXPECT_EQ(EG::ValueObject<EG::JString>(*table.getValue(3)).getDataCopy().str(), "int three again");
	EXPECT_EQ(EG::ValueObject<EG::JString>(*table.getValue(static_cast<short>(3))).getDataCopy().str(), "short three");
	EXPECT_EQ(EG::ValueObject<EG::JString>(*table.getValue(0.0)).getDataCopy().str(), "minus zero is zero");
	EXPECT_EQ(EG::ValueObject<EG::JString>(*table.getValue(inner)).getDataCopy().str(), "an equal table is the same key");
	EXPECT_EQ(table.getValue(std::nan("")), nullptr);
	// Replacing a value keeps the key's place: int 3 is still first although it was put again
	// last.
	EXPECT_EQ(table.getKeys()[0], EG::toObject(3));
	EXPECT_EQ(table.getKeys()[2], EG::toObject(0.0));

	// Removing keeps the others in order and findable.
	EXPECT_TRUE(table.remove(static_cast<short>(3)));
	EXPECT_FALSE(table.remove(static_cast<short>(3)));
	ASSERT_EQ(table.getSize(), 5u);
	// With the short 3 gone, 0.0 moves from index 2 to 1. The look-ups after it check that keys
	// behind the gap are still found at their new places.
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
	// The NaN key cannot be found even in the same table, so equality must not take a shortcut
	// when both sides are one object.
	EXPECT_NE(n, n);
}

TEST(PhotonValues, NearIdenticalKeysCostLogarithmicComparisons)
{
	// The content an attacker raises: 1,024 keys that differ only in their last characters.
	const std::string prefix(33, 'k');
	for(const int count : {256, 1024})
	{
		EG::Hashtable table;
		for(int i = 0; i < count; ++i)
			table.put(prefix + std::to_string(100000 + i), i);
		std::string bytes;
		ASSERT_TRUE(Codec::encodeTable(table, bytes));
		EXPECT_LE(bytes.size(), TarnPhoton::Limits::kMaxEventContentBytes);

		const std::uint64_t before = TarnPhoton::ValueProbe::keyComparisonsOnThisThread();
		EG::Hashtable decoded;
		ASSERT_TRUE(Codec::decodeTable(bytes, decoded));
		// The table comparison has to stay between this reading and the next, because the second
		// difference is taken to be its cost alone.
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
		// The cap is one below the real count, so the table is refused by the narrowest margin.
		EXPECT_FALSE(Codec::decodeTable(bytes, decoded, &error, count - 1));
		EXPECT_EQ(error, "too many entries");
		EXPECT_EQ(TarnPhoton::ValueProbe::keyComparisonsOnThisThread(), beforeRefusal);
	}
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
	// "a" takes 10 in its old place, the null removes "b", and the new "d" goes to the end,
	// leaving a, c, d.
	const EG::Hashtable merged = Codec::mergeChanges(base, changes);
	ASSERT_EQ(merged.getSize(), 3u);
	EXPECT_EQ(merged.getKeys()[0], EG::toObject("a"));
	EXPECT_EQ(merged.getKeys()[1], EG::toObject("c"));
	EXPECT_EQ(merged.getKeys()[2], EG::toObject("d"));
	EXPECT_EQ(*merged.getValue("a"), EG::toObject(10));
}
} // namespace
