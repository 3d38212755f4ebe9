// Actors and their components: what a world holds and ticks.
#pragma once

#include "Core/MathTypes.h"
#include "UObject/Object.h"

class AActor;

struct FActorTickFunction
{
    bool bCanEverTick = false;
    bool bStartWithTickEnabled = true;
    bool bTickEnabled = true;
};

class UActorComponent : public UObject
{
    DECLARE_CLASS(UActorComponent, UObject)
public:
    AActor* GetOwner() const;
    virtual void BeginPlay() {}
    virtual void EndPlay() {}
};

class AActor : public UObject
{
    DECLARE_CLASS(AActor, UObject)
public:
    FActorTickFunction PrimaryActorTick;
    TArray<FName> Tags;
    // Scales the frame time this actor's tick receives.
    float CustomTimeDilation = 1.f;

    virtual void PostInitializeComponents() {}
    virtual void BeginPlay() {}
    virtual void Tick(float DeltaSeconds) { (void)DeltaSeconds; }
    virtual void EndPlay() {}

    bool HasActorBegunPlay() const { return bActorHasBegunPlay; }
    void SetActorTickEnabled(bool bEnabled) { PrimaryActorTick.bTickEnabled = bEnabled; }
    bool IsActorTickEnabled() const { return PrimaryActorTick.bCanEverTick && PrimaryActorTick.bTickEnabled; }
    bool ActorHasTag(const FName& Tag) const { return Tags.Contains(Tag); }

    // Ends play now; the object goes at the end of the frame.
    void Destroy();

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

private:
    friend class UWorld;
    void DispatchBeginPlay();
    void DispatchEndPlay();
    TArray<UActorComponent*> Components;
    bool bActorHasBegunPlay = false;
    bool bActorEnded = false;
};

class AInfo : public AActor
{
    DECLARE_CLASS(AInfo, AActor)
};

class AGameModeBase : public AInfo
{
    DECLARE_CLASS(AGameModeBase, AInfo)
};
