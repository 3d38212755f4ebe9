// The realtime message on both sides of a room: what a sender builds (magic, command, minor
// command, sender id, channel 0, an optional body), what a receiver accepts, and how it reads a
// decimal body.
#pragma once

#include <cstddef>
#include <string>

#include "Core/CoreTypes.h"
#include "ZOLMOMessage.pb.h"
#include "ZOLMessageMagic.h"

namespace ZOLRealtimeMessage
{
// The kind tag of every message, shared with the chat messages.
inline constexpr uint32 Magic = ZOLMessageMagic;
// The event carries the bytes under a signed 16-bit length: this is the largest message that
// can travel.
inline constexpr std::size_t MaxBytes = 32767;

// One message as the senders build it: head is never set; Body is left absent when null.
ZOLMOMessage Make(ZOLMOMessage::Cmd Cmd, int32 MinorCmd, const std::string& Uid, const std::string* Body);

// The serialised bytes of Message.
std::string Serialize(const ZOLMOMessage& Message);

// Accepts bytes that parse whole and carry every required field; Length below 0 never parses.
bool Parse(const uint8* Data, int32 Length, ZOLMOMessage& Out);

// A body as text: up to its first zero byte.
std::string BodyText(const ZOLMOMessage& Message);

// The decimal number at the start of Text: leading white space and one sign are allowed,
// reading stops at the first other character, no digits give 0, and the value saturates at the
// int32 limits instead of overflowing.
int32 ReadDecimal(const std::string& Text);
} // namespace ZOLRealtimeMessage
