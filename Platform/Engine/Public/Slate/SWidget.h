// The base of the engine's Slate widgets, which a UMG widget builds when it is shown. Nothing
// is laid out or drawn here; a Slate widget only keeps what it was made with.
#pragma once

#include "Core/CoreTypes.h"

class SWidget
{
public:
    virtual ~SWidget() = default;
};
