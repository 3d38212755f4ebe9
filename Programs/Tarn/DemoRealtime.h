#pragma once

#include "Core/CoreTypes.h"

// The realtime phase: the room service in this process and two `tarn play` children of this
// binary, one creating a room and one joining it; true when each saw the other join, act, move
// and (the joiner) leave. The children save under SaveDirectory/NAME.
bool RunRealtimeDemo(const FString& SaveDirectory);
