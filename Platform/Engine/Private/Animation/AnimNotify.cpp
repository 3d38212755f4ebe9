/*
 * Registers UAnimNotify as an abstract, const class without adding properties.
 */
#include "Animation/AnimNotify.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(UAnimNotify, EnginePackage)
void UAnimNotify::StaticRegisterNatives(FClassBuilder& B)
{
    B.Flags(CLASS_Abstract | CLASS_Const | CLASS_CollapseCategories);
}
