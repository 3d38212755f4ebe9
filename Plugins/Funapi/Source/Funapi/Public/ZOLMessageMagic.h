#pragma once

#include <cstdint>

// The kind tag of the game's messages, the realtime ones and the chat ones alike: "ACOM" in
// little-endian memory order. The plug-in holds it so that the game module and the chat client
// share one definition.
inline constexpr std::uint32_t ZOLMessageMagic = 0x4D4F4341;
