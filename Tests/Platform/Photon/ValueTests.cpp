#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhotonTestSupport.h"
#include "ValueCodec.h"

namespace
{
using namespace PhotonTest;
namespace Codec = TarnPhoton::Codec;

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

TEST(PhotonValues, DecoderRefusesBadInput)
{
	// Tables nested one level deeper than allowed, each holding the next under a null key.
	std::string deep;
	for(int i = 0; i < TarnPhoton::Limits::kMaxValueDepth + 2; ++i)
		deep += std::string("h\x01*", 3);
	deep += "*";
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
	for(int i = 0; i < TarnPhoton::Limits::kMaxValueDepth + 1; ++i)
	{
		EG::Hashtable outer;
		outer.put(i, table);
		table = outer;
	}
	std::string bytes;
	EXPECT_FALSE(Codec::encodeTable(table, bytes));
}
} // namespace
