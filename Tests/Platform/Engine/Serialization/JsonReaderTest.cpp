// The plain JSON reader: documents as the login profile and the update file list use them.
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "Serialization/JsonCodec.h"
#include "Serialization/JsonReader.h"

// Parses small documents with FJsonObject and checks what its accessors give back. Parse returns
// null unless the text is exactly one object, so the tests assert the pointer before they use it.
// The Get accessors answer a missing field with an empty value such as 0, an empty string or null,
// while the TryGet ones return false and leave the caller's variable alone. The last tests bound
// nesting depth and the number of key comparisons.
TEST(JsonReaderTest, OnlyOneObjectParses)
{
    for (const char* Text : {"", "[]", "1", "\"s\"", "null", "{", "{} {}", "{\"a\": }", "{'a': 1}", "{\"a\": 1e400}"})
        EXPECT_EQ(FJsonObject::Parse(Text), nullptr) << Text;
    EXPECT_NE(FJsonObject::Parse(" {} \n"), nullptr);
}

TEST(JsonReaderTest, StringFieldReadsScalarsAsText)
{
    // The integers are past 2^53, where a double starts to lose whole numbers, and big is 2^64 -
    // 1, which int64 cannot hold. Their text must come back digit for digit.
    TSharedPtr<FJsonObject> O = FJsonObject::Parse(R"({"id": 1234567890123456789, "neg": -9007199254740993,
        "big": 18446744073709551615, "ratio": 0.1, "name": "kim", "on": true, "none": null, "list": [1],
        "obj": {}})");
    ASSERT_TRUE(O);
    const std::pair<const char*, const char*> Cases[] = {
        {"id", "1234567890123456789"},
        {"neg", "-9007199254740993"},
        {"big", "18446744073709551615"},
        {"ratio", "0.1"},
        {"name", "kim"},
        {"on", "true"},
        {"none", ""},
        {"list", ""},
        {"obj", ""},
        {"missing", ""},
    };
    for (const auto& [Key, Text] : Cases) EXPECT_EQ(O->GetStringField(Key), Text) << Key;
    FString S = "kept";
    EXPECT_FALSE(O->TryGetStringField("missing", S));
    EXPECT_FALSE(O->TryGetStringField("obj", S));
    EXPECT_EQ(S, "kept");
    EXPECT_TRUE(O->TryGetStringField("id", S));
}

TEST(JsonReaderTest, NumbersReadExactlyOrNotAtAll)
{
    TSharedPtr<FJsonObject> O = FJsonObject::Parse(R"({"cdn": 1, "id": 9007199254740993, "half": 2.5,
        "wide": 4294967296, "text": "3", "whole": 7.0})");
    ASSERT_TRUE(O);
    int64 L = 0;
    EXPECT_TRUE(O->TryGetNumberField("id", L));
    EXPECT_EQ(L, 9007199254740993);
    int32 I = -1;
    EXPECT_TRUE(O->TryGetNumberField("cdn", I));
    EXPECT_EQ(I, 1);
    EXPECT_TRUE(O->TryGetNumberField("whole", I));
    EXPECT_EQ(I, 7);
    // Reset so that the three refusals below can be seen to leave it alone. 4294967296 is 2^32,
    // which would become 0 if it were simply cut to 32 bits.
    I = -1;
    EXPECT_FALSE(O->TryGetNumberField("wide", I));
    EXPECT_FALSE(O->TryGetNumberField("half", I));
    EXPECT_FALSE(O->TryGetNumberField("text", I));
    EXPECT_EQ(I, -1);
    double D = 0;
    EXPECT_TRUE(O->TryGetNumberField("half", D));
    EXPECT_EQ(D, 2.5);
    EXPECT_FALSE(O->TryGetNumberField("text", D));
    EXPECT_EQ(O->GetNumberField("missing"), 0.0);
}

TEST(JsonReaderTest, NestedObjectsAndArraysOutliveTheirParent)
{
    TSharedPtr<FJsonObject> Properties;
    TArray<TSharedPtr<FJsonValue>> Files;
    {
        // O is released at the end of this block, so Properties and Files must keep what they
        // refer to alive on their own.
        TSharedPtr<FJsonObject> O = FJsonObject::Parse(R"({"properties": {"nickname": "Kim", "profile_image": "p.png"},
            "filelist": [{"size": 10, "md5": "ab", "filename": "a.pak"}, 3], "flat": 1})");
        ASSERT_TRUE(O);
        EXPECT_EQ(O->GetObjectField("flat"), nullptr);
        EXPECT_EQ(O->GetObjectField("missing"), nullptr);
        EXPECT_TRUE(O->GetArrayField("flat").empty());
        Properties = O->GetObjectField("properties");
        Files = O->GetArrayField("filelist");
    }
    ASSERT_TRUE(Properties);
    EXPECT_EQ(Properties->GetStringField("nickname"), "Kim");
    EXPECT_EQ(Properties->GetStringField("profile_image"), "p.png");
    ASSERT_EQ(Files.Num(), 2);
    TSharedPtr<FJsonObject> File = Files[0]->AsObject();
    ASSERT_TRUE(File);
    EXPECT_EQ(File->GetNumberField("size"), 10.0);
    EXPECT_EQ(File->GetStringField("filename"), "a.pak");
    EXPECT_EQ(Files[1]->AsObject(), nullptr);
    EXPECT_EQ(Files[1]->GetType(), EJson::Number);
}

TEST(JsonReaderTest, KeysInDocumentOrderAndFieldsFoundIgnoringCase)
{
    TSharedPtr<FJsonObject> O = FJsonObject::Parse(R"({"zeta": 1, "Alpha": null, "ID": "upper", "id": "lower"})");
    ASSERT_TRUE(O);
    EXPECT_EQ(O->GetKeys(), (TArray<FString>{"zeta", "Alpha", "ID", "id"}));
    // A field whose value is null still counts as present.
    EXPECT_TRUE(O->HasField("alpha"));
    EXPECT_FALSE(O->HasField("beta"));
    EXPECT_EQ(O->GetStringField("id"), "lower");
    // An exact spelling is preferred, which gives lower for id. Id matches neither key exactly, so
    // the first one that matches without case, ID, is taken.
    EXPECT_EQ(O->GetStringField("Id"), "upper");
    bool B = true;
    EXPECT_FALSE(O->TryGetBoolField("zeta", B));
    EXPECT_FALSE(O->GetBoolField("missing"));
}

TEST(JsonReaderTest, ARepeatedKeyKeepsItsFirstPlaceAndItsLastValue)
{
    // The key a keeps its place before b although its final value, 5, comes last in the text.
    TSharedPtr<FJsonObject> O = FJsonObject::Parse(R"({"a": 1, "b": {"x": 1, "x": 2}, "a": 3, "c": 4, "a": 5})");
    ASSERT_TRUE(O);
    EXPECT_EQ(O->GetKeys(), (TArray<FString>{"a", "b", "c"}));
    EXPECT_EQ(O->GetNumberField("a"), 5);
    EXPECT_EQ(O->GetObjectField("b")->GetKeys(), TArray<FString>{"x"});
    EXPECT_EQ(O->GetObjectField("b")->GetNumberField("x"), 2);
}

TEST(JsonReaderTest, NestingIsBounded)
{
    // Depth counts the outer object, so Nested(3) is {"a": [[]]}. It must be at least 1, or the
    // unsigned subtraction wraps round.
    auto Nested = [](size_t Depth) {
        return "{\"a\": " + std::string(Depth - 1, '[') + std::string(Depth - 1, ']') + "}";
    };
    // 256 levels, the document's own object counted, and not one more.
    static_assert(JsonCodec::MaxParseDepth == 256);
    EXPECT_NE(FJsonObject::Parse(Nested(256)), nullptr);
    EXPECT_EQ(FJsonObject::Parse(Nested(257)), nullptr);
    EXPECT_EQ(FJsonObject::Parse("{\"a\": " + std::string(100000, '[')), nullptr);
}

TEST(JsonReaderTest, ManyKeysParseWithLogLinearWorkInDocumentOrder)
{
    for (const int Count : {1000, 100000})
    {
        std::string Text = "{";
        // Counting down makes the document order differ from a sorted one, so returning sorted
        // keys would fail the check of Keys[0].
        for (int I = Count - 1; I >= 0; --I) Text += "\"key-" + std::to_string(I) + "\": " + std::to_string(I) + ",";
        Text += "\"last\": true}";
        const uint64 Before = JsonCodec::KeyComparisonsOnThisThread();
        TSharedPtr<FJsonObject> O = FJsonObject::Parse(Text);
        const uint64 Work = JsonCodec::KeyComparisonsOnThisThread() - Before;
        ASSERT_TRUE(O);
        const uint64 N = static_cast<uint64>(Count) + 1;
        // For 1000 entries N is 1001 and bit_width is 10, a limit of 20020 comparisons; comparing
        // pairwise would need about 500000.
        EXPECT_LE(Work, N * 2 * std::bit_width(N)) << Count;
        const TArray<FString> Keys = O->GetKeys();
        ASSERT_EQ(Keys.Num(), Count + 1);
        EXPECT_EQ(Keys[0], "key-" + std::to_string(Count - 1));
        EXPECT_EQ(Keys[Count], "last");
        EXPECT_EQ(O->GetNumberField("key-0"), 0);
    }
}
