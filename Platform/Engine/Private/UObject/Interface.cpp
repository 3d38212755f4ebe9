/*
 * Marks UInterface as an abstract interface, so StaticConstructObject returns null for it.
 */
#include "UObject/Interface.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(UInterface, CoreUObjectPackage)
void UInterface::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Abstract | CLASS_Interface); }
