// Animation notifies: objects an animation calls when it reaches a given time. Nothing
// animates here, so whoever plays an animation calls Notify itself.
#pragma once

#include "UObject/Object.h"

class UAnimSequenceBase;
class USkeletalMeshComponent;

class UAnimNotify : public UObject
{
    DECLARE_CLASS(UAnimNotify, UObject)
public:
    virtual void Notify(USkeletalMeshComponent* MeshComp, UAnimSequenceBase* Animation)
    {
        (void)MeshComp;
        (void)Animation;
    }
};
