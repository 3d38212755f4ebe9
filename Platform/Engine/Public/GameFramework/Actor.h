// Actors and their components: what a world holds and ticks.
#pragma once

#include "Core/MathTypes.h"
#include "UObject/BlueprintEvent.h"
#include "UObject/Object.h"

class AActor;
class APlayerController;
class USceneComponent;

struct FActorTickFunction
{
    bool bCanEverTick = false;
    bool bStartWithTickEnabled = true;
    bool bTickEnabled = true;
    // Ticks while the world is paused.
    bool bTickEvenWhenPaused = false;
};

// How a move treats physics; nothing simulates physics here, so it is only passed on.
enum class ETeleportType : uint8
{
    None,
    TeleportPhysics,
    ResetPhysics,
};

class UActorComponent : public UObject
{
    DECLARE_CLASS(UActorComponent, UObject)
public:
    // Components that can tick do so after their actor, with the actor's time dilation.
    FActorTickFunction PrimaryComponentTick;
    TArray<FName> ComponentTags;

    AActor* GetOwner() const;
    bool ComponentHasTag(const FName& Tag) const { return ComponentTags.Contains(Tag); }
    bool IsComponentTickEnabled() const
    {
        return PrimaryComponentTick.bCanEverTick && PrimaryComponentTick.bTickEnabled;
    }
    void SetComponentTickEnabled(bool bEnabled) { PrimaryComponentTick.bTickEnabled = bEnabled; }

    virtual void BeginPlay() {}
    virtual void TickComponent(float DeltaTime) { (void)DeltaTime; }
    virtual void EndPlay() {}
};

class AActor : public UObject
{
    DECLARE_CLASS(AActor, UObject)
public:
    // The content's construction script and tick.
    static constexpr TBlueprintEvent<void(const FTransform&)> EvUserConstructionScript{"UserConstructionScript",
                                                                                       FUNC_None, "Transform"};
    static constexpr TBlueprintEvent<void(float)> EvReceiveTick{"ReceiveTick", FUNC_None, "DeltaSeconds"};

    FActorTickFunction PrimaryActorTick;
    TArray<FName> Tags;
    // Scales the frame time this actor's tick receives.
    float CustomTimeDilation = 1.f;

    // Spawning: construction (native, then the content's construction script), then
    // PostInitializeComponents, then BeginPlay once the world plays.
    virtual void OnConstruction(const FTransform& Transform) { (void)Transform; }
    virtual void PostInitializeComponents() {}
    virtual void BeginPlay() {}
    // Raises the content's tick event when the actor's class is the content's.
    virtual void Tick(float DeltaSeconds);
    virtual void EndPlay() {}

    // Completes a deferred spawn at Transform; does nothing when the actor is already complete.
    void FinishSpawning(const FTransform& Transform);
    bool IsActorInitialized() const { return bActorInitialized; }
    bool HasActorBegunPlay() const { return bActorHasBegunPlay; }
    void SetActorTickEnabled(bool bEnabled) { PrimaryActorTick.bTickEnabled = bEnabled; }
    bool IsActorTickEnabled() const { return PrimaryActorTick.bCanEverTick && PrimaryActorTick.bTickEnabled; }
    bool ActorHasTag(const FName& Tag) const { return Tags.Contains(Tag); }

    // Ends play now; the object goes at the end of the frame.
    void Destroy();

    // Placement, through the root component. Without one the actor is at the origin, facing
    // along X, and cannot be moved (the setters return false). Non-finite values are refused.
    USceneComponent* GetRootComponent() const { return RootComponent; }
    void SetRootComponent(USceneComponent* Component);
    FVector GetActorLocation() const;
    FRotator GetActorRotation() const;
    FVector GetActorForwardVector() const;
    FTransform GetActorTransform() const;
    bool SetActorLocation(const FVector& NewLocation);
    bool SetActorRotation(const FRotator& NewRotation, ETeleportType Teleport = ETeleportType::None);
    bool SetActorLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation);
    // Moves the actor at once. Nothing collides here, so the check is never needed; a test
    // move (bIsATest) only says whether the move would succeed.
    virtual bool TeleportTo(const FVector& DestLocation, const FRotator& DestRotation, bool bIsATest = false,
                            bool bNoCheck = false);
    virtual FVector GetVelocity() const;

    // The actor's own hidden flag, separate from each component's hidden-in-game flag.
    void SetActorHiddenInGame(bool bNewHidden) { bHidden = bNewHidden; }
    bool IsHidden() const { return bHidden; }

    // Components in creation order.
    const TArray<UActorComponent*>& GetComponents() const { return Components; }
    template <typename T>
    T* CreateComponent(const FName& Name = NAME_None, UClass* Class = nullptr)
    {
        T* C = NewObject<T>(this, Class, Name);
        if (C) Components.Add(C);
        return C;
    }
    template <typename T>
    T* FindComponentByClass() const
    {
        for (UActorComponent* C : Components)
            if (T* Found = Cast<T>(C)) return Found;
        return nullptr;
    }
    template <typename T>
    void GetComponents(TArray<T*>& Out) const
    {
        Out.Empty();
        for (UActorComponent* C : Components)
            if (T* Found = Cast<T>(C)) Out.Add(Found);
    }

private:
    friend class UWorld;
    void DispatchBeginPlay();
    void DispatchEndPlay();
    TArray<UActorComponent*> Components;
    USceneComponent* RootComponent = nullptr;
    bool bActorInitialized = false;
    bool bActorHasBegunPlay = false;
    bool bActorEnded = false;
    bool bHidden = false;
};

class AInfo : public AActor
{
    DECLARE_CLASS(AInfo, AActor)
};

class AGameModeBase : public AInfo
{
    DECLARE_CLASS(AGameModeBase, AInfo)
public:
    // The class of the local player's controller; none spawns no controller. The content's
    // game mode classes set it.
    UClass* PlayerControllerClass = nullptr;

    // Called by the engine when the map starts, before play begins: spawns the local player's
    // controller of PlayerControllerClass. None when no class (or no player controller class)
    // is set.
    virtual APlayerController* SpawnPlayerController();
};
