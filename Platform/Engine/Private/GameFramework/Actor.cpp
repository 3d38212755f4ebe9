/*
 * Implements an actor's life from spawn to destruction, and its placement through a root
 * component. FinishSpawning places and initialises the actor, then begins play if the world
 * already has; otherwise UWorld::BeginPlay does so later. Destroy ends play, leaves the world's
 * list and marks the actor and its components for collection. Flags on the actor let each stage
 * run once, even when user code calls back in. Without a root, position getters return defaults
 * and setters return false.
 */
#include "GameFramework/Actor.h"

#include "Components/SceneComponent.h"
#include "Engine/World.h"
#include "EnginePackages.h"
#include "GameFramework/Controller.h"

IMPLEMENT_CLASS(UActorComponent, EnginePackage)
void UActorComponent::StaticRegisterNatives(FClassBuilder& B)
{
    B.Config("Engine").Property<&UActorComponent::ComponentTags>("ComponentTags", CPF_BPReadWrite | CPF_EdEditable);
}

// Ownership is read from the outer object, so a component must be created with its actor as outer
// to have an owner.
AActor* UActorComponent::GetOwner() const { return Cast<AActor>(GetOuter()); }

IMPLEMENT_CLASS(AActor, EnginePackage)
void AActor::StaticRegisterNatives(FClassBuilder& B)
{
    // The location and rotation getters are registered under K2_ names, so look-ups by reflected
    // name must use those.
    B.Property<&AActor::Tags>("Tags", CPF_BPReadWrite | CPF_EdEditable)
        .Property<&AActor::CustomTimeDilation>("CustomTimeDilation", CPF_BPReadWrite | CPF_EdEditable)
        .Function<&AActor::GetActorLocation>("K2_GetActorLocation", FUNC_BlueprintCallable | FUNC_BlueprintPure)
        .Function<&AActor::GetActorRotation>("K2_GetActorRotation", FUNC_BlueprintCallable | FUNC_BlueprintPure)
        .Function<&AActor::SetActorHiddenInGame>("SetActorHiddenInGame", FUNC_BlueprintCallable, {"bNewHidden"})
        .Event(EvUserConstructionScript)
        .Event(EvReceiveTick);
}

IMPLEMENT_CLASS(AInfo, EnginePackage)
void AInfo::StaticRegisterNatives(FClassBuilder&) {}

IMPLEMENT_CLASS(AGameModeBase, EnginePackage)
void AGameModeBase::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&AGameModeBase::PlayerControllerClass>("PlayerControllerClass", CPF_BPReadOnly | CPF_EdEditable);
}

void AActor::Tick(float DeltaSeconds)
{
    // Only content classes implement the tick event: native ones skip the look-up.
    if (GetClass() && !GetClass()->IsNative()) EvReceiveTick(this, DeltaSeconds);
}

void AActor::FinishSpawning(const FTransform& Transform)
{
    // Makes a second call harmless, and skips an actor destroyed before its deferred spawn was
    // finished.
    if (bActorInitialized || IsPendingKill()) return;
    // Placed again because a deferred caller may pass another transform here than it gave at
    // spawn.
    if (RootComponent) RootComponent->SetWorldTransform(Transform);
    // Remembered so that a root replaced during construction can be told from one already placed,
    // whose position the script may have changed on purpose.
    USceneComponent* RootBefore = RootComponent;
    OnConstruction(Transform);
    if (GetClass() && !GetClass()->IsNative()) EvUserConstructionScript(this, Transform);
    // A root made by the construction script is placed too.
    if (RootComponent && RootComponent != RootBefore) RootComponent->SetWorldTransform(Transform);
    PostInitializeComponents();
    // Must precede DispatchBeginPlay, which ignores actors that aren't initialised.
    bActorInitialized = true;
    UWorld* World = GetWorld();
    // Construction may have destroyed the actor, so pending kill is tested again.
    if (World && World->HasBegunPlay() && !IsPendingKill()) DispatchBeginPlay();
}

void AActor::SetRootComponent(USceneComponent* Component)
{
    // Only a component of this actor can be its root.
    if (Component && Component->GetOwner() != this) return;
    // Null is accepted and leaves the actor without a root.
    RootComponent = Component;
}

FVector AActor::GetActorLocation() const { return RootComponent ? RootComponent->GetComponentLocation() : FVector(); }
FRotator AActor::GetActorRotation() const { return RootComponent ? RootComponent->GetComponentRotation() : FRotator(); }
FVector AActor::GetActorForwardVector() const
{
    return RootComponent ? RootComponent->GetForwardVector() : FVector::ForwardVector;
}
FTransform AActor::GetActorTransform() const
{
    return RootComponent ? RootComponent->GetComponentTransform() : FTransform();
}

bool AActor::SetActorLocation(const FVector& NewLocation)
{
    return RootComponent && RootComponent->SetWorldLocation(NewLocation);
}

// The teleport type is ignored; the rotation is simply set on the root.
bool AActor::SetActorRotation(const FRotator& NewRotation, ETeleportType)
{
    return RootComponent && RootComponent->SetWorldRotation(NewRotation);
}

bool AActor::SetActorLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation)
{
    // Both values are checked first, so a bad rotation can't leave the actor moved but not turned.
    if (!RootComponent || NewLocation.ContainsNaN() || NewRotation.ContainsNaN()) return false;
    return RootComponent->SetWorldLocation(NewLocation) && RootComponent->SetWorldRotation(NewRotation);
}

bool AActor::TeleportTo(const FVector& DestLocation, const FRotator& DestRotation, bool bIsATest, bool)
{
    if (!RootComponent || DestLocation.ContainsNaN() || DestRotation.ContainsNaN()) return false;
    // A test checks only for a root and valid numbers; it doesn't look for obstacles and moves
    // nothing.
    if (bIsATest) return true;
    return SetActorLocationAndRotation(DestLocation, DestRotation);
}

FVector AActor::GetVelocity() const { return RootComponent ? RootComponent->GetComponentVelocity() : FVector(); }

void AActor::Destroy()
{
    if (IsPendingKill()) return;
    // Ends play while the actor is still listed and its components are unmarked, so EndPlay code
    // can use both. If that code calls Destroy again, bActorEnded stops a second EndPlay.
    DispatchEndPlay();
    if (UWorld* W = GetWorld()) W->RemoveActor(this);
    for (UActorComponent* C : Components) C->MarkPendingKill();
    MarkPendingKill();
}

void AActor::DispatchBeginPlay()
{
    // A deferred spawn begins play when it is finished.
    if (bActorHasBegunPlay || !bActorInitialized) return;
    bActorHasBegunPlay = true;
    // Set before BeginPlay, so BeginPlay can still switch ticking on or off.
    PrimaryActorTick.bTickEnabled = PrimaryActorTick.bStartWithTickEnabled;
    BeginPlay();
    // Walks by index and rereads the size, as a component's BeginPlay may add another and
    // reallocate the array; added ones are reached too.
    for (size_t I = 0; I < Components.size(); ++I) Components[I]->BeginPlay();
}

void AActor::DispatchEndPlay()
{
    // An actor that never began play gets no EndPlay, and neither do its components.
    if (!bActorHasBegunPlay || bActorEnded) return;
    bActorEnded = true;
    EndPlay();
    for (size_t I = 0; I < Components.size(); ++I) Components[I]->EndPlay();
}

APlayerController* AGameModeBase::SpawnPlayerController()
{
    UWorld* World = GetWorld();
    // Without a world or a suitable controller class there is simply no player; LoadMap carries on
    // either way.
    if (!World || !PlayerControllerClass || !PlayerControllerClass->IsChildOf(APlayerController::StaticClass()))
        return nullptr;
    return World->SpawnActor<APlayerController>(PlayerControllerClass);
}
