#pragma once

#include "UObject/Object.h"

// A streaming level of a world. The content (and tests) set its loaded and visible flags.
class ULevelStreaming : public UObject
{
    DECLARE_CLASS(ULevelStreaming, UObject)
public:
    FName PackageName;
    bool bLoaded = false;
    bool bVisible = false;

    bool IsLevelLoaded() const { return bLoaded; }
    bool IsLevelVisible() const { return bLoaded && bVisible; }
};
