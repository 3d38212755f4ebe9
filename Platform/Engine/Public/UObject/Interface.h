#pragma once

#include "UObject/Object.h"

// The reflected side of an interface: its class carries the interface's events.
class UInterface : public UObject
{
    DECLARE_CLASS(UInterface, UObject)
};
