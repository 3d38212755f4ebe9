#pragma once

#include "UObject/Object.h"

// Adds the module's structs, then its enumerations, to the package in their registration order.
// The holder classes are registered with the other classes of the package.
void RegisterTarnDefinedTypes(FPackageRegistration& R);
