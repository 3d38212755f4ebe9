/*
 * Records requested sounds in a list held by one process-wide object. An attached sound takes the
 * same path as one at a location, using the component's position, and has its attachment filled in
 * afterwards.
 */
#include "Sound/SoundSink.h"

#include "Components/SceneComponent.h"
#include "Engine/World.h"
#include "Sound/SoundBase.h"

FSoundSink& FSoundSink::Get()
{
    static FSoundSink Sink;
    return Sink;
}

bool FSoundSink::PlaySoundAtLocation(const UObject* WorldContextObject, USoundBase* Sound, const FVector& Location,
                                     float VolumeMultiplier, float PitchMultiplier)
{
    UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
    // Everything is checked before the entry is built, so a refused request adds nothing to the
    // list. Zero and negative multipliers pass.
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
    // The successful call above has just appended its entry, so Last() is this sound; nothing else
    // may be added in between.
    Played.Last().AttachedTo = AttachToComponent;
    Played.Last().AttachPointName = AttachPointName;
    return true;
}
