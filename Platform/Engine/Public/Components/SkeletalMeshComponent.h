// The animated mesh of a character. Nothing is drawn or animated here: the component records
// which mesh it shows and is the place animation notifies happen at.
#pragma once

#include "Components/SceneComponent.h"
#include "Engine/SkeletalMesh.h"

class USkeletalMeshComponent : public USceneComponent
{
    DECLARE_CLASS(USkeletalMeshComponent, USceneComponent)
public:
    USkeletalMesh* SkeletalMesh = nullptr;
    // How often the pose was set back to the mesh's reference pose.
    int32 PoseResets = 0;

    // Shows NewMesh; with bReinitPose the pose starts over from the mesh's reference pose.
    void SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose = true);
    USkeletalMesh* GetSkeletalMesh() const { return SkeletalMesh; }
};
