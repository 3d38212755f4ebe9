// The payloads as other players receive them: JSON keys and values on the wire, how partial and
// hostile texts read, and the zlib pair with its limits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <zlib.h>

#include "Engine/Engine.h"
#include "Serialization/JsonObjectConverter.h"
#include "Serialization/JsonReader.h"
#include "ZOLPayload.h"

namespace
{
// SetUp runs before each test of the fixture, so InitReflection is called many times in one
// process and has to bear being repeated.
class ZOLPayload : public ::testing::Test
{
protected:
    void SetUp() override { InitReflection(); }
};

// A text that does not parse gives a null object; returning no keys for it turns that into a
// failed comparison instead of a crash.
TArray<FString> Keys(const TSharedPtr<FJsonObject>& Object) { return Object ? Object->GetKeys() : TArray<FString>(); }

// The lists compare in order, so the order of members is fixed along with their names. The first
// letter of a property is lowered and a remaining "ID" becomes "Id": MeshID is written "meshId",
// but ID becomes "iD", which no longer contains "ID".
TEST_F(ZOLPayload, KeysOnTheWire)
{
    FHit Hit;
    Hit.DamagePoint = 10;
    Hit.Radius = 50.f;
    Hit.Location = FVector(1.f, 2.f, 3.f);
    Hit.CauserPhotonNr = 2;
    FUserMovement Movement;
    Movement.Item = EItem::EHorse;
    FUserSession Session;
    Session.Account.ID = FName("alice");
    Session.Player.MeshID = 3;

    const FString HitJson = HitToJson(Hit);
    const FString HitReturnJson = HitReturnToJson(FHitReturn());
    const FString MovementJson = UserMovementToJson(Movement);
    const FString SessionJson = UserSessionToJson(Session);
    for (const FString* Json : {&HitJson, &HitReturnJson, &MovementJson, &SessionJson})
        EXPECT_TRUE(Json->StartsWith("{\n")) << *Json; // pretty-printed

    const auto HitObject = FJsonObject::Parse(HitJson);
    EXPECT_EQ(Keys(HitObject), (TArray<FString>{"damagePoint", "radius", "location", "causerPhotonNr"}));
    EXPECT_EQ(Keys(HitObject->GetObjectField("location")), (TArray<FString>{"x", "y", "z"}));
    EXPECT_EQ(Keys(FJsonObject::Parse(HitReturnJson)), (TArray<FString>{"overlapedPhotonNr", "causerPhotonNr"}));

    const auto MovementObject = FJsonObject::Parse(MovementJson);
    EXPECT_EQ(Keys(MovementObject),
              (TArray<FString>{"count", "jump", "riding", "item", "goal", "location", "direction"}));
    // An enum travels by its entry's name, so reordering the entries leaves the text alone while
    // renaming one changes it.
    EXPECT_EQ(MovementObject->GetStringField("item"), "EHorse");
    EXPECT_EQ(Keys(MovementObject->GetObjectField("direction")), (TArray<FString>{"pitch", "yaw", "roll"}));

    const auto SessionObject = FJsonObject::Parse(SessionJson);
    EXPECT_EQ(Keys(SessionObject), (TArray<FString>{"account", "player"}));
    const auto Account = SessionObject->GetObjectField("account");
    EXPECT_EQ(Keys(Account), (TArray<FString>{"platform", "iD", "nickName", "profileImage", "connectedAt"}));
    EXPECT_EQ(Account->GetStringField("iD"), "alice");
    const auto Player = SessionObject->GetObjectField("player");
    EXPECT_EQ(Keys(Player), (TArray<FString>{"meshId", "name", "gold", "vehicle", "emote"}));
    EXPECT_EQ(Player->GetNumberField("meshId"), 3);
}

TEST_F(ZOLPayload, RoundTrips)
{
    FHit Hit;
    Hit.DamagePoint = 10;
    Hit.Radius = 50.f;
    Hit.Location = FVector(1.f, 2.f, 3.f);
    Hit.CauserPhotonNr = 2;
    FHit HitBack;
    JsonToHit(HitBack, HitToJson(Hit));
    EXPECT_EQ(HitBack.DamagePoint, 10);
    EXPECT_EQ(HitBack.Radius, 50.f);
    EXPECT_EQ(HitBack.Location, FVector(1.f, 2.f, 3.f));
    EXPECT_EQ(HitBack.CauserPhotonNr, 2);

    FHitReturn HitReturn;
    HitReturn.OverlapedPhotonNr = 4;
    HitReturn.CauserPhotonNr = -1;
    FHitReturn HitReturnBack;
    JsonToHitReturn(HitReturnBack, HitReturnToJson(HitReturn));
    EXPECT_EQ(HitReturnBack.OverlapedPhotonNr, 4);
    EXPECT_EQ(HitReturnBack.CauserPhotonNr, -1);

    FUserMovement Movement;
    Movement.Count = 7;
    Movement.Jump = true;
    Movement.Riding = true;
    Movement.Item = EItem::EHorse;
    // 0.1 has no exact binary form. The comparison below is exact, so the text must carry enough
    // digits to give back the very same float.
    Movement.Goal = FVector(0.1f, -2.5f, 1e6f);
    Movement.Location = FVector(3.f, 4.f, 5.f);
    Movement.Direction = FRotator(0.f, 271.25f, -0.5f);
    FUserMovement MovementBack;
    JsonToUserMovement(MovementBack, UserMovementToJson(Movement));
    EXPECT_EQ(MovementBack.Count, 7);
    EXPECT_TRUE(MovementBack.Jump);
    EXPECT_TRUE(MovementBack.Riding);
    EXPECT_EQ(MovementBack.Item, EItem::EHorse);
    EXPECT_EQ(MovementBack.Goal, Movement.Goal);
    EXPECT_EQ(MovementBack.Location, Movement.Location);
    EXPECT_EQ(MovementBack.Direction, Movement.Direction);

    // Names outside ASCII have to survive both as FString and as FName, and the two name lists
    // must keep their order.
    FUserSession Session;
    Session.Account.Platform = "Kakao";
    Session.Account.ID = FName("앨리스");
    Session.Account.NickName = "앨리스";
    Session.Player.MeshID = 2;
    Session.Player.Name = "앨리스";
    Session.Player.Gold = 5;
    Session.Player.Vehicle = {FName("EHorse"), FName("EScooter")};
    Session.Player.Emote = {FName("ESmile")};
    FUserSession SessionBack;
    JsonToUserSession(SessionBack, UserSessionToJson(Session));
    EXPECT_EQ(SessionBack.Account.Platform, "Kakao");
    EXPECT_EQ(SessionBack.Account.ID, FName("앨리스"));
    EXPECT_EQ(SessionBack.Account.NickName, "앨리스");
    EXPECT_EQ(SessionBack.Player.MeshID, 2);
    EXPECT_EQ(SessionBack.Player.Name, "앨리스");
    EXPECT_EQ(SessionBack.Player.Gold, 5);
    EXPECT_EQ(SessionBack.Player.Vehicle, Session.Player.Vehicle);
    EXPECT_EQ(SessionBack.Player.Emote, Session.Player.Emote);
}

// Keys match whatever their case, and a member the text lacks keeps the value the struct was built
// with, here "Guest" and 10000.
TEST_F(ZOLPayload, KeysReadIgnoringCase)
{
    for (const char* Key : {"iD", "ID", "id"})
    {
        FUserSession Session;
        JsonToUserSession(Session, FString("{\"account\":{\"") + Key + "\":\"bob\"},\"player\":{\"MESHID\":4}}");
        EXPECT_EQ(Session.Account.ID, FName("bob")) << Key;
        EXPECT_EQ(Session.Player.MeshID, 4) << Key;
        EXPECT_EQ(Session.Account.Platform, "Guest") << "absent members keep their values";
        EXPECT_EQ(Session.Player.Gold, 10000);
    }
}

// A peer's text can stop the reading part-way; what was read stays, the rest keeps its value.
TEST_F(ZOLPayload, HostileTextsReadUpToTheFirstWrongKind)
{
    // Members are read in the struct's order and reading stops at the first that fails. With the
    // unknown item name, count is already 3, item stays EScooter and goal is never reached, so its
    // X stays 9. A null is no failure: it is skipped, and the goal after it is still read.
    const struct
    {
        const char* What;
        const char* Json;
        int32 Count;
        EItem Item;
        float GoalX;
    } Cases[] = {
        {"not JSON", "damage!", 9, EItem::EScooter, 9.f},
        {"a JSON array", "[1,2]", 9, EItem::EScooter, 9.f},
        {"count beyond int32", "{\"count\":4294967296,\"item\":\"EHorse\"}", 9, EItem::EScooter, 9.f},
        {"count with a fraction", "{\"count\":1.5,\"item\":\"EHorse\"}", 9, EItem::EScooter, 9.f},
        {"unknown item name", "{\"count\":3,\"item\":\"ERocket\",\"goal\":{\"x\":1}}", 3, EItem::EScooter, 9.f},
        {"item the _MAX entry", "{\"count\":3,\"item\":\"EItem_MAX\",\"goal\":{\"x\":1}}", 3, EItem::EScooter, 9.f},
        {"item as a number", "{\"count\":3,\"item\":1,\"goal\":{\"x\":1}}", 3, EItem::EScooter, 9.f},
        {"goal x beyond float", "{\"count\":3,\"item\":\"EHorse\",\"goal\":{\"x\":1e39}}", 3, EItem::EHorse, 9.f},
        {"nulls keep values", "{\"count\":null,\"item\":null,\"goal\":{\"x\":1}}", 9, EItem::EScooter, 1.f},
    };
    for (const auto& Case : Cases)
    {
        // These start values differ from the ones in the texts, so a 9 or EScooter afterwards
        // means that the member was left untouched.
        FUserMovement Movement;
        Movement.Count = 9;
        Movement.Item = EItem::EScooter;
        Movement.Goal = FVector(9.f, 9.f, 9.f);
        JsonToUserMovement(Movement, Case.Json);
        EXPECT_EQ(Movement.Count, Case.Count) << Case.What;
        EXPECT_EQ(Movement.Item, Case.Item) << Case.What;
        EXPECT_EQ(Movement.Goal.X, Case.GoalX) << Case.What;
    }

    FHit Hit;
    Hit.DamagePoint = 5;
    JsonToHit(Hit, "not json at all");
    EXPECT_EQ(Hit.DamagePoint, 5);
}

// The texts as they travel, byte for byte: what other players' games parse.
TEST_F(ZOLPayload, TextsOnTheWireAreExact)
{
    // The extremes of each kind: the smallest int32, a negative zero that must keep its sign, the
    // largest float and the smallest denormal. 123456789 is no float; the nearest is 123456792,
    // and that is what gets written. NaN and infinity have no JSON number and become null.
    FUserMovement Edges;
    Edges.Count = std::numeric_limits<int32>::min();
    Edges.Jump = true;
    Edges.Item = EItem::EScooter;
    Edges.Goal = FVector(0.1f, -0.f, 1e-5f);
    Edges.Location = FVector(3.4028235e38f, 1e-45f, 1e16f);
    Edges.Direction = FRotator(std::nanf(""), std::numeric_limits<float>::infinity(), 123456789.f);
    FUserMovement Plain;
    Plain.Item = static_cast<EItem>(200); // no such item: an empty name
    // A third needs eight digits to be told from its neighbouring floats, while 271.25 is exact
    // and gets no padding.
    Plain.Direction = FRotator(-2.5f, 271.25f, 0.33333334f);
    FHitReturn HitReturn;
    HitReturn.OverlapedPhotonNr = 4;
    HitReturn.CauserPhotonNr = -1;

    // Layout counts too: tabs, bare line feeds, no line break at the end, and ".0" after whole
    // floats but not after integers.
    EXPECT_EQ(UserMovementToJson(Edges),
              "{\n\t\"count\": -2147483648,\n\t\"jump\": true,\n\t\"riding\": false,\n\t\"item\": \"EScooter\",\n"
              "\t\"goal\": {\n\t\t\"x\": 0.1,\n\t\t\"y\": -0.0,\n\t\t\"z\": 1e-05\n\t},\n"
              "\t\"location\": {\n\t\t\"x\": 3.4028235e+38,\n\t\t\"y\": 1e-45,\n\t\t\"z\": 1e+16\n\t},\n"
              "\t\"direction\": {\n\t\t\"pitch\": null,\n\t\t\"yaw\": null,\n\t\t\"roll\": 123456792.0\n\t}\n}");
    EXPECT_EQ(UserMovementToJson(Plain),
              "{\n\t\"count\": 0,\n\t\"jump\": false,\n\t\"riding\": false,\n\t\"item\": \"\",\n"
              "\t\"goal\": {\n\t\t\"x\": 0.0,\n\t\t\"y\": 0.0,\n\t\t\"z\": 0.0\n\t},\n"
              "\t\"location\": {\n\t\t\"x\": 0.0,\n\t\t\"y\": 0.0,\n\t\t\"z\": 0.0\n\t},\n"
              "\t\"direction\": {\n\t\t\"pitch\": -2.5,\n\t\t\"yaw\": 271.25,\n\t\t\"roll\": 0.33333334\n\t}\n}");
    EXPECT_EQ(HitReturnToJson(HitReturn), "{\n\t\"overlapedPhotonNr\": 4,\n\t\"causerPhotonNr\": -1\n}");
}

// The payloads take the converter's fast path for flat structs, and must stay the equal of its
// document path: the same text for every value, the same reading of every text.
uint32_t Next(uint32_t& State)
{
    // A linear congruential step; unsigned overflow wraps, which the sequence relies on. The state
    // belongs to the caller, so a fixed seed repeats the same values and a failing index can be
    // run again.
    State = State * 1664525u + 1013904223u;
    return State;
}

float AnyFloat(uint32_t& State)
{
    // Every kind: bit patterns (denormals, NaNs, infinities), small whole numbers, game-like values.
    switch (Next(State) % 4)
    {
    case 0: return std::bit_cast<float>(Next(State));
    // The remainder is 0 to 2000, so the result runs from -1000 to 1000. The cast to signed comes
    // before the subtraction, as an unsigned one would wrap for the lower half.
    case 1: return static_cast<float>(static_cast<int32_t>(Next(State) % 2001) - 1000);
    // Steps of 1/64 between -15625 and 15625, all of them exact in a float.
    case 2: return static_cast<float>(static_cast<int32_t>(Next(State) % 2000001) - 1000000) / 64.f;
    // The whole signed range scaled down to about plus or minus 2.1 million, mostly with fractions
    // that are not exact.
    default: return static_cast<float>(static_cast<int32_t>(Next(State))) * 1e-3f;
    }
}

FUserMovement AnyMovement(uint32_t& State)
{
    FUserMovement M;
    M.Count = static_cast<int32>(Next(State));
    M.Jump = Next(State) % 2;
    M.Riding = Next(State) % 2;
    M.Item = static_cast<EItem>(Next(State) % 30); // past the last name too
    // The order in which arguments are evaluated is left to the compiler, so the same seed may put
    // the draws into X, Y and Z differently elsewhere. The tests compare two treatments of one
    // value and do not depend on it.
    M.Goal = FVector(AnyFloat(State), AnyFloat(State), AnyFloat(State));
    M.Location = FVector(AnyFloat(State), AnyFloat(State), AnyFloat(State));
    M.Direction = FRotator(AnyFloat(State), AnyFloat(State), AnyFloat(State));
    return M;
}

// The converter with every struct going through the document, while it lives.
struct FDocumentPath
{
    FDocumentPath() { FJsonObjectConverter::SetFlatStructFastPath(false); }
    // Sets the switch to true instead of back to what it was, so these objects must not be nested:
    // the end of the inner one would turn the fast path on again for the outer one.
    ~FDocumentPath() { FJsonObjectConverter::SetFlatStructFastPath(true); }
};

// The guard lives to the end of the function, so the conversion runs on the document path. The
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
template <typename T>
FString ConverterText(const T& Value)
{
    FDocumentPath Document;
    FString Json;
    EXPECT_TRUE(FJsonObjectConverter::UStructToJsonObjectString(Value, Json));
    return Json;
}

// The result is ignored on purpose: many of the texts are meant to fail, and what counts is the
// state in which a failed reading leaves the value.
template <typename T>
void ConverterRead(const FString& Text, T& Value)
{
    FDocumentPath Document;
    (void)FJsonObjectConverter::JsonObjectStringToUStruct(Text, &Value);
}

TEST_F(ZOLPayload, WritingMatchesTheConverterForAnyValue)
{
    // A sweep through the magnitudes of world coordinates, both signs.
    for (uint32_t Bits = std::bit_cast<uint32_t>(200.f); Bits < std::bit_cast<uint32_t>(4e7f); Bits += 4099)
    {
        // The loop steps through bit patterns, which for positive floats rise in the same order as
        // the values. A step of 4099 gives about 2046 values for each doubling, so small and large
        // magnitudes are covered equally.
        FHit Hit;
        Hit.Radius = std::bit_cast<float>(Bits);
        // The neighbouring float differs in the last bit only, so its text must differ from that
        // of the radius; a writer that drops a digit would show here.
        Hit.Location = FVector(-Hit.Radius, std::nextafter(Hit.Radius, 0.f), 0.f);
        ASSERT_EQ(HitToJson(Hit), ConverterText(Hit)) << Hit.Radius;
    }
    // A fixed seed: the index printed on failure leads back to the same movement.
    uint32_t State = 7;
    for (int I = 0; I < 20000; ++I)
    {
        const FUserMovement M = AnyMovement(State);
        ASSERT_EQ(UserMovementToJson(M), ConverterText(M)) << I;
        FHit Hit;
        Hit.DamagePoint = static_cast<int32>(Next(State));
        Hit.Radius = AnyFloat(State);
        Hit.Location = M.Goal;
        Hit.CauserPhotonNr = static_cast<int32>(Next(State) % 300);
        ASSERT_EQ(HitToJson(Hit), ConverterText(Hit)) << I;
        FHitReturn HitReturn;
        HitReturn.OverlapedPhotonNr = static_cast<int32>(Next(State));
        HitReturn.CauserPhotonNr = Hit.CauserPhotonNr;
        ASSERT_EQ(HitReturnToJson(HitReturn), ConverterText(HitReturn)) << I;
    }
}

// Floats are compared by their bits, since NaN is unequal to itself and -0 equals 0: as bits the
// zeros are 2147483648 and 0. Joining everything into one string also makes a failed comparison
// readable.
std::string Bits(const FUserMovement& M)
{
    auto F = [](float V) { return std::to_string(std::bit_cast<uint32_t>(V)); };
    return std::to_string(M.Count) + "," + std::to_string(M.Jump) + "," + std::to_string(M.Riding) + "," +
           std::to_string(static_cast<int>(M.Item)) + "," + F(M.Goal.X) + "," + F(M.Goal.Y) + "," + F(M.Goal.Z) + "," +
           F(M.Location.X) + "," + F(M.Location.Y) + "," + F(M.Location.Z) + "," + F(M.Direction.Pitch) + "," +
           F(M.Direction.Yaw) + "," + F(M.Direction.Roll);
}

// Texts a peer may send: sound ones, and the same broken, retyped, repeated or re-cased.
std::vector<std::string> HostileTexts()
{
    // No expected result is kept with the texts; both readers only have to agree. Many sit just at
    // or past a limit: 2147483648 for int32, 18446744073709551616 for 64 bits unsigned, 16777217
    // as the first whole number a float cannot hold, and the two values near 3.4028235677973366e38
    // where a double stops rounding to the largest float.
    std::vector<std::string> Texts = {
        "{}",
        "[]",
        "null",
        "",
        " ",
        "{\"count\":5}",
        "{\"count\":5} x",
        "{\"count\":5}{}",
        "{\"COUNT\":1,\"count\":2,\"Count\":3}",
        "{\"count\":1,\"count\":null}",
        "{\"count\":1e400}",
        "{\"count\":-0,\"jump\":0,\"riding\":\"true\"}",
        "{\"count\":18446744073709551615}",
        "{\"count\":18446744073709551616}",
        "{\"count\":-9223372036854775809}",
        "{\"count\":2147483648}",
        "{\"count\":9007199254740992.0}",
        "{\"count\":9007199254740994.0}",
        "{\"count\":-1E1}",
        "{\"item\":\"ehorse\"}",
        "{\"item\":\"EItem::EBalloon\"}",
        "{\"item\":\"eitem::ecablecar\"}",
        "{\"item\":\"None\"}",
        "{\"item\":\"\\u0045Horse\"}",
        "{\"item\":\"EHorse\\u0000\"}",
        "{\"item\":\"\xff\"}",
        "{\"item\":\"\\ud800\"}",
        "{\"goal\":{\"x\":1,\"X\":2},\"goal\":{\"y\":3}}",
        "{\"goal\":[1,2,3]}",
        "{\"goal\":{\"x\":{\"y\":1}},\"count\":4}",
        "{\"goal\":{\"x\":3.4028235677973366e38}}",
        "{\"goal\":{\"x\":3.4028235677973367e38}}",
        "{\"goal\":{\"x\":16777217}}",
        "{\"goal\":{\"x\":1e-50}}",
        "{\"direction\":{\"ROLL\":2,\"roll\":null}}",
        "{\"a\":[[[[{\"count\":7}]]]],\"count\":8}",
        "{\"count\":1 /* c */}",
        "{\"count\":01}",
        "{\"count\":.5}",
        "{\"count\":+1}",
        "{'count':1}",
        "\xef\xbb\xbf{\"count\":1}",
        "{\"count\":1,}",
        "{\"count\"\t:\r\n1}",
        "{\"jump\":true,\"riding\":false}",
    };
    // Numbers at the edges of 64 bits and of the double range, wherever they stand.
    const std::string Digits400(400, '9');
    // Each number replaces the @ in three places: an integer member, a nested float, and an
    // unknown member. The last shows whether a malformed number spoils the text even where its
    // value is not wanted, since the count after it may then not be read. Of the two near
    // 2.47e-324, the first rounds to zero and the second to the smallest denormal.
    for (const std::string& Number : {std::string("1e-400"),
                                      std::string("4.9e-324"),
                                      std::string("2.4703282292062327e-324"),
                                      std::string("2.4703282292062328e-324"),
                                      std::string("1.7976931348623157e308"),
                                      std::string("1.7976931348623159e308"),
                                      std::string("-1.7976931348623159e308"),
                                      Digits400,
                                      "-" + Digits400,
                                      std::string("-9223372036854775808"),
                                      std::string("9223372036854775808"),
                                      std::string("00"),
                                      std::string("-"),
                                      std::string("-01"),
                                      std::string("1.e1"),
                                      std::string("1e"),
                                      std::string("1e+"),
                                      std::string("0.0e-0"),
                                      std::string("-0.0"),
                                      std::string("2.5E+1")})
        for (const char* Where : {"{\"count\":@}", "{\"goal\":{\"y\":@}}", "{\"x\":[[@]],\"count\":2}"})
            Texts.push_back(std::string(Where).replace(std::string(Where).find('@'), 1, Number));
    // Strings: well-formed and broken UTF-8, escapes good and bad, raw control characters; as a
    // value, as a key, and deep inside.
    for (const char* Inside : {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe0\x80\x80", "\xf0\x9f\x98\x80",
                               "\x80", "\xe2\x82", "\xe2\x82\xac", "\\x", "\\u12", "\\uD83D\\uDE00", "\\uD83Dx",
                               "\\uDE00", "\x01", "\x7f", "\\/\\b\\f\\n\\r\\t", "EHorse\\", "EHor\\u0073e"})
        for (const char* Where : {"{\"item\":\"@\"}", "{\"@\":1,\"count\":3}", "{\"x\":[{\"a\":\"@\"}],\"count\":3}"})
            Texts.push_back(std::string(Where).replace(std::string(Where).find('@'), 1, Inside));
    // A lone UTF-8 continuation byte after the closing brace, where the value itself is already
    // complete.
    Texts.push_back("{\"count\":1}\x80");
    // Sound texts, each then cut, with a character dropped, or with one inserted.
    uint32_t State = 99;
    const char Inserts[] = "{}[]\":,.-+0123456789eEtrufalsn \\";
    // Each round adds one sound text and twelve changed ones, 2600 in all.
    for (int I = 0; I < 200; ++I)
    {
        FUserMovement M = AnyMovement(State);
        std::string Text = UserMovementToJson(M);
        Texts.push_back(Text);
        for (int K = 0; K < 12; ++K)
        {
            // Each change starts from the sound text, not from the previous change, so a single
            // kind of damage separates the two.
            std::string Changed = Text;
            const size_t At = Next(State) % Changed.size();
            switch (Next(State) % 4)
            {
            // A cut at position 0 leaves an empty text, which the hit part of the reading test has
            // to allow for.
            case 0: Changed.resize(At); break;
            case 1: Changed.erase(At, 1); break;
            // The size less one leaves out the terminating zero of the character array.
            case 2: Changed.insert(At, 1, Inserts[Next(State) % (sizeof(Inserts) - 1)]); break;
            default:
                // Raises about a third of the small letters. Keys should still match, whereas a
                // literal such as true is no longer valid JSON.
                for (char& C : Changed)
                    if (C >= 'a' && C <= 'z' && Next(State) % 3 == 0) C = static_cast<char>(C - 'a' + 'A');
                break;
            }
            Texts.push_back(Changed);
        }
    }
    return Texts;
}

TEST_F(ZOLPayload, ReadingMatchesTheConverterForAnyText)
{
    uint32_t State = 3;
    for (const std::string& Text : HostileTexts())
    {
        // Both readers start from the same random movement, so a member that only one of them
        // touches shows up as a difference.
        const FUserMovement Before = AnyMovement(State);
        FUserMovement Direct = Before, Converted = Before;
        JsonToUserMovement(Direct, Text);
        ConverterRead(Text, Converted);
        ASSERT_EQ(Bits(Direct), Bits(Converted)) << Text;

        FHit DirectHit, ConvertedHit;
        DirectHit.DamagePoint = ConvertedHit.DamagePoint = 5;
        // Swaps the opening brace for one with members of a hit: "{\"count\":5}" becomes a text
        // with damagePoint, location and count. What follows may still be broken, so the reading
        // can fail after sound members. The empty text stays empty, as otherwise the case would be
        // lost.
        const std::string HitText =
            Text.empty() ? Text : std::string(Text).replace(0, 1, "{\"damagePoint\":3,\"location\":{\"z\":2},");
        JsonToHit(DirectHit, HitText);
        ConverterRead(HitText, ConvertedHit);
        ASSERT_EQ(DirectHit.DamagePoint, ConvertedHit.DamagePoint) << HitText;
        ASSERT_EQ(std::bit_cast<uint32_t>(DirectHit.Radius), std::bit_cast<uint32_t>(ConvertedHit.Radius)) << HitText;
        ASSERT_EQ(DirectHit.Location, ConvertedHit.Location) << HitText;
        ASSERT_EQ(DirectHit.CauserPhotonNr, ConvertedHit.CauserPhotonNr) << HitText;
    }
}

// Takes the top byte of the state because the low bits of such a generator repeat after a short
// period. The bytes hardly compress. The seed is fixed, so a shorter result is the beginning of a
// longer one.
std::string Pseudorandom(std::size_t Size)
{
    std::string Bytes(Size, '\0');
    uint32_t State = 12345;
    for (char& Byte : Bytes)
    {
        State = State * 1664525u + 1013904223u;
        Byte = static_cast<char>(State >> 24);
    }
    return Bytes;
}

TEST(ZOLPayloadZlib, RoundTripsAtTheBufferEdges)
{
    // Nothing, one byte, both sides of 32768, and 65536, which is exactly the most the receiver
    // inflates by default and so must still pass.
    for (const std::size_t Size : {0u, 1u, 32767u, 32768u, 65536u})
    {
        const std::string Input = Pseudorandom(Size);
        // Starts with a leftover text to show that success clears the error instead of leaving it
        // alone.
        std::string Error = "stale";
        const std::string Packed = CompressString(Input, &Error);
        // Even empty input gives a stream with a header. This is an ASSERT because the two bytes
        // are indexed below.
        ASSERT_GE(Packed.size(), 2u) << Size;
        EXPECT_EQ(Error, "") << Size;
        // zlib format at level 9: CMF 0x78, FLG 0xDA.
        EXPECT_EQ(static_cast<uint8_t>(Packed[0]), 0x78) << Size;
        EXPECT_EQ(static_cast<uint8_t>(Packed[1]), 0xDA) << Size;
        EXPECT_EQ(DecompressString(Packed, &Error), Input) << Size;
        EXPECT_EQ(Error, "") << Size;
    }

    // Past the receiver's limit the stream only inflates with a larger one.
    const std::string Large = Pseudorandom(100000);
    const std::string Packed = CompressString(Large);
    // Three rounds of 32768 make 98304 bytes, so the 100000 bytes that barely compress need a
    // fourth.
    EXPECT_GT(Packed.size(), 3u * 32768u) << "several output rounds";
    std::string Error;
    EXPECT_EQ(DecompressString(Packed, &Error), "");
    EXPECT_EQ(Error, "Inflated payload exceeds 65536 bytes.");
    // The error pointer may be null, and a limit equal to the content's size is enough.
    EXPECT_EQ(DecompressString(Packed, nullptr, Large.size()), Large);

    // A movement text, as it travels.
    FUserMovement Movement;
    Movement.Count = 3;
    const FString Json = UserMovementToJson(Movement);
    EXPECT_EQ(DecompressString(CompressString(Json)), Json);
}

// The stream of each text is zlib's one-call compression at level 9 of it, however often the
// function has run before and however the output is gathered.
TEST(ZOLPayloadZlib, StreamsAreThoseOfOneCallCompression)
{
    FUserMovement Movement;
    Movement.Count = 12;
    // Short inputs go through a stream of a smaller table: at its limit of 512 bytes and one past
    // it, texts with many repeats, few letters and none.
    std::string Repeats, FewLetters;
    // Joins beginnings of the movement text of 7 to 19 characters until at least 513 are there;
    // the exact lengths are cut out below.
    for (int I = 0; Repeats.size() < 513; ++I) Repeats += UserMovementToJson(Movement).substr(0, 7 + I % 13);
    for (uint32_t State = 5; FewLetters.size() < 513;) FewLetters += static_cast<char>('a' + Next(State) % 3);
    // The order is part of the test. The movement text comes back after much larger inputs, so
    // anything those left behind in a reused stream would change its second result.
    const std::string Inputs[] = {"",
                                  "a",
                                  UserMovementToJson(Movement),
                                  Pseudorandom(32767),
                                  Pseudorandom(100000),
                                  std::string(70000, 'x'),
                                  UserMovementToJson(Movement),
                                  Repeats.substr(0, 512),
                                  Repeats.substr(0, 513),
                                  FewLetters.substr(0, 512),
                                  FewLetters.substr(0, 513),
                                  Pseudorandom(512),
                                  Pseudorandom(513)};
    for (const std::string& Input : Inputs)
    {
        // compressBound gives the worst case, so compress2 cannot run out of room. Size goes in as
        // the capacity and comes out as the length used, to which the buffer is then cut.
        std::string Expected(compressBound(static_cast<uLong>(Input.size())), '\0');
        uLongf Size = static_cast<uLongf>(Expected.size());
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(Expected.data()), &Size,
                            reinterpret_cast<const Bytef*>(Input.data()), static_cast<uLong>(Input.size()),
                            Z_BEST_COMPRESSION),
                  Z_OK);
        Expected.resize(Size);
        EXPECT_EQ(CompressString(Input), Expected) << Input.size();
    }
}

// One byte over the limit gives nothing at all, not the first part of the content, and exactly the
// limit gives everything. The packed size tells nothing about this: under 200 bytes hold the whole
// run.
TEST(ZOLPayloadZlib, CapStopsSmallStreamsOfHugeContent)
{
    const std::string Packed = CompressString(std::string(PayloadInflateLimit + 1, 'a'));
    EXPECT_LT(Packed.size(), 200u);
    EXPECT_EQ(DecompressString(Packed), "");
    EXPECT_EQ(DecompressString(CompressString(std::string(PayloadInflateLimit, 'a'))).size(), PayloadInflateLimit);

    // 16 MiB of zeros is 256 times the 65536 bytes allowed, far past the limit rather than just
    // over it.
    const std::string Bomb = CompressString(std::string(16 * 1024 * 1024, '\0'));
    EXPECT_EQ(DecompressString(Bomb), "");
}

TEST(ZOLPayloadZlib, BrokenStreamsGiveNothing)
{
    const std::string Input = "{\n\t\"count\": 3\n}" + Pseudorandom(300);
    const std::string Packed = CompressString(Input);
    std::string Corrupt = Packed;
    // An exclusive or with a value other than zero changes the byte whatever it was, so the stream
    // is certain to differ.
    Corrupt[Corrupt.size() / 2] = static_cast<char>(Corrupt[Corrupt.size() / 2] ^ 0x5A);
    std::string BadChecksum = Packed;
    // The last byte belongs to the Adler-32 checksum that ends a zlib stream. The content inflates
    // fully before the mismatch is found, so output already gathered has to be thrown away.
    BadChecksum.back() = static_cast<char>(BadChecksum.back() ^ 1);

    // The cut before the trailer takes off just the four checksum bytes: all the content is there,
    // but without its check it must not be handed out.
    const struct
    {
        const char* What;
        std::string Bytes;
    } Cases[] = {
        {"empty", ""},
        {"header only", Packed.substr(0, 2)},
        {"cut before the trailer", Packed.substr(0, Packed.size() - 4)},
        {"cut by one byte", Packed.substr(0, Packed.size() - 1)},
        {"corrupt in the middle", Corrupt},
        {"bad checksum", BadChecksum},
        {"not zlib", "hello there"},
    };
    for (const auto& Case : Cases)
    {
        std::string Error;
        EXPECT_EQ(DecompressString(Case.Bytes, &Error), "") << Case.What;
        // Searching backwards from position 0 tests for a prefix. The code and the text after it
        // vary with the kind of damage.
        EXPECT_TRUE(Error.rfind("Exception during zlib decompression: (", 0) == 0) << Case.What << ": " << Error;
    }

    // A cut stream is a buffer error, for which zlib has no message.
    std::string Error;
    // The message keeps its closing space even though no text follows the code.
    DecompressString(Packed.substr(0, Packed.size() - 1), &Error);
    EXPECT_EQ(Error, "Exception during zlib decompression: (-5) ");

    // Bytes after the end of the stream are not read.
    EXPECT_EQ(DecompressString(Packed + "trailing"), Input);
}

// zlib takes a null from its allocator as lack of memory, so both init calls fail before any data
// is looked at.
void* FailingAlloc(void*, unsigned, unsigned) { return nullptr; }
// Nothing was ever handed out, so there is nothing to release.
void NoFree(void*, void*) {}

TEST(ZOLPayloadZlib, StreamsThatCannotStartReportTheirTexts)
{
    // The allocator is a setting shared by all calls. It is put back before the results are
    // checked, so that only the two calls in between run without memory.
    SetPayloadZlibAllocator(&FailingAlloc, &NoFree);
    std::string CompressError, DecompressError;
    const std::string Packed = CompressString("abc", &CompressError);
    const std::string Unpacked = DecompressString("\x78\xDA\x03\x00\x00\x00\x00\x01", &DecompressError);
    SetPayloadZlibAllocator(nullptr, nullptr);

    EXPECT_EQ(Packed, "");
    EXPECT_EQ(CompressError, "deflateInit failed while compressing.");
    EXPECT_EQ(Unpacked, "");
    EXPECT_EQ(DecompressError, "inflateInit failed while decompressing.");
    // The same text that failed before now goes through, so a failed start must not leave a stream
    // behind that later calls would pick up.
    EXPECT_EQ(DecompressString(CompressString("abc")), "abc") << "zlib's allocator is back";
}
} // namespace
