/*
 * Starts a one-shot sound each time Notify is called, either attached to the mesh component or
 * fixed at the place the component has at that moment, with bFollow choosing between them.
 */
#include "Animation/AnimNotify_PlaySound.h"

#include "Components/SkeletalMeshComponent.h"
#include "EnginePackages.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundSink.h"

IMPLEMENT_CLASS(UAnimNotify_PlaySound, EnginePackage)
void UAnimNotify_PlaySound::StaticRegisterNatives(FClassBuilder& B)
{
    constexpr uint64 Setting = CPF_BPReadOnly | CPF_EdEditable;
    B.Flags(CLASS_Const | CLASS_CollapseCategories)
        .Property<&UAnimNotify_PlaySound::Sound>("Sound", Setting)
        .Property<&UAnimNotify_PlaySound::VolumeMultiplier>("VolumeMultiplier", Setting)
        .Property<&UAnimNotify_PlaySound::PitchMultiplier>("PitchMultiplier", Setting)
        .Property<&UAnimNotify_PlaySound::bFollow>("bFollow", Setting)
        .Property<&UAnimNotify_PlaySound::AttachName>("AttachName", Setting);
}

void UAnimNotify_PlaySound::Notify(USkeletalMeshComponent* MeshComp, UAnimSequenceBase*)
{
    // Nothing here keeps a handle to the started sound, so a looping one could not be stopped from
    // this code and is skipped.
    if (!IsValid(Sound) || !IsValid(MeshComp) || Sound->bLooping) return;
    FSoundSink& Sink = FSoundSink::Get();
    if (bFollow) Sink.SpawnSoundAttached(Sound, MeshComp, AttachName, VolumeMultiplier, PitchMultiplier);
    else Sink.PlaySoundAtLocation(MeshComp, Sound, MeshComp->GetComponentLocation(), VolumeMultiplier, PitchMultiplier);
}
