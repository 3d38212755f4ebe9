#pragma once

#include "UObject/Object.h"

// A playable sound asset. Nothing is heard here: sounds are only something content properties
// point to and the sound sink records.
class USoundBase : public UObject
{
    DECLARE_CLASS(USoundBase, UObject)
public:
    float Duration = 1.f;
    bool bLooping = false;
};
