#pragma once

#include "Settings.h"

// The main job: starts the engine with the game module and plays the game's road with
// scripted content, printing what happens.
int RunDemo(const FTarnSettings& Settings);
