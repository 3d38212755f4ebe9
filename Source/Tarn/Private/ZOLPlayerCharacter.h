// What every player avatar carries: who drives it, the content's arguments, the last hit, its
// offer rate, and the meshes and profile pictures its document chooses from.
#pragma once

#include "Engine/SkeletalMesh.h"
#include "Engine/Texture2D.h"
#include "ZOLCharacter.h"
#include "ZOLDefinedStruct.h"

class AZOLPlayerCharacter : public AZOLCharacter
{
    DECLARE_CLASS(AZOLPlayerCharacter, AZOLCharacter)
public:
    AZOLPlayerCharacter();

    FString UID;
    EPlayerType Type = EPlayerType::Me;
    int32 Arg0 = 0;
    int32 Arg1 = 0;
    int32 Arg2 = 0;
    FHit Hit;
    FHitReturn HitReturn;
    float NetworkHZ = 0.f;
    TArray<USkeletalMesh*> Meshes;
    TArray<UTexture2D*> ProfilePics;

    void PostInitializeComponents() override;
    // The document the avatar's look comes from. Here: one default document shared by every
    // avatar of the class, for the whole run.
    virtual FPlayerDocument& GetDocument();

    UTexture2D* GetProfilePic();
    float GetSpeed();
    // Chooses the mesh again, after the document changed.
    void Load();

private:
    void ChooseMesh();
};
