/*
 * Lists the reflected classes and structs of each engine package for registration, one block per
 * package. The list is separate from the IMPLEMENT_CLASS and IMPLEMENT_STRUCT lines beside each
 * type's code, so adding, moving or removing a type means changing both places.
 */
#include "EnginePackages.h"

#include "Animation/AnimNotify_PlaySound.h"
#include "Animation/AnimSequenceBase.h"
#include "Components/InputComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Engine/DataTable.h"
#include "Engine/Engine.h"
#include "Engine/LevelStreaming.h"
#include "Engine/Texture2D.h"
#include "Engine/UserDefinedTypes.h"
#include "GameFramework/Character.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/Controller.h"
#include "GameFramework/PlayerInput.h"
#include "GameFramework/SaveGame.h"
#include "GameFramework/SpringArmComponent.h"
#include "Kismet/GameplayStatics.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundClass.h"
#include "UMG/Widget.h"
#include "UObject/Interface.h"

// Every type of each of the engine's packages, in the package's order (by header).

IMPLEMENT_PACKAGE_TYPES(CoreUObject, CoreUObjectPackage)
{
    // The package here agrees with the one named where the type is implemented: the five structs
    // below are given CoreUObjectPackage in MathTypes.cpp too.
    R.Class<UObject>().Class<UInterface>();
    R.Struct<FVector>().Struct<FVector2D>().Struct<FRotator>().Struct<FTransform>().Struct<FLinearColor>();
}

IMPLEMENT_PACKAGE_TYPES(Engine, EnginePackage)
{
    R.Class<UAnimNotify>().Class<UAnimNotify_PlaySound>().Class<UAnimSequenceBase>();
    // The order doesn't follow inheritance: these components come before UActorComponent, so don't
    // count on a parent being listed first.
    R.Class<UInputComponent>().Class<USceneComponent>().Class<UCapsuleComponent>().Class<USkeletalMeshComponent>();
    R.Class<UDataTable>()
        .Class<UEngine>()
        .Class<UGameInstance>()
        .Class<UGameViewportClient>()
        .Class<ULevelStreaming>()
        .Class<USkeletalMesh>()
        .Class<UTexture2D>()
        .Class<UUserDefinedEnum>()
        .Class<UUserDefinedStruct>()
        .Class<UWorld>();
    // The first four are implemented together in Actor.cpp, which is why the game mode sits among
    // the actor types.
    R.Class<UActorComponent>()
        .Class<AActor>()
        .Class<AInfo>()
        .Class<AGameModeBase>()
        .Class<ACharacter>()
        .Class<UPawnMovementComponent>()
        .Class<UCharacterMovementComponent>()
        .Class<AController>()
        .Class<APlayerController>()
        .Class<APawn>()
        .Class<UPlayerInput>()
        .Class<USaveGame>()
        .Class<USpringArmComponent>();
    R.Class<UBlueprintFunctionLibrary>().Class<UGameplayStatics>().Class<UKismetSystemLibrary>();
    R.Class<USoundBase>().Class<USoundClass>();
    // The only struct listed for this package; the math structs belong to CoreUObject.
    R.Struct<FTableRowBase>();
}

IMPLEMENT_PACKAGE_TYPES(SlateCore, SlateCorePackage) { R.Struct<FGeometry>(); }

// User widgets are registered under UMG, although the viewport client that shows them belongs to
// the Engine package.
IMPLEMENT_PACKAGE_TYPES(UMG, UMGPackage) { R.Class<UWidget>().Class<UUserWidget>().Class<UWidgetBlueprintLibrary>(); }
