#pragma once

#include "UObject/Object.h"

// Engine bases of the classes that game modules declare their enumerations and structs beside.
class UUserDefinedEnum : public UObject
{
    DECLARE_CLASS(UUserDefinedEnum, UObject)
};

class UUserDefinedStruct : public UObject
{
    DECLARE_CLASS(UUserDefinedStruct, UObject)
};
