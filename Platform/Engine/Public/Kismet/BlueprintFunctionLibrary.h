/*
 * Gives classes made of static functions a common UObject base class.
 */
#pragma once

#include "UObject/Object.h"

class UBlueprintFunctionLibrary : public UObject
{
    DECLARE_CLASS(UBlueprintFunctionLibrary, UObject)
};
