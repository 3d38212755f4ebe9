// The payloads as other players receive them: JSON keys and values on the wire, how partial and
// hostile texts read, and the zlib pair with its limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/Engine.h"
#include "Serialization/JsonReader.h"
#include "ZOLPayload.h"

namespace
{
class ZOLPayload : public ::testing::Test
{
protected:
    void SetUp() override { InitReflection(); }
};

TArray<FString> Keys(const TSharedPtr<FJsonObject>& Object) { return Object ? Object->GetKeys() : TArray<FString>(); }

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
    for (const std::size_t Size : {0u, 1u, 32767u, 32768u, 65536u})
    {
        const std::string Input = Pseudorandom(Size);
        std::string Error = "stale";
        const std::string Packed = CompressString(Input, &Error);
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
    EXPECT_GT(Packed.size(), 3u * 32768u) << "several output rounds";
    std::string Error;
    EXPECT_EQ(DecompressString(Packed, &Error), "");
    EXPECT_EQ(Error, "Inflated payload exceeds 65536 bytes.");
    EXPECT_EQ(DecompressString(Packed, nullptr, Large.size()), Large);

    // A movement text, as it travels.
    FUserMovement Movement;
    Movement.Count = 3;
    const FString Json = UserMovementToJson(Movement);
    EXPECT_EQ(DecompressString(CompressString(Json)), Json);
}

TEST(ZOLPayloadZlib, CapStopsSmallStreamsOfHugeContent)
{
    const std::string Packed = CompressString(std::string(PayloadInflateLimit + 1, 'a'));
    EXPECT_LT(Packed.size(), 200u);
    EXPECT_EQ(DecompressString(Packed), "");
    EXPECT_EQ(DecompressString(CompressString(std::string(PayloadInflateLimit, 'a'))).size(), PayloadInflateLimit);

    const std::string Bomb = CompressString(std::string(16 * 1024 * 1024, '\0'));
    EXPECT_EQ(DecompressString(Bomb), "");
}

TEST(ZOLPayloadZlib, BrokenStreamsGiveNothing)
{
    const std::string Input = "{\n\t\"count\": 3\n}" + Pseudorandom(300);
    const std::string Packed = CompressString(Input);
    std::string Corrupt = Packed;
    Corrupt[Corrupt.size() / 2] = static_cast<char>(Corrupt[Corrupt.size() / 2] ^ 0x5A);
    std::string BadChecksum = Packed;
    BadChecksum.back() = static_cast<char>(BadChecksum.back() ^ 1);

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
        EXPECT_TRUE(Error.rfind("Exception during zlib decompression: (", 0) == 0) << Case.What << ": " << Error;
    }

    // A cut stream is a buffer error, for which zlib has no message.
    std::string Error;
    DecompressString(Packed.substr(0, Packed.size() - 1), &Error);
    EXPECT_EQ(Error, "Exception during zlib decompression: (-5) ");

    // Bytes after the end of the stream are not read.
    EXPECT_EQ(DecompressString(Packed + "trailing"), Input);
}

void* FailingAlloc(void*, unsigned, unsigned) { return nullptr; }
void NoFree(void*, void*) {}

TEST(ZOLPayloadZlib, StreamsThatCannotStartReportTheirTexts)
{
    SetPayloadZlibAllocator(&FailingAlloc, &NoFree);
    std::string CompressError, DecompressError;
    const std::string Packed = CompressString("abc", &CompressError);
    const std::string Unpacked = DecompressString("\x78\xDA\x03\x00\x00\x00\x00\x01", &DecompressError);
    SetPayloadZlibAllocator(nullptr, nullptr);

    EXPECT_EQ(Packed, "");
    EXPECT_EQ(CompressError, "deflateInit failed while compressing.");
    EXPECT_EQ(Unpacked, "");
    EXPECT_EQ(DecompressError, "inflateInit failed while decompressing.");
    EXPECT_EQ(DecompressString(CompressString("abc")), "abc") << "zlib's allocator is back";
}
} // namespace
