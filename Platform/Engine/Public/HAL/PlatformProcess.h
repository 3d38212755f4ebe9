#pragma once

#include "Core/CoreTypes.h"

struct FPlatformProcess
{
    // Starts the program at Path as a detached process with no arguments: no shell, no
    // command line to parse, nothing waited for afterwards and no zombie left behind. False
    // when Path is no executable file or the process cannot be started.
    static bool LaunchDetached(const FString& Path);
};
