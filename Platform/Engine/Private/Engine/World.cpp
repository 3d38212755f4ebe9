/*
 * Owns the list of actors in a map and drives their lives: spawning, beginning play, input,
 * ticking and ending play. The list holds weak pointers, so walks skip actors that are gone.
 * Actors may spawn or destroy others at any of these points, so the methods either take a snapshot
 * or blank slots instead of erasing them. BeginPlay and EndPlay each act once, and an ended world
 * refuses new actors.
 */
#include "Engine/World.h"

#include "Components/SceneComponent.h"
#include "Engine/LevelStreaming.h"
#include "EnginePackages.h"
#include "GameFramework/Controller.h"

IMPLEMENT_CLASS(UWorld, EnginePackage)
void UWorld::StaticRegisterNatives(FClassBuilder&) {}

void UWorld::InitWorld(const FString& InMapName, UGameInstance* Owner)
{
    MapName = InMapName;
    OwningGameInstance = Owner;
}

AActor* UWorld::SpawnActorOfClass(UClass* Class, UClass* Required, const FName& Name)
{
    return SpawnActorOfClass(Class, Required, FTransform(), Name);
}

AActor* UWorld::SpawnActorOfClass(UClass* Class, UClass* Required, const FTransform& Transform, const FName& Name,
                                  bool bDeferConstruction)
{
    // Both the caller's required class and AActor must be ancestors, which is what makes the
    // static_cast below valid.
    if (!Class || !Required || !Class->IsChildOf(Required) || !Class->IsChildOf(AActor::StaticClass()) || bEnded)
        return nullptr;
    // Refused before construction, so a bad transform leaves no half-made actor behind.
    if (Transform.Translation.ContainsNaN() || Transform.Rotation.ContainsNaN() || Transform.Scale3D.ContainsNaN())
        return nullptr;
    AActor* A = static_cast<AActor*>(StaticConstructObject(Class, this, Name));
    if (!A) return nullptr;
    if (USceneComponent* Root = A->GetRootComponent()) Root->SetWorldTransform(Transform);
    // Listed before finishing, because FinishSpawning may begin play and code run there can look
    // for the actor in the world.
    Actors.Add(A);
    // After a deferred spawn the caller must call FinishSpawning itself; until then the actor
    // neither begins play nor ticks.
    if (!bDeferConstruction) A->FinishSpawning(Transform);
    return A;
}

TArray<AActor*> UWorld::GetActors() const
{
    TArray<AActor*> Result;
    for (const TWeakObjectPtr<AActor>& W : Actors)
        if (AActor* A = W.Get()) Result.Add(A);
    return Result;
}

void UWorld::BeginPlay()
{
    if (bBegunPlay) return;
    // Set before the loop: FinishSpawning tests it, and an actor spawned by another's BeginPlay
    // would otherwise be missed by the snapshot.
    bBegunPlay = true;
    // Actors spawned by a BeginPlay begin at their spawn, so a snapshot is enough.
    for (AActor* A : GetActors()) A->DispatchBeginPlay();
}

void UWorld::ProcessPlayerInput(float DeltaTime)
{
    ForEachActor([&](AActor* A) {
        auto* PC = Cast<APlayerController>(A);
        // Called even when paused, with the pause state passed along, so the controller can decide
        // which input still counts.
        if (PC && PC->HasActorBegunPlay()) PC->TickPlayerInput(DeltaTime, bIsPaused);
    });
}

void UWorld::Tick(float DeltaTime)
{
    DeltaSeconds = DeltaTime;
    // World time stands still during a pause, though DeltaSeconds is still updated.
    if (!bIsPaused) TimeSeconds += DeltaTime;
    ForEachActor([&](AActor* A) {
        if (!A->HasActorBegunPlay()) return;
        // Dilation scales the actor and its components alike: 0.02 seconds at 0.5 becomes 0.01.
        // World time isn't affected.
        const float ActorDelta = DeltaTime * A->CustomTimeDilation;
        // Only the actor's own tick hangs on this test; its components are checked one by one
        // below, so they can tick while the actor doesn't.
        if (A->IsActorTickEnabled() && (!bIsPaused || A->PrimaryActorTick.bTickEvenWhenPaused)) A->Tick(ActorDelta);
        // Components tick after their actor, so what the actor asked for this frame is applied
        // in the same frame; those that exist once the actor has ticked (components are only
        // ever added, so a component's tick adding one moves none).
        const size_t Count = A->Components.size();
        for (size_t I = 0; I < Count; ++I)
        {
            // Checked on every pass, since the actor's tick or an earlier component may have
            // destroyed the actor.
            if (!IsValid(A) || A->bActorEnded) break;
            UActorComponent* C = A->Components[I];
            if (!IsValid(C) || !C->IsComponentTickEnabled()) continue;
            if (!bIsPaused || C->PrimaryComponentTick.bTickEvenWhenPaused) C->TickComponent(ActorDelta);
        }
    });
}

void UWorld::EndPlay()
{
    if (bEnded) return;
    // Set before dispatching, so an actor's EndPlay can't spawn into the closing world.
    bEnded = true;
    for (AActor* A : GetActors()) A->DispatchEndPlay();
}

void UWorld::RemoveActor(AActor* Actor)
{
    for (size_t I = 0; I < Actors.size(); ++I)
        if (Actors[I].Get(true) == Actor)
        {
            if (Iterating > 0)
            {
                // Erasing during a walk would shift later slots down, and the one moved into this
                // place could be skipped. The slot is blanked and left for CompactActors.
                Actors[I].Reset();
                bActorsRemoved = true;
            }
            else
            {
                Actors.erase(Actors.begin() + static_cast<long>(I));
            }
            return;
        }
}

void UWorld::CompactActors() const
{
    if (!bActorsRemoved) return;
    bActorsRemoved = false;
    // Removes all blanked slots in one pass, keeping the order of the rest.
    std::erase(Actors, TWeakObjectPtr<AActor>());
}

APlayerController* UWorld::GetFirstPlayerController() const
{
    return Cast<APlayerController>(FindActor([](AActor* A) { return A->IsA(APlayerController::StaticClass()); }));
}

TArray<APlayerController*> UWorld::GetPlayerControllers() const
{
    TArray<APlayerController*> Result;
    for (AActor* A : GetActors())
        if (auto* PC = Cast<APlayerController>(A)) Result.Add(PC);
    return Result;
}

ULevelStreaming* UWorld::AddStreamingLevel(const FName& PackageName)
{
    // The package name doubles as the object's name. This only creates and lists the entry; no
    // level content is loaded here.
    auto* Level = NewObject<ULevelStreaming>(this, nullptr, PackageName);
    Level->PackageName = PackageName;
    StreamingLevels.Add(Level);
    return Level;
}
