#pragma once

#include <string>

#include "Core/CoreTypes.h"

// The realtime phase: the room service in this process, the chat server in a child process on
// ChatAddress, and two `tarn play` children of this binary, one creating a room and one joining
// it; true when each saw the other join, act, move, chat and (the joiner) leave. The children
// save under SaveDirectory/NAME.
bool RunRealtimeDemo(const FString& SaveDirectory, const std::string& ChatAddress);
