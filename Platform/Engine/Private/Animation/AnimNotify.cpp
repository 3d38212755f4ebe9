#include "Animation/AnimNotify.h"

#include "Animation/AnimNotify_PlaySound.h"
#include "Animation/AnimSequenceBase.h"
#include "Components/SkeletalMeshComponent.h"
#include "Engine/World.h"
#include "EnginePackages.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundSink.h"

IMPLEMENT_CLASS(UAnimSequenceBase, EnginePackage)
void UAnimSequenceBase::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(USoundBase, EnginePackage)
void USoundBase::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&USoundBase::Duration>("Duration", CPF_BPReadOnly | CPF_EdEditable)
        .Property<&USoundBase::bLooping>("bLooping", CPF_BPReadOnly | CPF_EdEditable);
}
IMPLEMENT_CLASS(UAnimNotify, EnginePackage)
void UAnimNotify::StaticRegisterNatives(FClassBuilder& B)
{
    B.Flags(CLASS_Abstract | CLASS_Const | CLASS_CollapseCategories);
}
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
    if (!IsValid(Sound) || !IsValid(MeshComp) || Sound->bLooping) return;
    FSoundSink& Sink = FSoundSink::Get();
    if (bFollow)
        Sink.SpawnSoundAttached(Sound, MeshComp, AttachName, VolumeMultiplier, PitchMultiplier);
    else
        Sink.PlaySoundAtLocation(MeshComp, Sound, MeshComp->GetComponentLocation(), VolumeMultiplier, PitchMultiplier);
}

// ---------------------------------------------------------------------------------------------

FSoundSink& FSoundSink::Get()
{
    static FSoundSink Sink;
    return Sink;
}

bool FSoundSink::PlaySoundAtLocation(const UObject* WorldContextObject, USoundBase* Sound, const FVector& Location,
                                     float VolumeMultiplier, float PitchMultiplier)
{
    UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
    if (!IsValid(Sound) || !World || Location.ContainsNaN() || !std::isfinite(VolumeMultiplier) ||
        !std::isfinite(PitchMultiplier))
        return false;
    FPlayedSound P;
    P.Sound = Sound;
    P.SoundName = Sound->GetName();
    P.WorldName = World->GetMapName();
    P.Location = Location;
    P.VolumeMultiplier = VolumeMultiplier;
    P.PitchMultiplier = PitchMultiplier;
    Played.Add(P);
    return true;
}

bool FSoundSink::SpawnSoundAttached(USoundBase* Sound, USceneComponent* AttachToComponent, const FName& AttachPointName,
                                    float VolumeMultiplier, float PitchMultiplier)
{
    if (!IsValid(AttachToComponent)) return false;
    if (!PlaySoundAtLocation(AttachToComponent, Sound, AttachToComponent->GetComponentLocation(), VolumeMultiplier,
                             PitchMultiplier))
        return false;
    Played.Last().AttachedTo = AttachToComponent;
    Played.Last().AttachPointName = AttachPointName;
    return true;
}
