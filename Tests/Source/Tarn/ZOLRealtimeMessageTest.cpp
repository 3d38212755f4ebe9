// The realtime message on the wire: golden bytes, and what a receiver refuses.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <string>
#include <vector>

#include "ZOLMOMessage.pb.h"
#include "ZOLRealtimeMessage.h"

namespace
{
using FBytes = std::vector<uint8_t>;
using ZOLRealtimeMessage::Magic;

// Copies the string into unsigned bytes, so that results compare directly with the hex tables
// below, whatever the sign of char.
FBytes Serialize(const ZOLMOMessage& Message)
{
    const std::string Bytes = ZOLRealtimeMessage::Serialize(Message);
    return FBytes(Bytes.begin(), Bytes.end());
}

bool Parse(const FBytes& Bytes, ZOLMOMessage& Message)
{
    return ZOLRealtimeMessage::Parse(Bytes.data(), static_cast<int32>(Bytes.size()), Message);
}

// The null body leaves field 7 out altogether, so the message ends with its channel. Other tests
// rely on that when they cut or append bytes at the end.
ZOLMOMessage Action(int32_t MinorCmd)
{
    return ZOLRealtimeMessage::Make(ZOLMOMessage::kSendReliableMessageToAll, MinorCmd, "abc", nullptr);
}

TEST(ZOLMOMessage, RegistersUnderItsBareFileNameWithoutPackage)
{
    // The pool is searched by the exact name given to the protobuf compiler; a directory in front
    // of it would make this lookup return null.
    const google::protobuf::FileDescriptor* File =
        google::protobuf::DescriptorPool::generated_pool()->FindFileByName("ZOLMOMessage.proto");
    ASSERT_NE(File, nullptr);
    EXPECT_EQ(File->package(), "");
    EXPECT_EQ(ZOLMOMessage::descriptor()->file(), File);
    EXPECT_EQ(ZOLMOMessage::descriptor()->full_name(), "ZOLMOMessage");
    const google::protobuf::EnumDescriptor* Cmd = ZOLMOMessage::Cmd_descriptor();
    ASSERT_EQ(Cmd->value_count(), 8);
    EXPECT_EQ(Cmd->FindValueByNumber(7)->name(), "kSendReliableMessageToAll");
    EXPECT_EQ(Cmd->FindValueByNumber(8)->name(), "kSendUnreliableMessageToAll");
    // An unset command reads as the first value.
    EXPECT_EQ(ZOLMOMessage().cmd(), ZOLMOMessage::kReqJoinSession);
}

TEST(ZOLMOMessage, GoldenBytes)
{
    // magic varint C1 86 BD EA 04, then cmd, minorcmd, uid "abc", channel 0, optional body.
    const FBytes Guard = {0x08, 0xC1, 0x86, 0xBD, 0xEA, 0x04, 0x10, 0x07, 0x18,
                          0x05, 0x22, 0x03, 0x61, 0x62, 0x63, 0x28, 0x00};
    // Each tag byte is the field number times eight plus the wire type: 0x22 is field 4 with a
    // length, 0x28 is field 5 as a varint. The channel is written although it is 0, and a receiver
    // refuses a message without it.
    EXPECT_EQ(Serialize(Action(5)), Guard);

    const std::string Two = "2";
    const ZOLMOMessage Attack = ZOLRealtimeMessage::Make(ZOLMOMessage::kSendReliableMessageToAll, 4, "abc", &Two);
    // The body adds 0x3A (field 7 with a length), length 1 and 0x32, the character "2": the number
    // travels as text.
    const FBytes AttackBytes = {0x08, 0xC1, 0x86, 0xBD, 0xEA, 0x04, 0x10, 0x07, 0x18, 0x04,
                                0x22, 0x03, 0x61, 0x62, 0x63, 0x28, 0x00, 0x3A, 0x01, 0x32};
    EXPECT_EQ(Serialize(Attack), AttackBytes);

    ZOLMOMessage Back;
    ASSERT_TRUE(Parse(AttackBytes, Back));
    EXPECT_EQ(Back.magic(), Magic);
    EXPECT_EQ(Back.cmd(), ZOLMOMessage::kSendReliableMessageToAll);
    EXPECT_EQ(Back.minorcmd(), 4);
    EXPECT_EQ(Back.uid(), "abc");
    EXPECT_FALSE(Back.has_head());
    EXPECT_EQ(Back.body(), "2");

    // A negative int32 takes ten varint bytes.
    const FBytes Negative = Serialize(Action(-3));
    const FBytes MinusThree = {0x18, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    // The guard message has 17 bytes. Its one-byte minorcmd value grows to ten, because a negative
    // int32 is sign-extended to 64 bits: 17 - 1 + 10 = 26. The tag stays at offset 8, so tag and
    // value fill offsets 8 to 18.
    ASSERT_EQ(Negative.size(), 26u);
    EXPECT_EQ(FBytes(Negative.begin() + 8, Negative.begin() + 19), MinusThree);
    ASSERT_TRUE(Parse(Negative, Back));
    EXPECT_EQ(Back.minorcmd(), -3);
}

TEST(ZOLMOMessage, BodyCarriesRawBytes)
{
    ZOLMOMessage Movement = Action(1);
    Movement.set_cmd(ZOLMOMessage::kSendUnreliableMessageToAll);
    // The length has to be given, since the text holds zero bytes and would otherwise end after
    // two characters.
    const std::string Raw("\x78\xDA\x00\xFF\x00", 5);
    Movement.set_body(Raw);
    ZOLMOMessage Back;
    ASSERT_TRUE(Parse(Serialize(Movement), Back));
    EXPECT_EQ(Back.body(), Raw);
}

TEST(ZOLMOMessage, ReceiverRefusals)
{
    const FBytes Guard = Serialize(Action(5));
    // The last two bytes are the channel's tag and value; Cut below removes the value alone and
    // leaves a tag with nothing behind it.
    const FBytes WithoutChannel(Guard.begin(), Guard.end() - 2);
    FBytes Cmd9 = Guard, Cmd0 = Guard;
    // Offset 7 holds the cmd value, after six bytes of magic and the tag 0x10.
    Cmd9[7] = 0x09;
    Cmd0[7] = 0x00;
    FBytes LongUid = Guard;
    // Offset 11 is the uid's length byte. It now claims 127 bytes where five remain.
    LongUid[11] = 0x7F; // length past the end
    FBytes Cut(Guard.begin(), Guard.end() - 1);
    // A varint may take ten bytes at most; this one still continues after its tenth.
    const FBytes BadVarint = {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};

    const struct
    {
        const char* What;
        FBytes Bytes;
    } Cases[] = {
        {"empty", {}},
        {"no channel", WithoutChannel},
        {"cmd 9", Cmd9},
        {"cmd 0", Cmd0},
        {"uid longer than the rest", LongUid},
        {"cut inside channel", Cut},
        {"varint of eleven bytes", BadVarint},
        {"three random bytes", {0x9C, 0x3F, 0xE1}},
    };
    for (const auto& Case : Cases)
    {
        ZOLMOMessage Message;
        EXPECT_FALSE(Parse(Case.Bytes, Message)) << Case.What;
    }
    ZOLMOMessage Message;
    // The bytes are valid here, so the negative length alone must cause the refusal; the next call
    // pairs a null pointer with a positive length.
    EXPECT_FALSE(ZOLRealtimeMessage::Parse(Guard.data(), -1, Message));
    EXPECT_FALSE(ZOLRealtimeMessage::Parse(nullptr, 3, Message));
}

TEST(ZOLMOMessage, DecimalBodies)
{
    const struct
    {
        const char* Text;
        // The smallest int32 is spelled as -2147483647 - 1 in the table, because 2147483648 does
        // not fit an int before the minus is applied.
        int32_t Value;
    } Cases[] = {
        {"-3", -3},
        {"12abc", 12},
        {"  \t+7", 7},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+-1", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999", -2147483647 - 1},
        {"000000000000000000042", 42},
    };
    // Leading blanks and one sign are accepted, reading stops at the first other character, and
    // text without digits gives 0. Values out of range clamp to the nearest int32 limit, and
    // leading zeros do not count towards overflow.
    for (const auto& Case : Cases) EXPECT_EQ(ZOLRealtimeMessage::ReadDecimal(Case.Text), Case.Value) << Case.Text;

    // A body is text up to its first zero byte.
    const std::string WithZero("12\0"
                               "34",
                               5);
    // The literal above is split after the zero because \034 would be read as a single octal
    // escape.
    EXPECT_EQ(ZOLRealtimeMessage::BodyText(
                  ZOLRealtimeMessage::Make(ZOLMOMessage::kSendReliableMessageToAll, 3, "a", &WithZero)),
              "12");
}

TEST(ZOLMOMessage, UnknownFieldsAndRepeatsParse)
{
    FBytes Bytes = Serialize(Action(5));
    // Field 8 (varint 42), then minorcmd again: the last value wins.
    Bytes.insert(Bytes.end(), {0x40, 0x2A, 0x18, 0x06});
    ZOLMOMessage Message;
    ASSERT_TRUE(Parse(Bytes, Message));
    EXPECT_EQ(Message.minorcmd(), 6);

    // The unknown field is written again, after field 7.
    Message.set_body("x");
    const FBytes Out = Serialize(Message);
    const FBytes Tail = {0x3A, 0x01, 0x78, 0x40, 0x2A};
    // Out.end() - 5 is only valid if at least five bytes were written.
    ASSERT_GE(Out.size(), Tail.size());
    EXPECT_EQ(FBytes(Out.end() - 5, Out.end()), Tail);
}
} // namespace
