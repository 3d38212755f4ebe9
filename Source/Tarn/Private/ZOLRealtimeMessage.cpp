/*
 * Builds, serialises and reads the realtime protobuf message. A sender goes from Make to
 * Serialize; a receiver goes from Parse to BodyText and, for a numeric body, on to ReadDecimal. No
 * call depends on an earlier one's state.
 */
#include "ZOLRealtimeMessage.h"

#include <cctype>
#include <limits>

namespace ZOLRealtimeMessage
{
ZOLMOMessage Make(ZOLMOMessage::Cmd Cmd, int32 MinorCmd, const std::string& Uid, const std::string* Body)
{
    ZOLMOMessage Message;
    Message.set_magic(Magic);
    Message.set_cmd(Cmd);
    Message.set_minorcmd(MinorCmd);
    Message.set_uid(Uid);
    Message.set_channel(0);
    if (Body) Message.set_body(*Body);
    return Message;
}

std::string Serialize(const ZOLMOMessage& Message)
{
    std::string Bytes;
    Message.SerializeToString(&Bytes);
    return Bytes;
}

bool Parse(const uint8* Data, int32 Length, ZOLMOMessage& Out)
{
    if (Length < 0 || (!Data && Length > 0)) return false;
    // Null with length 0 counts as empty input; the parser still gets a real address, and the
    // required fields decide the result.
    static const uint8 NoBytes = 0;
    return Out.ParseFromArray(Data ? Data : &NoBytes, Length);
}

std::string BodyText(const ZOLMOMessage& Message)
{
    const std::string& Body = Message.body();
    // Without a zero byte, find returns npos and substr keeps the whole body.
    return Body.substr(0, Body.find('\0'));
}

int32 ReadDecimal(const std::string& Text)
{
    std::size_t I = 0;
    while (I < Text.size() && std::isspace(static_cast<unsigned char>(Text[I]))) ++I;
    bool bNegative = false;
    if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) bNegative = Text[I++] == '-';
    // Accumulated as a negative number, whose range reaches the int32 minimum.
    constexpr int64 Min = std::numeric_limits<int32>::min();
    constexpr int64 Max = std::numeric_limits<int32>::max();
    int64 Value = 0;
    for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I)
    {
        Value = Value * 10 - (Text[I] - '0');
        if (Value < Min) Value = Min; // saturated: further digits cannot bring it back
    }
    // For "2147483648" Value is -2147483648: a minus sign returns it unchanged, otherwise the next
    // line caps it at 2147483647.
    if (bNegative) return static_cast<int32>(Value);
    return static_cast<int32>(-Value > Max ? Max : -Value);
}
} // namespace ZOLRealtimeMessage
