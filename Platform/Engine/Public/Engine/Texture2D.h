#pragma once

#include "UObject/Object.h"

// A 2D texture asset. The stand-in renders nothing, so a texture is only something content
// properties can point to.
class UTexture2D : public UObject
{
    DECLARE_CLASS(UTexture2D, UObject)
};
