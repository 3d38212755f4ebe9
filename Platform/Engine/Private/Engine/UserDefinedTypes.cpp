/*
 * Registers the enum and struct classes for user-defined types, neither with reflected members.
 */
#include "Engine/UserDefinedTypes.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(UUserDefinedEnum, EnginePackage)
void UUserDefinedEnum::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(UUserDefinedStruct, EnginePackage)
void UUserDefinedStruct::StaticRegisterNatives(FClassBuilder&) {}
