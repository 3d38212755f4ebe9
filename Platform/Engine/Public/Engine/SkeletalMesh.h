#pragma once

#include "UObject/Object.h"

// A skeletal-mesh asset. Nothing is rendered, so a mesh is only something content properties
// and mesh components can point to.
class USkeletalMesh : public UObject
{
    DECLARE_CLASS(USkeletalMesh, UObject)
};
