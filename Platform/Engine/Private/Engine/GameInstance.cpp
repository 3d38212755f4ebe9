/*
 * Registers UGameInstance in the engine package and flags the class transient.
 */
#include "Engine/GameInstance.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(UGameInstance, EnginePackage)
void UGameInstance::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient); }
