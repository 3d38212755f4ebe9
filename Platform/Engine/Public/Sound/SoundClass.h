/*
 * A reflected object type that only stores a volume and pitch, both starting at 1.
 */
#pragma once

#include "UObject/Object.h"

struct FSoundClassProperties
{
    float Volume = 1.f;
    float Pitch = 1.f;
};

class USoundClass : public UObject
{
    DECLARE_CLASS(USoundClass, UObject)
public:
    FSoundClassProperties Properties;
};
