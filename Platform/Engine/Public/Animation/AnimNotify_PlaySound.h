// The play-sound notify: plays its sound where the animated mesh is, or attached to it.
#pragma once

#include "Animation/AnimNotify.h"

class USoundBase;

class UAnimNotify_PlaySound : public UAnimNotify
{
    DECLARE_CLASS(UAnimNotify_PlaySound, UAnimNotify)
public:
    USoundBase* Sound = nullptr;
    float VolumeMultiplier = 1.f;
    float PitchMultiplier = 1.f;
    // Attach to the mesh (at AttachName) instead of staying where the notify fired.
    bool bFollow = false;
    FName AttachName;

    // Plays nothing without a sound or a mesh, and never a looping sound (it would not stop).
    void Notify(USkeletalMeshComponent* MeshComp, UAnimSequenceBase* Animation) override;
};
