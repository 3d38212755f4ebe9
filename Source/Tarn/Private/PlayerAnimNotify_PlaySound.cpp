/*
 * Plays the notify's sound through the parent class only when a mesh is given and that mesh is not
 * hidden in game.
 */
#include "PlayerAnimNotify_PlaySound.h"

#include "Components/SkeletalMeshComponent.h"
#include "Tarn.h"

IMPLEMENT_CLASS(UPlayerAnimNotify_PlaySound, TARN_PACKAGE)
void UPlayerAnimNotify_PlaySound::StaticRegisterNatives(FClassBuilder&) {}

void UPlayerAnimNotify_PlaySound::Notify(USkeletalMeshComponent* MeshComp, UAnimSequenceBase* Animation)
{
    if (!MeshComp || MeshComp->bHiddenInGame) return;
    Super::Notify(MeshComp, Animation);
}
