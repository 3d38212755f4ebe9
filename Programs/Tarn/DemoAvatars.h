#pragma once

#include "Engine/Engine.h"

// The avatars' road: opens the avatar level, spawns and possesses the local avatar, activates
// a page with the touch joystick on, plays a few seconds of scripted input (walk, turn, zoom,
// jump, attack, guard) and feeds the local avatar's movement offers to a remote avatar that
// follows it, printing the state trace, the offers and what the follower does.
void RunAvatarDemo(FEngineLoop& Loop);
