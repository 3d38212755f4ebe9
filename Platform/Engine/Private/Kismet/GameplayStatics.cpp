/*
 * Static helpers that game code calls with any object as context. The world-based ones first turn
 * that object into its world through GetWorldFromContextObject and then ask the world, the engine
 * loop or GEngine to do the work. Without a world they return null, leave the result array empty
 * or do nothing, so callers must expect those outcomes. The save game functions need no world and
 * pass straight through to FSaveGameSystem.
 */
#include "Kismet/GameplayStatics.h"

#include "Engine/Engine.h"
#include "EnginePackages.h"
#include "GameFramework/SaveGame.h"

IMPLEMENT_CLASS(UGameplayStatics, EnginePackage)
void UGameplayStatics::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(UKismetSystemLibrary, EnginePackage)
void UKismetSystemLibrary::StaticRegisterNatives(FClassBuilder&) {}

UWorld* GetWorldFromContextObject(const UObject* WorldContextObject)
{
    return WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
}

void UGameplayStatics::OpenLevel(const UObject* WorldContextObject, FName LevelName)
{
    // Both a world and a running engine loop are needed; otherwise the request is dropped without
    // notice.
    if (!GetWorldFromContextObject(WorldContextObject) || !FEngineLoop::GetActive()) return;
    // Only hands the name over as pending travel; this function does not load the level itself.
    FEngineLoop::GetActive()->SetPendingTravel(LevelName.ToString());
}

APlayerController* UGameplayStatics::GetPlayerController(const UObject* WorldContextObject, int32 PlayerIndex)
{
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    // Index 0 is the one player supported, so any other index gives null even when a world exists.
    return W && PlayerIndex == 0 ? W->GetFirstPlayerController() : nullptr;
}

AGameModeBase* UGameplayStatics::GetGameMode(const UObject* WorldContextObject)
{
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    return W ? W->GetAuthGameMode() : nullptr;
}

UGameInstance* UGameplayStatics::GetGameInstance(const UObject* WorldContextObject)
{
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    return W ? W->GetGameInstance() : nullptr;
}

void UGameplayStatics::GetAllActorsOfClass(const UObject* WorldContextObject, UClass* ActorClass, TArray<AActor*>& Out)
{
    // Cleared before the checks, so a missing world or class gives an empty result and not the
    // caller's old contents.
    Out.Empty();
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    if (!W || !ActorClass) return;
    W->ForEachActor([&](AActor* A) {
        if (A->IsA(ActorClass)) Out.Add(A);
    });
}

void UGameplayStatics::GetAllActorsWithInterface(const UObject* WorldContextObject, UClass* Interface,
                                                 TArray<AActor*>& Out)
{
    Out.Empty();
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    if (!W || !Interface) return;
    W->ForEachActor([&](AActor* A) {
        // The interface is looked up on the actor's class, so no cast of the actor is needed.
        if (A->GetClass()->ImplementsInterface(Interface)) Out.Add(A);
    });
}

void UGameplayStatics::GetAllActorsOfClassWithTag(const UObject* WorldContextObject, UClass* ActorClass, FName Tag,
                                                  TArray<AActor*>& Out)
{
    GetAllActorsOfClass(WorldContextObject, ActorClass, Out);
    // Filters the class result in place. remove_if keeps the order of the actors that stay, and
    // erase cuts off the leftover tail. If the class search found nothing, this has no effect.
    Out.erase(std::remove_if(Out.begin(), Out.end(), [&](AActor* A) { return !A->ActorHasTag(Tag); }), Out.end());
}

void UKismetSystemLibrary::ExecuteConsoleCommand(const UObject* WorldContextObject, const FString& Command)
{
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    // GEngine is a global that may still be unset, so it is checked along with the world.
    if (W && GEngine) GEngine->Exec(W, Command);
}

USaveGame* UGameplayStatics::CreateSaveGameObject(UClass* SaveGameClass)
{
    return FSaveGameSystem::CreateSaveGameObject(SaveGameClass);
}

bool UGameplayStatics::SaveGameToSlot(USaveGame* SaveGameObject, const FString& SlotName, int32 UserIndex)
{
    return FSaveGameSystem::SaveGameToSlot(SaveGameObject, SlotName, UserIndex);
}

USaveGame* UGameplayStatics::LoadGameFromSlot(const FString& SlotName, int32 UserIndex)
{
    return FSaveGameSystem::LoadGameFromSlot(SlotName, UserIndex);
}

bool UGameplayStatics::DoesSaveGameExist(const FString& SlotName, int32 UserIndex)
{
    return FSaveGameSystem::DoesSaveGameExist(SlotName, UserIndex);
}

bool UGameplayStatics::DeleteGameInSlot(const FString& SlotName, int32 UserIndex)
{
    return FSaveGameSystem::DeleteGameInSlot(SlotName, UserIndex);
}
