/*
 * Forwards the save game functions of UGameplayStatics to FSaveGameSystem with their arguments
 * unchanged and returns its results as they are.
 */
#include "GameFramework/SaveGame.h"
#include "Kismet/GameplayStatics.h"

USaveGame* UGameplayStatics::CreateSaveGameObject(UClass* SaveGameClass) { return FSaveGameSystem::CreateSaveGameObject(SaveGameClass); }

// False is the only sign of failure that reaches the caller; no reason is passed on, so callers
// need to check it.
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
