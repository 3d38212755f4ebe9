#pragma once

#include <string>

#include "Core/CoreTypes.h"

// The realtime phase: the room service in this process on RoomServiceAddress ("host:port";
// empty: 127.0.0.1 on a free port), the chat server in a child process on ChatAddress, and two
// `tarn play` children of this binary, one creating a room and one joining it; true when each
// saw the other join, act, move, chat and (the joiner) leave. The children save under
// SaveDirectory/NAME. Their timelines are printed as one, on this process's clock.
bool RunRealtimeDemo(const FString& SaveDirectory, const std::string& ChatAddress,
                     const std::string& RoomServiceAddress);
