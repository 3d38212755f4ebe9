// The content of the game's one custom event: the message bytes as one byte array under the
// game's integer key. Written by the raise operation, read by the listener and by any other
// client of the room.
#pragma once

#include <vector>

#include "Core/CoreTypes.h"
#include "ExitGames/Common/Object.h"

namespace PhotonApi
{
// Data may be null only when Count is 0.
ExitGames::Common::Hashtable MakeGameEventContent(const uint8* Data, int32 Count);

// The bytes of an event's content; false when it holds no one-dimensional byte array under the
// game's key (an int key: a short key of the same value is another key).
bool ReadGameEventContent(const ExitGames::Common::Object& EventContent, std::vector<uint8>& OutBytes);
} // namespace PhotonApi
