// The JSON object converter on a small package of test structs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "Core/MathTypes.h"
#include "Serialization/JsonCodec.h"
#include "Serialization/JsonObjectConverter.h"
#include "Serialization/JsonReader.h"
#include "UObject/Object.h"

// Registers a few reflected structs and sends them through FJsonObjectConverter in both
// directions, struct to text and text to struct. The names, order and flags given in the
// IMPLEMENT_STRUCT blocks decide which keys the text holds, so those blocks and the expected texts
// have to change together. The fixture processes pending registrations before its first test, and
// the tests then write through ToJson and compare the text, or the struct read back from it. The
// last test also flips a static switch of the converter and has to put it back.
#define JSON_TEST_PACKAGE "/Script/JsonTest"

DECLARE_ENUM(EJsonTestMount, ENone, EHorse, EBike)

struct FJsonTestAccount
{
    GENERATED_STRUCT_BODY()
    FString Platform = "Guest";
    FName ID;
    FString NickName;
};

// Its defaults differ from most of what FilledPayload sets, Count 0 against -42 for example, so a
// member lost on a round trip shows up.
struct FJsonTestPayload
{
    GENERATED_STRUCT_BODY()
    int32 Count = 0;
    bool Jump = false;
    EJsonTestMount Item = EJsonTestMount::ENone;
    FVector Goal;
    FRotator Direction;
    float Speed = 0.f;
    double Precise = 0.0;
    int64 Big = 0;
    uint8 Small = 0;
    FName Tag;
    FText Caption;
    TArray<FName> Emotes;
    TMap<FString, int32> Scores;
    TMap<EJsonTestMount, float> MountSpeeds;
    FJsonTestAccount Account;
    int32 MeshID = 0;
    float Scratch = 0.f; // transient
    int32 Legacy = 0;    // deprecated
};

// One member of each kind between two plain ints, for the wrong-kind rule.
struct FJsonTestKinds
{
    GENERATED_STRUCT_BODY()
    int32 Before = 0;
    int32 Int = 0;
    int64 Long = 0;
    uint8 Byte = 0;
    float Float = 0.f;
    bool Flag = false;
    EJsonTestMount Mount = EJsonTestMount::ENone;
    FJsonTestAccount Nested;
    TArray<int32> List;
    TMap<FString, int32> Map;
    FString Text;
    // Starts at 7 while the tests' text offers 2, which tells a member that was not reached from
    // one that was read.
    int32 After = 7;
};

// Only kinds of the flat fast path: whole numbers of each width, a bool, a float, an
// enumeration and a struct of floats.
struct FJsonTestFlat
{
    GENERATED_STRUCT_BODY()
    uint8 Small = 0;
    int32 Int = 0;
    int64 Long = 0;
    bool Flag = false;
    float Float = 0.f;
    EJsonTestMount Mount = EJsonTestMount::ENone;
    FVector Where;
    float Scratch = 0.f; // transient
};

struct FJsonTestFloats
{
    GENERATED_STRUCT_BODY()
    TArray<float> Singles;
    TArray<double> Doubles;
};

IMPLEMENT_ENUM(EJsonTestMount, JSON_TEST_PACKAGE)
IMPLEMENT_STRUCT(FJsonTestAccount, JSON_TEST_PACKAGE)
{
    B.Member("Platform", &FJsonTestAccount::Platform, CPF_BPReadWrite)
        .Member("ID", &FJsonTestAccount::ID, CPF_BPReadWrite)
        .Member("NickName", &FJsonTestAccount::NickName, CPF_BPReadWrite);
}
// Keep these calls in the order of the struct's members: the test of written keys compares the
// whole key list, order included. CPF_Transient and CPF_Deprecated are what keep Scratch and
// Legacy out of the text.
IMPLEMENT_STRUCT(FJsonTestPayload, JSON_TEST_PACKAGE)
{
    B.Member("Count", &FJsonTestPayload::Count, CPF_BPReadWrite)
        .Member("Jump", &FJsonTestPayload::Jump, CPF_BPReadWrite)
        .Member("Item", &FJsonTestPayload::Item, CPF_BPReadWrite)
        .Member("Goal", &FJsonTestPayload::Goal, CPF_BPReadWrite)
        .Member("Direction", &FJsonTestPayload::Direction, CPF_BPReadWrite)
        .Member("Speed", &FJsonTestPayload::Speed, CPF_BPReadWrite)
        .Member("Precise", &FJsonTestPayload::Precise, CPF_BPReadWrite)
        .Member("Big", &FJsonTestPayload::Big, CPF_BPReadWrite)
        .Member("Small", &FJsonTestPayload::Small, CPF_BPReadWrite)
        .Member("Tag", &FJsonTestPayload::Tag, CPF_BPReadWrite)
        .Member("Caption", &FJsonTestPayload::Caption, CPF_BPReadWrite)
        .Member("Emotes", &FJsonTestPayload::Emotes, CPF_BPReadWrite)
        .Member("Scores", &FJsonTestPayload::Scores, CPF_BPReadWrite)
        .Member("MountSpeeds", &FJsonTestPayload::MountSpeeds, CPF_BPReadWrite)
        .Member("Account", &FJsonTestPayload::Account, CPF_BPReadWrite)
        .Member("MeshID", &FJsonTestPayload::MeshID, CPF_BPReadWrite)
        .Member("Scratch", &FJsonTestPayload::Scratch, CPF_Transient)
        .Member("Legacy", &FJsonTestPayload::Legacy, CPF_Deprecated);
}
IMPLEMENT_STRUCT(FJsonTestKinds, JSON_TEST_PACKAGE)
{
    B.Member("Before", &FJsonTestKinds::Before, CPF_None)
        .Member("Int", &FJsonTestKinds::Int, CPF_None)
        .Member("Long", &FJsonTestKinds::Long, CPF_None)
        .Member("Byte", &FJsonTestKinds::Byte, CPF_None)
        .Member("Float", &FJsonTestKinds::Float, CPF_None)
        .Member("Flag", &FJsonTestKinds::Flag, CPF_None)
        .Member("Mount", &FJsonTestKinds::Mount, CPF_None)
        .Member("Nested", &FJsonTestKinds::Nested, CPF_None)
        .Member("List", &FJsonTestKinds::List, CPF_None)
        .Member("Map", &FJsonTestKinds::Map, CPF_None)
        .Member("Text", &FJsonTestKinds::Text, CPF_None)
        .Member("After", &FJsonTestKinds::After, CPF_None);
}
IMPLEMENT_STRUCT(FJsonTestFlat, JSON_TEST_PACKAGE)
{
    B.Member("Small", &FJsonTestFlat::Small, CPF_None)
        .Member("Int", &FJsonTestFlat::Int, CPF_None)
        .Member("Long", &FJsonTestFlat::Long, CPF_None)
        .Member("Flag", &FJsonTestFlat::Flag, CPF_None)
        .Member("Float", &FJsonTestFlat::Float, CPF_None)
        .Member("Mount", &FJsonTestFlat::Mount, CPF_None)
        .Member("Where", &FJsonTestFlat::Where, CPF_None)
        .Member("Scratch", &FJsonTestFlat::Scratch, CPF_Transient);
}
IMPLEMENT_STRUCT(FJsonTestFloats, JSON_TEST_PACKAGE)
{
    // CPF_None does not keep a member out of the text; both arrays make the round trip without any
    // Blueprint access flag.
    B.Member("Singles", &FJsonTestFloats::Singles, CPF_None).Member("Doubles", &FJsonTestFloats::Doubles, CPF_None);
}

IMPLEMENT_PACKAGE_TYPES(JsonTest, JSON_TEST_PACKAGE)
{
    R.Struct<FJsonTestAccount>()
        .Struct<FJsonTestPayload>()
        .Struct<FJsonTestKinds>()
        .Struct<FJsonTestFloats>()
        .Struct<FJsonTestFlat>();
    R.Enum<EJsonTestMount>();
}

namespace
{
// A failed write is recorded by EXPECT_TRUE but does not stop the test, so the caller goes on with
// whatever Out holds.
template <typename T>
FString ToJson(const T& Value)
{
    FString Out;
    EXPECT_TRUE(FJsonObjectConverter::UStructToJsonObjectString(Value, Out));
    return Out;
}

FJsonTestPayload FilledPayload()
{
    FJsonTestPayload P;
    P.Count = -42;
    P.Jump = true;
    P.Item = EJsonTestMount::EHorse;
    P.Goal = FVector(1.5f, -2.25f, 3.f);
    P.Direction = FRotator(10.f, 0.1f, -90.f);
    // Widened to double, 0.3f is about 0.30000001192092896, so digits chosen for a double instead
    // of a float would be visible in the text.
    P.Speed = 0.3f;
    P.Precise = 0.1;
    P.Big = 9007199254740993; // 2^53 + 1: lost by a trip through double
    P.Small = 255;
    P.Tag = NAME_None;
    P.Caption = FText::FromString("Hello \"world\"\n");
    P.Emotes = {FName("Wave"), FName("Dance")};
    P.Scores = {{"alice", 3}, {"bob", -1}};
    P.MountSpeeds = {{EJsonTestMount::EHorse, 1.5f}, {EJsonTestMount::EBike, 2.f}};
    P.Account.Platform = "Kakao";
    P.Account.ID = FName("12345");
    P.Account.NickName = "Nick";
    P.MeshID = 4;
    P.Scratch = 9.f;
    P.Legacy = 9;
    return P;
}
} // namespace

class JsonObjectConverterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { FReflectionRegistry::Get().ProcessPendingRegistrations(); }
};

TEST_F(JsonObjectConverterTest, KeyRule)
{
    // The cases fit two steps in this order: lower the first letter, then turn each remaining ID
    // into Id. MeshID becomes meshID and then meshId. A bare ID becomes iD, which no longer
    // contains ID, so it stays that way. An underscore has no lower case, which leaves _Private as
    // it is.
    const std::pair<const char*, const char*> Cases[] = {
        {"ID", "iD"}, {"MeshID", "meshId"},     {"DamagePoint", "damagePoint"},
        {"X", "x"},   {"UserIDID", "userIdId"}, {"count", "count"},
        {"", ""},     {"_Private", "_Private"},
    };
    for (const auto& [Member, Key] : Cases) EXPECT_EQ(FJsonObjectConverter::StandardizeCase(Member), Key) << Member;
}

TEST_F(JsonObjectConverterTest, PrettyTextWithTabsInDeclarationOrder)
{
    FJsonTestAccount A;
    A.ID = FName("u1");
    FString Json = ToJson(A);
    // Platform and NickName still hold their defaults and are written all the same. The exact text
    // also fixes the tab, the space after the colon and the absence of a final newline.
    EXPECT_EQ(Json, "{\n\t\"platform\": \"Guest\",\n\t\"iD\": \"u1\",\n\t\"nickName\": \"\"\n}");
}

TEST_F(JsonObjectConverterTest, WritesKeysValuesAndLeavesOutTransientAndDeprecated)
{
    FString Json = ToJson(FilledPayload());
    // The plain reader reports keys as they were written. The converter's own reading ignores case
    // and would let a wrongly cased key pass.
    TSharedPtr<FJsonObject> O = FJsonObject::Parse(Json);
    ASSERT_TRUE(O) << Json;
    EXPECT_EQ(O->GetKeys(),
              (TArray<FString>{"count", "jump", "item", "goal", "direction", "speed", "precise", "big", "small", "tag",
                               "caption", "emotes", "scores", "mountSpeeds", "account", "meshId"}));
    EXPECT_EQ(O->GetStringField("item"), "EHorse");
    EXPECT_EQ(O->GetStringField("tag"), "None");
    // A trip through double would end in 992 here, because 2^53 + 1 lies between two doubles.
    EXPECT_EQ(O->GetStringField("big"), "9007199254740993");
    EXPECT_EQ(O->GetObjectField("goal")->GetKeys(), (TArray<FString>{"x", "y", "z"}));
    EXPECT_EQ(O->GetObjectField("direction")->GetKeys(), (TArray<FString>{"pitch", "yaw", "roll"}));
    EXPECT_EQ(O->GetObjectField("account")->GetStringField("iD"), "12345");
    // Map keys do not go through the key rule: EHorse keeps its capital E, where a member name
    // would lose it.
    EXPECT_EQ(O->GetObjectField("mountSpeeds")->GetKeys(), (TArray<FString>{"EHorse", "EBike"}));
    EXPECT_EQ(O->GetArrayField("emotes")[1]->AsString(), "Dance");
    // Shortest float digits, not the float's long double expansion.
    EXPECT_NE(Json.find("\"speed\": 0.3,"), FString::npos) << Json;
    // The comma belongs to the pattern: it ends the number right after 0.1, so 0.10000000149011612
    // would not match.
    EXPECT_NE(Json.find("\"yaw\": 0.1,"), FString::npos) << Json;
}

TEST_F(JsonObjectConverterTest, RoundTripRestoresEveryWrittenMember)
{
    const FJsonTestPayload Source = FilledPayload();
    FJsonTestPayload Read;
    ASSERT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(ToJson(Source), &Read));
    EXPECT_EQ(Read.Count, Source.Count);
    EXPECT_TRUE(Read.Jump);
    EXPECT_EQ(Read.Item, EJsonTestMount::EHorse);
    EXPECT_EQ(Read.Goal, Source.Goal);
    EXPECT_EQ(Read.Direction, Source.Direction);
    EXPECT_EQ(Read.Speed, Source.Speed);
    EXPECT_EQ(Read.Precise, Source.Precise);
    EXPECT_EQ(Read.Big, Source.Big);
    EXPECT_EQ(Read.Small, 255);
    EXPECT_TRUE(Read.Tag.IsNone());
    EXPECT_EQ(Read.Caption.ToString(), Source.Caption.ToString());
    EXPECT_EQ(Read.Emotes, Source.Emotes);
    EXPECT_EQ(Read.Scores, Source.Scores);
    EXPECT_EQ(Read.MountSpeeds, Source.MountSpeeds);
    EXPECT_EQ(Read.Account.Platform, "Kakao");
    EXPECT_EQ(Read.Account.ID, FName("12345"));
    EXPECT_EQ(Read.Account.NickName, "Nick");
    EXPECT_EQ(Read.MeshID, 4);
    // Source holds 9 in both of these members. The reader's own zeros remain because neither value
    // reached the text.
    EXPECT_EQ(Read.Scratch, 0.f);
    EXPECT_EQ(Read.Legacy, 0);
    // Comparing the whole text also covers a written member that is added later without a line of
    // its own above.
    EXPECT_EQ(ToJson(Read), ToJson(Source));
}

TEST_F(JsonObjectConverterTest, FloatsAndDoublesReadBackBitForBit)
{
    FJsonTestFloats Source;
    // -0.f checks that the sign of zero survives. 16777217 is 2^24 + 1, which a float cannot hold,
    // so that literal is already 16777216 before it is written.
    for (float F : {0.1f, 1.f / 3.f, -0.f, std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                    std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::lowest(), 16777217.f})
        Source.Singles.Add(F);
    for (double D : {0.1, 1.0 / 3.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()})
        Source.Doubles.Add(D);
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 Random(20240601);
    while (Source.Singles.Num() < 20000)
    {
        // Random bit patterns reach tiny and huge exponents alike. Patterns that are NaN or
        // infinite are dropped, since those are written as null, and the loop draws again until
        // the count is met.
        uint32 Bits = static_cast<uint32>(Random());
        float F;
        std::memcpy(&F, &Bits, sizeof(F));
        if (std::isfinite(F)) Source.Singles.Add(F);
    }
    while (Source.Doubles.Num() < 5000)
    {
        uint64 Bits = Random();
        double D;
        std::memcpy(&D, &Bits, sizeof(D));
        if (std::isfinite(D)) Source.Doubles.Add(D);
    }
    FJsonTestFloats Read;
    ASSERT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(ToJson(Source), &Read));
    ASSERT_EQ(Read.Singles.Num(), Source.Singles.Num());
    ASSERT_EQ(Read.Doubles.Num(), Source.Doubles.Num());
    // Bytes are compared because == takes -0.f and 0.f for equal. The counts were asserted first,
    // so the index is valid in both arrays.
    for (int32 I = 0; I < Source.Singles.Num(); ++I)
        ASSERT_EQ(std::memcmp(&Read.Singles[I], &Source.Singles[I], sizeof(float)), 0) << Source.Singles[I];
    for (int32 I = 0; I < Source.Doubles.Num(); ++I)
        ASSERT_EQ(std::memcmp(&Read.Doubles[I], &Source.Doubles[I], sizeof(double)), 0) << Source.Doubles[I];
}

TEST_F(JsonObjectConverterTest, NonFiniteFloatsAreWrittenAsNullAndKeepTheReadersValue)
{
    FJsonTestPayload Source;
    Source.Speed = std::numeric_limits<float>::quiet_NaN();
    Source.Precise = -std::numeric_limits<double>::infinity();
    FString Json = ToJson(Source);
    // JSON has no literal for NaN or infinity; null keeps the text parseable, and on reading it
    // counts as no value given.
    EXPECT_NE(Json.find("\"speed\": null"), FString::npos) << Json;
    FJsonTestPayload Read;
    // Values other than the defaults tell a member that was kept from one that was reset to zero.
    Read.Speed = 2.f;
    Read.Precise = 3.0;
    EXPECT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(Json, &Read));
    EXPECT_EQ(Read.Speed, 2.f);
    EXPECT_EQ(Read.Precise, 3.0);
}

TEST_F(JsonObjectConverterTest, MembersAreFoundIgnoringCase)
{
    for (const char* Key : {"iD", "ID", "id", "Id"})
    {
        FJsonTestAccount A;
        FString Json = FString("{\"") + Key + "\": \"player\", \"PLATFORM\": \"Kakao\"}";
        ASSERT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(Json, &A)) << Json;
        EXPECT_EQ(A.ID, FName("player")) << Key;
        EXPECT_EQ(A.Platform, "Kakao");
    }
    FJsonTestAccount A;
    // When two keys differ only in case, the one spelled the way the converter writes it supplies
    // the value, here iD over id.
    ASSERT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(FString(R"({"id": "loose", "iD": "exact"})"), &A));
    EXPECT_EQ(A.ID, FName("exact"));
}

TEST_F(JsonObjectConverterTest, AbsentAndNullKeepValues)
{
    FJsonTestPayload P = FilledPayload();
    // Goal is merged member by member: y becomes 8 while x and z keep 1.5 and 3. A null array
    // keeps its two entries instead of being emptied, and a key that matches no member is skipped
    // without an error.
    ASSERT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(
        FString(R"({"count": null, "goal": {"y": 8}, "emotes": null, "unknown": [1, 2]})"), &P));
    EXPECT_EQ(P.Count, -42);
    EXPECT_EQ(P.Goal, FVector(1.5f, 8.f, 3.f));
    EXPECT_EQ(P.Emotes.Num(), 2);
    EXPECT_EQ(P.Account.NickName, "Nick");
}

TEST_F(JsonObjectConverterTest, TextThatIsNotOneObjectLeavesTheStructUnchanged)
{
    const FString Before = ToJson(FilledPayload());
    // All of these have to be refused before the first member is set. The text with two objects
    // starts with a good count of 1, yet Count must still be -42 afterwards. 1e400 is beyond the
    // range of a double, and the byte 0xFF cannot occur in UTF-8.
    for (const char* Text : {"", "   ", "[1, 2]", "42", "\"count\"", "null", "{", "{\"count\": 1", "not json",
                             "{\"count\": 1} {\"count\": 2}", "{\"count\": NaN}", "{\"speed\": 1e400}",
                             "{\"count\": 1,}", "{\"count\": 01}", "{\"nickName\": \"\xff\"}"})
    {
        FJsonTestPayload P = FilledPayload();
        EXPECT_FALSE(FJsonObjectConverter::JsonObjectStringToUStruct(FString(Text), &P)) << Text;
        EXPECT_EQ(ToJson(P), Before) << Text;
    }
}

TEST_F(JsonObjectConverterTest, WrongKindStopsThereEarlierChangedLaterKept)
{
    struct FCase
    {
        const char* Key;
        const char* Value;
    };
    // The numbers sit just past a limit where there is one: 2147483648 is one more than int32
    // holds, and 1e39 fits a double but not a float. Kinds are not converted into each other, so
    // "5" is no int and 1 is no bool. The cases [1, "x"] and {"nickName": {}} go wrong inside a
    // container or nested struct.
    const FCase Cases[] = {
        {"int", "2147483648"},
        {"int", "-2147483649"},
        {"int", "1.5"},
        {"int", "\"5\""},
        {"int", "true"},
        {"long", "9223372036854775808"},
        {"long", "-9223372036854775809"},
        {"long", "1e19"},
        {"byte", "256"},
        {"byte", "-1"},
        {"float", "1e39"},
        {"float", "\"1\""},
        {"flag", "1"},
        {"flag", "\"true\""},
        {"mount", "\"EJsonTestMount_MAX\""},
        {"mount", "\"EJsonTestMount::EJsonTestMount_MAX\""},
        {"mount", "\"Unicorn\""},
        {"mount", "\"\""},
        {"mount", "1"},
        {"nested", "[]"},
        {"nested", "\"x\""},
        {"nested", "{\"nickName\": {}}"},
        {"list", "{}"},
        {"list", "[1, \"x\"]"},
        {"list", "7"},
        {"map", "[]"},
        {"map", "{\"a\": \"x\"}"},
        {"text", "[1]"},
        {"text", "{}"},
    };
    for (const FCase& C : Cases)
    {
        FJsonTestKinds K;
        // List and Map start with an entry so that a half-read replacement would show: after [1,
        // "x"] fails, List must still be {5}, not {1}.
        K.List = {5};
        K.Map = {{"k", 1}};
        FJsonTestKinds Expected = K;
        Expected.Before = 1;
        FString Json = FString("{\"before\": 1, \"") + C.Key + "\": " + C.Value + ", \"after\": 2}";
        // False does not mean untouched. For {"before": 1, "int": 1.5, "after": 2} Before becomes
        // 1, Int stays 0, and After keeps 7 because reading stopped at the bad value.
        EXPECT_FALSE(FJsonObjectConverter::JsonObjectStringToUStruct(Json, &K)) << Json;
        EXPECT_EQ(K.Before, 1) << Json;
        EXPECT_EQ(K.After, 7) << Json;
        EXPECT_EQ(ToJson(K), ToJson(Expected)) << Json;
    }
}

TEST_F(JsonObjectConverterTest, AcceptedEdgesOfEachKind)
{
    FJsonTestKinds K;
    ASSERT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(
        FString(R"({"int": -2147483648, "long": 9223372036854775807, "byte": 255, "float": 3.4028234663852886e38,
                    "flag": true, "mount": "ejsontestmount::ebike", "list": [], "map": {}, "text": 1234567890123456789})"),
        &K));
    EXPECT_EQ(K.Int, std::numeric_limits<int32>::min());
    EXPECT_EQ(K.Long, std::numeric_limits<int64>::max());
    EXPECT_EQ(K.Byte, 255);
    EXPECT_EQ(K.Float, std::numeric_limits<float>::max());
    EXPECT_TRUE(K.Flag);
    // An enumerator may carry its enumeration's name in front, and neither part needs the right
    // case.
    EXPECT_EQ(K.Mount, EJsonTestMount::EBike);
    EXPECT_TRUE(K.List.empty());
    // A number read into a string member keeps its digits; this one is too large for a double to
    // hold exactly.
    EXPECT_EQ(K.Text, "1234567890123456789");
    // A fraction of zero still makes a whole number, so 5.0 is accepted where 1.5 is refused.
    ASSERT_TRUE(
        FJsonObjectConverter::JsonObjectStringToUStruct(FString(R"({"int": 5.0, "long": -9223372036854775808})"), &K));
    EXPECT_EQ(K.Int, 5);
    EXPECT_EQ(K.Long, std::numeric_limits<int64>::min());
}

TEST_F(JsonObjectConverterTest, InvalidUtf8InAStringIsReplacedNotFatal)
{
    FJsonTestAccount A;
    A.NickName = "bad\xff";
    // The replacement happens on writing, since text that contains a raw 0xFF is refused by the
    // reader. The bad byte becomes U+FFFD, which is the three bytes EF BF BD.
    FString Json = ToJson(A);
    FJsonTestAccount Read;
    ASSERT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(Json, &Read)) << Json;
    EXPECT_EQ(Read.NickName, "bad\xEF\xBF\xBD");
}

TEST_F(JsonObjectConverterTest, BigMapsWriteAndReadWithLogLinearWork)
{
    FJsonTestKinds K;
    constexpr int32 Count = 20000;
    for (int32 I = 0; I < Count; ++I) K.Map.Add("entry-" + std::to_string(I), I);
    // The counter runs on across conversions, so the cost of this test is the difference between
    // two readings.
    const uint64 Before = JsonCodec::KeyComparisonsOnThisThread();
    FString Json;
    ASSERT_TRUE(FJsonObjectConverter::UStructToJsonObjectString(K, Json));
    FJsonTestKinds Read;
    ASSERT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(Json, &Read));
    const uint64 Work = JsonCodec::KeyComparisonsOnThisThread() - Before;
    EXPECT_EQ(Read.Map, K.Map);
    // Writing and reading each settle the keys once; the members are looked up one by one.
    const uint64 N = Count;
    // For 20000 keys bit_width is 15, so the limit is 2 * 20000 * 2 * 15 + 768 = 1200768
    // comparisons. Comparing the keys pairwise would take about 200 million.
    EXPECT_LE(Work, 2 * N * 2 * std::bit_width(N) + 64 * 12);
}

// Flat structs skip the document; the text and the reading must be the document's.
TEST_F(JsonObjectConverterTest, FlatStructsWriteAndReadAsTheDocumentDoes)
{
    // Turns the fast path off for as long as an instance lives. The destructor sets it to true
    // rather than to its earlier value, so instances must not be nested: the inner one would
    // switch the path on too early.
    struct FDocumentOnly
    {
        FDocumentOnly() { FJsonObjectConverter::SetFlatStructFastPath(false); }
        ~FDocumentOnly() { FJsonObjectConverter::SetFlatStructFastPath(true); }
    };
    auto Document = [](const FJsonTestFlat& V) {
        FDocumentOnly Only;
        return ToJson(V);
    };
    // %a prints a float exactly and keeps the sign of zero. Comparing text also lets two NaN
    // values agree, which == would not.
    auto Bits = [](const FJsonTestFlat& V) {
        return FString::Printf("%u %d %lld %d %a %d %a %a %a", V.Small, V.Int, static_cast<long long>(V.Long), V.Flag,
                               V.Float, static_cast<int>(V.Mount), V.Where.X, V.Where.Y, V.Where.Z);
    };
    FJsonTestFlat Values[4];
    Values[1].Small = 255;
    Values[1].Int = INT32_MIN;
    Values[1].Long = INT64_MAX;
    Values[1].Flag = true;
    Values[1].Float = 0.1f;
    Values[1].Mount = EJsonTestMount::EBike;
    Values[1].Where = FVector(-0.f, 1e-45f, 3.4028235e38f);
    Values[2].Float = std::numeric_limits<float>::quiet_NaN();
    // No enumerator has the value 9, so both paths have to treat a nameless value alike.
    Values[2].Mount = static_cast<EJsonTestMount>(9); // no name
    Values[2].Where = FVector(300.5f, 123456789.f, 7e-5f);
    Values[3].Long = INT64_MIN;
    Values[3].Float = 1e16f;
    for (const FJsonTestFlat& V : Values) EXPECT_EQ(ToJson(V), Document(V)) << Bits(V);

    // The repeated where key matters because a parsed document keeps the last value of a key,
    // while reading members as they come could also apply the first. The text with a stray x sets
    // a good int before the error shows, so the fast path must not leave that int behind.
    const char* Texts[] = {
        "{\"small\": 256}",
        "{\"small\": 255, \"int\": 2147483648}",
        "{\"long\": 9223372036854775808}",
        "{\"long\": -9223372036854775808, \"flag\": 1}",
        "{\"float\": 3.5e38}",
        "{\"mount\": \"ebike\"}",
        "{\"mount\": \"EJsonTestMount_MAX\"}",
        "{\"where\": {\"x\": 1, \"Y\": 2, \"y\": 3}, \"where\": {\"z\": 4}}",
        "{\"where\": [1], \"int\": 5}",
        "{\"WHERE\": {\"z\": \"1\"}, \"small\": 3}",
        "{\"scratch\": 1, \"int\": 2.0}",
        "{\"int\": 9007199254740994.0}",
        "{\"int\": 1} x",
        "[1]",
        "{\"int\": 01}",
        "\xef\xbb\xbf{\"int\": 6}",
    };
    for (const char* Text : Texts)
    {
        // Both start from the same values, few of them defaults, so a member that one path resets
        // or skips makes the two differ.
        FJsonTestFlat Fast = Values[1], Slow = Values[1];
        const bool bFast = FJsonObjectConverter::JsonObjectStringToUStruct(Text, &Fast);
        bool bSlow = false;
        {
            // The inner block limits the switch to this one call; the next text is read by the
            // fast path again.
            FDocumentOnly Only;
            bSlow = FJsonObjectConverter::JsonObjectStringToUStruct(Text, &Slow);
        }
        EXPECT_EQ(bFast, bSlow) << Text;
        EXPECT_EQ(Bits(Fast), Bits(Slow)) << Text;
    }
}
