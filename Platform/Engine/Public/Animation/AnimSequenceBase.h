#pragma once

#include "UObject/Object.h"

// An animation asset. Nothing is animated here; notifies receive the animation they fire in.
class UAnimSequenceBase : public UObject
{
    DECLARE_CLASS(UAnimSequenceBase, UObject)
};
