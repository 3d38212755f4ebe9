// A world per map: its actors, their play and tick, and its timers.
#pragma once

#include "GameFramework/Actor.h"

class UGameInstance;
class AGameModeBase;
class APlayerController;
class ULevelStreaming;

class UWorld : public UObject
{
    DECLARE_CLASS(UWorld, UObject)
public:
    UWorld* GetWorld() const override { return const_cast<UWorld*>(this); }

    const FString& GetMapName() const { return MapName; }
    UGameInstance* GetGameInstance() const { return OwningGameInstance; }
    AGameModeBase* GetAuthGameMode() const { return GameMode; }
    bool HasBegunPlay() const { return bBegunPlay; }
    float GetTimeSeconds() const { return TimeSeconds; }
    float GetDeltaSeconds() const { return DeltaSeconds; }

    // Spawns an actor of Class (T or a subclass); it begins play at once when the world has.
    template <typename T>
    T* SpawnActor(UClass* Class = nullptr, const FName& Name = NAME_None)
    {
        return static_cast<T*>(SpawnActorOfClass(Class ? Class : T::StaticClass(), T::StaticClass(), Name));
    }
    template <typename T>
    T* SpawnActor(UClass* Class, const FTransform& Transform, const FName& Name = NAME_None)
    {
        return static_cast<T*>(SpawnActorOfClass(Class ? Class : T::StaticClass(), T::StaticClass(), Transform, Name));
    }
    // Constructs the actor at Transform but stops before its construction script: the caller
    // sets what is exposed on spawn, then calls FinishSpawning. Until then the actor is in the
    // world's list but neither initialised nor playing.
    template <typename T>
    T* SpawnActorDeferred(UClass* Class, const FTransform& Transform, const FName& Name = NAME_None)
    {
        return static_cast<T*>(
            SpawnActorOfClass(Class ? Class : T::StaticClass(), T::StaticClass(), Transform, Name, true));
    }
    AActor* SpawnActorOfClass(UClass* Class, UClass* Required, const FName& Name = NAME_None);
    AActor* SpawnActorOfClass(UClass* Class, UClass* Required, const FTransform& Transform, const FName& Name,
                              bool bDeferConstruction = false);
    // Live actors in spawn order.
    TArray<AActor*> GetActors() const;
    // Calls Fn for each live actor in spawn order, without copying the list: an actor spawned
    // meanwhile is not visited, one destroyed meanwhile is skipped.
    template <typename Fn>
    void ForEachActor(Fn&& F) const
    {
        ++Iterating;
        const size_t Count = Actors.size();
        for (size_t I = 0; I < Count; ++I)
            if (AActor* A = Actors[I].Get()) F(A);
        if (--Iterating == 0) CompactActors();
    }
    // The first live actor, in spawn order, for which Pred holds (Pred spawns and destroys
    // nothing); none when there is none.
    template <typename Pred>
    AActor* FindActor(Pred&& P) const
    {
        for (const TWeakObjectPtr<AActor>& W : Actors)
            if (AActor* A = W.Get(); A && P(A)) return A;
        return nullptr;
    }
    // The player controller of index 0: the first one spawned; none when there is none.
    APlayerController* GetFirstPlayerController() const;
    TArray<APlayerController*> GetPlayerControllers() const;

    // While paused, only actors and components that tick even when paused tick, the world's
    // time stands still, and input bindings run only when they execute while paused.
    void SetPaused(bool bPaused) { bIsPaused = bPaused; }
    bool IsPaused() const { return bIsPaused; }
    float GetGravityZ() const { return GravityZ; }
    void SetGravityZ(float InGravityZ)
    {
        if (std::isfinite(InGravityZ)) GravityZ = InGravityZ;
    }

    // Streaming levels in the world's order; the content adds them and sets their flags.
    const TArray<ULevelStreaming*>& GetStreamingLevels() const { return StreamingLevels; }
    ULevelStreaming* AddStreamingLevel(const FName& PackageName);

    // Engine side of the frame.
    void InitWorld(const FString& InMapName, UGameInstance* Owner);
    void SetGameMode(AGameModeBase* Mode) { GameMode = Mode; }
    void BeginPlay();
    // Input step of the frame: every player controller runs its input.
    void ProcessPlayerInput(float DeltaTime);
    void Tick(float DeltaTime);
    void EndPlay();
    void RemoveActor(AActor* Actor);

private:
    // While actors are being visited, a removed actor's entry is only emptied; the list is
    // closed up once the visit is over.
    void CompactActors() const;
    mutable int32 Iterating = 0;
    mutable bool bActorsRemoved = false;
    FString MapName;
    UGameInstance* OwningGameInstance = nullptr;
    AGameModeBase* GameMode = nullptr;
    mutable TArray<TWeakObjectPtr<AActor>> Actors;
    TArray<ULevelStreaming*> StreamingLevels;
    bool bBegunPlay = false;
    bool bEnded = false;
    bool bIsPaused = false;
    float GravityZ = -980.f;
    float TimeSeconds = 0.f;
    float DeltaSeconds = 0.f;
};
