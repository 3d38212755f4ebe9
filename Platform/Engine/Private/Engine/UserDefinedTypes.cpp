#include "Engine/UserDefinedTypes.h"

IMPLEMENT_CLASS(UUserDefinedEnum, "/Script/Engine")
void UUserDefinedEnum::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(UUserDefinedStruct, "/Script/Engine")
void UUserDefinedStruct::StaticRegisterNatives(FClassBuilder&) {}
