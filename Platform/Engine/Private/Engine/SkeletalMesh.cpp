/*
 * Registers USkeletalMesh with the engine package; it exposes no members.
 */
#include "Engine/SkeletalMesh.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(USkeletalMesh, EnginePackage)
void USkeletalMesh::StaticRegisterNatives(FClassBuilder&) {}
