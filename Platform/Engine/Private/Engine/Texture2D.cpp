/*
 * Registers UTexture2D with the engine package; it exposes no members.
 */
#include "Engine/Texture2D.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(UTexture2D, EnginePackage)
void UTexture2D::StaticRegisterNatives(FClassBuilder&) {}
