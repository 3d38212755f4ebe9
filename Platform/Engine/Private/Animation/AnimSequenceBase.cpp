/*
 * Registers UAnimSequenceBase with the class system, without flags or properties.
 */
#include "Animation/AnimSequenceBase.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(UAnimSequenceBase, EnginePackage)
void UAnimSequenceBase::StaticRegisterNatives(FClassBuilder&) {}
