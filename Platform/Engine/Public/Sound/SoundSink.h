// The audio device of the stand-in: it hears nothing and records every sound started, so that
// tests and the demo can read what would have played.
#pragma once

#include "Core/MathTypes.h"
#include "UObject/Object.h"

class USceneComponent;
class USoundBase;

struct FPlayedSound
{
    TWeakObjectPtr<USoundBase> Sound;
    FString SoundName;
    FString WorldName;
    FVector Location;
    float VolumeMultiplier = 1.f;
    float PitchMultiplier = 1.f;
    // The component the sound follows, none for a sound left at its location.
    TWeakObjectPtr<USceneComponent> AttachedTo;
    FName AttachPointName;
};

class FSoundSink
{
public:
    static FSoundSink& Get();

    // A sound at a place in the context's world. Nothing plays without a sound or a world, or
    // with non-finite values.
    bool PlaySoundAtLocation(const UObject* WorldContextObject, USoundBase* Sound, const FVector& Location,
                             float VolumeMultiplier = 1.f, float PitchMultiplier = 1.f);
    // A sound that follows a component (from its location) in the component's world.
    bool SpawnSoundAttached(USoundBase* Sound, USceneComponent* AttachToComponent, const FName& AttachPointName,
                            float VolumeMultiplier = 1.f, float PitchMultiplier = 1.f);

    const TArray<FPlayedSound>& GetPlayed() const { return Played; }
    void Clear() { Played.Empty(); }

private:
    TArray<FPlayedSound> Played;
};
