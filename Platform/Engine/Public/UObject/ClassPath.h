// Classes named the way configuration and save files name them: "/Script/Package.Class" (or
// "/Game.Class") finds the class in that package, a bare name any registered class of that name.
#pragma once

#include "UObject/Object.h"

UClass* FindClassByPath(const FString& Path);
