#include "Engine/World.h"

#include "Components/SceneComponent.h"
#include "Engine/GameInstance.h"
#include "Engine/LevelStreaming.h"
#include "EnginePackages.h"
#include "GameFramework/Controller.h"

IMPLEMENT_CLASS(UActorComponent, EnginePackage)
void UActorComponent::StaticRegisterNatives(FClassBuilder& B)
{
    B.Config("Engine").Property<&UActorComponent::ComponentTags>("ComponentTags", CPF_BPReadWrite | CPF_EdEditable);
}

AActor* UActorComponent::GetOwner() const { return Cast<AActor>(GetOuter()); }

IMPLEMENT_CLASS(AActor, EnginePackage)
void AActor::StaticRegisterNatives(FClassBuilder& B)
{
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

IMPLEMENT_CLASS(AController, EnginePackage)
void AController::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_NotPlaceable); }
IMPLEMENT_CLASS(APlayerController, EnginePackage)
void APlayerController::StaticRegisterNatives(FClassBuilder& B) { B.Config("Game"); }
IMPLEMENT_CLASS(ULevelStreaming, EnginePackage)
void ULevelStreaming::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&ULevelStreaming::PackageName>("PackageName", CPF_BPReadOnly);
}

IMPLEMENT_CLASS(UWorld, EnginePackage)
void UWorld::StaticRegisterNatives(FClassBuilder&) {}

void AActor::Tick(float DeltaSeconds)
{
    // Only content classes implement the tick event: native ones skip the look-up.
    if (GetClass() && !GetClass()->IsNative()) EvReceiveTick(this, DeltaSeconds);
}

void AActor::FinishSpawning(const FTransform& Transform)
{
    if (bActorInitialized || IsPendingKill()) return;
    if (RootComponent) RootComponent->SetWorldTransform(Transform);
    USceneComponent* RootBefore = RootComponent;
    OnConstruction(Transform);
    if (GetClass() && !GetClass()->IsNative()) EvUserConstructionScript(this, Transform);
    // A root made by the construction script is placed too.
    if (RootComponent && RootComponent != RootBefore) RootComponent->SetWorldTransform(Transform);
    PostInitializeComponents();
    bActorInitialized = true;
    UWorld* World = GetWorld();
    if (World && World->HasBegunPlay() && !IsPendingKill()) DispatchBeginPlay();
}

void AActor::SetRootComponent(USceneComponent* Component)
{
    // Only a component of this actor can be its root.
    if (Component && Component->GetOwner() != this) return;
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

bool AActor::SetActorRotation(const FRotator& NewRotation, ETeleportType)
{
    return RootComponent && RootComponent->SetWorldRotation(NewRotation);
}

bool AActor::SetActorLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation)
{
    if (!RootComponent || NewLocation.ContainsNaN() || NewRotation.ContainsNaN()) return false;
    return RootComponent->SetWorldLocation(NewLocation) && RootComponent->SetWorldRotation(NewRotation);
}

bool AActor::TeleportTo(const FVector& DestLocation, const FRotator& DestRotation, bool bIsATest, bool)
{
    if (!RootComponent || DestLocation.ContainsNaN() || DestRotation.ContainsNaN()) return false;
    if (bIsATest) return true;
    return SetActorLocationAndRotation(DestLocation, DestRotation);
}

FVector AActor::GetVelocity() const { return RootComponent ? RootComponent->GetComponentVelocity() : FVector(); }

void AActor::Destroy()
{
    if (IsPendingKill()) return;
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
    PrimaryActorTick.bTickEnabled = PrimaryActorTick.bStartWithTickEnabled;
    BeginPlay();
    for (size_t I = 0; I < Components.size(); ++I) Components[I]->BeginPlay();
}

void AActor::DispatchEndPlay()
{
    if (!bActorHasBegunPlay || bActorEnded) return;
    bActorEnded = true;
    EndPlay();
    for (size_t I = 0; I < Components.size(); ++I) Components[I]->EndPlay();
}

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
    if (!Class || !Required || !Class->IsChildOf(Required) || !Class->IsChildOf(AActor::StaticClass()) || bEnded)
        return nullptr;
    if (Transform.Translation.ContainsNaN() || Transform.Rotation.ContainsNaN() || Transform.Scale3D.ContainsNaN())
        return nullptr;
    AActor* A = static_cast<AActor*>(StaticConstructObject(Class, this, Name));
    if (!A) return nullptr;
    if (USceneComponent* Root = A->GetRootComponent()) Root->SetWorldTransform(Transform);
    Actors.Add(A);
    if (!bDeferConstruction) A->FinishSpawning(Transform);
    return A;
}

APlayerController* AGameModeBase::SpawnPlayerController()
{
    UWorld* World = GetWorld();
    if (!World || !PlayerControllerClass || !PlayerControllerClass->IsChildOf(APlayerController::StaticClass()))
        return nullptr;
    return World->SpawnActor<APlayerController>(PlayerControllerClass);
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
    bBegunPlay = true;
    // Actors spawned by a BeginPlay begin at their spawn, so a snapshot is enough.
    for (AActor* A : GetActors()) A->DispatchBeginPlay();
}

void UWorld::ProcessPlayerInput(float DeltaTime)
{
    ForEachActor([&](AActor* A) {
        auto* PC = Cast<APlayerController>(A);
        if (PC && PC->HasActorBegunPlay()) PC->TickPlayerInput(DeltaTime, bIsPaused);
    });
}

void UWorld::Tick(float DeltaTime)
{
    DeltaSeconds = DeltaTime;
    if (!bIsPaused) TimeSeconds += DeltaTime;
    ForEachActor([&](AActor* A) {
        if (!A->HasActorBegunPlay()) return;
        const float ActorDelta = DeltaTime * A->CustomTimeDilation;
        if (A->IsActorTickEnabled() && (!bIsPaused || A->PrimaryActorTick.bTickEvenWhenPaused)) A->Tick(ActorDelta);
        // Components tick after their actor, so what the actor asked for this frame is applied
        // in the same frame; those that exist once the actor has ticked (components are only
        // ever added, so a component's tick adding one moves none).
        const size_t Count = A->Components.size();
        for (size_t I = 0; I < Count; ++I)
        {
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
    auto* Level = NewObject<ULevelStreaming>(this, nullptr, PackageName);
    Level->PackageName = PackageName;
    StreamingLevels.Add(Level);
    return Level;
}
