// The avatars' play-sound notify: silent while the animated mesh itself is hidden in game
// (the actor's own hidden flag does not count, so a first-person avatar still sounds).
#pragma once

#include "Animation/AnimNotify_PlaySound.h"

class UPlayerAnimNotify_PlaySound : public UAnimNotify_PlaySound
{
    DECLARE_CLASS(UPlayerAnimNotify_PlaySound, UAnimNotify_PlaySound)
public:
    void Notify(USkeletalMeshComponent* MeshComp, UAnimSequenceBase* Animation) override;
};
