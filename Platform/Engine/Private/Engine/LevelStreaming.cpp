/*
 * Registers ULevelStreaming and exposes its PackageName read-only; UWorld::AddStreamingLevel fills
 * it in.
 */
#include "Engine/LevelStreaming.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(ULevelStreaming, EnginePackage)
void ULevelStreaming::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&ULevelStreaming::PackageName>("PackageName", CPF_BPReadOnly);
}
