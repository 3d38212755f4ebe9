/*
 * Registers the library class with no native members of its own.
 */
#include "Kismet/BlueprintFunctionLibrary.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(UBlueprintFunctionLibrary, EnginePackage)
void UBlueprintFunctionLibrary::StaticRegisterNatives(FClassBuilder&) {}
