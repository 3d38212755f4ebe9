#include "Engine/World.h"

#include "Engine/GameInstance.h"
#include "Engine/LevelStreaming.h"
#include "GameFramework/Controller.h"

#define ENGINE_PACKAGE "/Script/Engine"

IMPLEMENT_CLASS(UActorComponent, ENGINE_PACKAGE)
void UActorComponent::StaticRegisterNatives(FClassBuilder& B) { B.Config("Engine"); }

AActor* UActorComponent::GetOwner() const { return Cast<AActor>(GetOuter()); }

IMPLEMENT_CLASS(AActor, ENGINE_PACKAGE)
void AActor::StaticRegisterNatives(FClassBuilder& B) { B.Property<&AActor::Tags>("Tags", CPF_BPReadWrite | CPF_EdEditable); }

IMPLEMENT_CLASS(AInfo, ENGINE_PACKAGE)
void AInfo::StaticRegisterNatives(FClassBuilder&) {}

IMPLEMENT_CLASS(AGameModeBase, ENGINE_PACKAGE)
void AGameModeBase::StaticRegisterNatives(FClassBuilder&) {}

IMPLEMENT_CLASS(AController, ENGINE_PACKAGE)
void AController::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_NotPlaceable); }
IMPLEMENT_CLASS(APlayerController, ENGINE_PACKAGE)
void APlayerController::StaticRegisterNatives(FClassBuilder& B) { B.Config("Game"); }
IMPLEMENT_CLASS(ULevelStreaming, ENGINE_PACKAGE)
void ULevelStreaming::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&ULevelStreaming::PackageName>("PackageName", CPF_BPReadOnly);
}

IMPLEMENT_CLASS(UWorld, ENGINE_PACKAGE)
void UWorld::StaticRegisterNatives(FClassBuilder&) {}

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
    if (bActorHasBegunPlay) return;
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
    if (!Class || !Class->IsChildOf(Required) || bEnded) return nullptr;
    AActor* A = static_cast<AActor*>(StaticConstructObject(Class, this, Name));
    if (!A) return nullptr;
    Actors.Add(A);
    A->PostInitializeComponents();
    if (bBegunPlay) A->DispatchBeginPlay();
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
    bBegunPlay = true;
    // Actors spawned by a BeginPlay begin at their spawn, so a snapshot is enough.
    for (AActor* A : GetActors()) A->DispatchBeginPlay();
}

void UWorld::Tick(float DeltaTime)
{
    DeltaSeconds = DeltaTime;
    TimeSeconds += DeltaTime;
    for (AActor* A : GetActors())
        if (IsValid(A) && A->HasActorBegunPlay() && A->IsActorTickEnabled()) A->Tick(DeltaTime * A->CustomTimeDilation);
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
            Actors.erase(Actors.begin() + static_cast<long>(I));
            return;
        }
}

APlayerController* UWorld::GetFirstPlayerController() const
{
    for (AActor* A : GetActors())
        if (auto* PC = Cast<APlayerController>(A)) return PC;
    return nullptr;
}

ULevelStreaming* UWorld::AddStreamingLevel(const FName& PackageName)
{
    auto* Level = NewObject<ULevelStreaming>(this, nullptr, PackageName);
    Level->PackageName = PackageName;
    StreamingLevels.Add(Level);
    return Level;
}
