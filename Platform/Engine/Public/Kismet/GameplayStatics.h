#pragma once

#include "Kismet/BlueprintFunctionLibrary.h"

class AActor;
class AGameModeBase;
class APlayerController;
class UGameInstance;
class USaveGame;

class UGameplayStatics : public UBlueprintFunctionLibrary
{
    DECLARE_CLASS(UGameplayStatics, UBlueprintFunctionLibrary)
public:
    // Travel to a whole map at the end of the frame; the last call in a frame wins.
    static void OpenLevel(const UObject* WorldContextObject, FName LevelName);
    static AGameModeBase* GetGameMode(const UObject* WorldContextObject);
    // Only player index 0 exists on this machine.
    static APlayerController* GetPlayerController(const UObject* WorldContextObject, int32 PlayerIndex);
    static UGameInstance* GetGameInstance(const UObject* WorldContextObject);
    static void GetAllActorsOfClass(const UObject* WorldContextObject, UClass* ActorClass, TArray<AActor*>& OutActors);
    static void GetAllActorsWithInterface(const UObject* WorldContextObject, UClass* Interface,
                                          TArray<AActor*>& OutActors);
    static void GetAllActorsOfClassWithTag(const UObject* WorldContextObject, UClass* ActorClass, FName Tag,
                                           TArray<AActor*>& OutActors);

    static USaveGame* CreateSaveGameObject(UClass* SaveGameClass);
    static bool SaveGameToSlot(USaveGame* SaveGameObject, const FString& SlotName, int32 UserIndex);
    static USaveGame* LoadGameFromSlot(const FString& SlotName, int32 UserIndex);
    static bool DoesSaveGameExist(const FString& SlotName, int32 UserIndex);
    static bool DeleteGameInSlot(const FString& SlotName, int32 UserIndex);
};

class UKismetSystemLibrary : public UBlueprintFunctionLibrary
{
    DECLARE_CLASS(UKismetSystemLibrary, UBlueprintFunctionLibrary)
public:
    static void ExecuteConsoleCommand(const UObject* WorldContextObject, const FString& Command);
};

// The world an object lives in, none for objects outside every world.
UWorld* GetWorldFromContextObject(const UObject* WorldContextObject);
