/*
 * Exposes the component's mesh to reflection and swaps it on request; a swap counts in PoseResets
 * only when the caller asks for a pose reset.
 */
#include "Components/SkeletalMeshComponent.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(USkeletalMeshComponent, EnginePackage)
void USkeletalMeshComponent::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&USkeletalMeshComponent::SkeletalMesh>("SkeletalMesh", CPF_BPReadOnly | CPF_EdEditable);
}

void USkeletalMeshComponent::SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose)
{
    SkeletalMesh = NewMesh;
    if (bReinitPose) ++PoseResets;
}
