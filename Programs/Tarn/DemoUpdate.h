#pragma once

#include "Engine/Engine.h"
#include "Settings.h"

// The start-up's update step, before play: a local content service serves a version record,
// a file list and one listed file; the content asks the version through the version client,
// downloads the list and the file with the update downloader and checks the file's size and
// MD5. Prints what happens; false when any step fails.
bool RunUpdateDemo(FEngineLoop& Loop, const FTarnSettings& Settings);
