/*
 * Defines the game module and fills its reflected package. The module takes the engine's default
 * implementation, and the registration body hands R the classes first, then the types of
 * RegisterTarnDefinedTypes, then those of RegisterTarnDelegates. The long include list serves that
 * body: each Class call names its type as a template argument, so the type must be declared by
 * then. A new class therefore needs both its header here and an entry in the list.
 */
#include "Tarn.h"

#include "AppUpdateComponent.h"
#include "MainMode.h"
#include "PhotonGameMode.h"
#include "Modules/ModuleManager.h"
#include "PlayerAnimNotify_PlaySound.h"
#include "RestApi.h"
#include "Singleton.h"
#include "TaskCommandExcutor.h"
#include "Widget/ZOLWebBrowser.h"
#include "ZOLCharacter.h"
#include "ZOLDataTable.h"
#include "ZOLDefinedEnum.h"
#include "ZOLDefinedStruct.h"
#include "ZOLDefinedTypes.h"
#include "ZOLDelegates.h"
#include "ZOLGameInstance.h"
#include "ZOLGameModeBase.h"
#include "ZOLGamePlayerCharacter.h"
#include "ZOLGameViewportClient.h"
#include "ZOLMyGamePlayerCharacter.h"
#include "ZOLMyPlayerController.h"
#include "ZOLOtherGamePlayerCharacter.h"
#include "ZOLOtherPlayerController.h"
#include "ZOLPlayerCharacter.h"
#include "ZOLPlayerController.h"
#include "ZOLSaveGame.h"
#include "ZOLSaveOption.h"
#include "ZOLSpawnPoint.h"
#include "ZOLUserWidget.h"

// The game module has no start-up work of its own: the engine creates everything it needs
// from the registered classes.
IMPLEMENT_PRIMARY_GAME_MODULE(FDefaultGameModuleImpl, Tarn, "Tarn")

// Every type of the package, in the package's order.
IMPLEMENT_PACKAGE_TYPES(Tarn, TARN_PACKAGE)
{
    // Separate statements and chained calls both run in the order written, so the package's order
    // is simply the order of reading.
    R.Class<UAppUpdateComponent>();
    R.Class<AZOLCharacter>();
    R.Class<UZOLDataTable>()
        .Class<UZOLDefinedEnum>()
        .Class<UZOLDefinedStruct>()
        .Class<UZOLGameInstance>()
        .Class<AZOLGameModeBase>()
        .Class<AZOLGamePlayerCharacter>()
        .Class<UZOLGameViewportClient>()
        .Class<AZOLMyGamePlayerCharacter>()
        .Class<AZOLMyPlayerController>()
        .Class<AZOLOtherGamePlayerCharacter>()
        .Class<AZOLOtherPlayerController>()
        .Class<AZOLPlayerCharacter>()
        .Class<AZOLPlayerController>()
        .Class<UZOLSaveGame>()
        .Class<UZOLSaveOption>()
        .Class<AZOLSpawnPoint>()
        .Class<UZOLUserWidget>()
        .Class<UZOLWebBrowser>()
        .Class<ALauncherMode>()
        .Class<AMainMode>()
        .Class<APhotonGameMode>()
        .Class<UPlayerAnimNotify_PlaySound>()
        .Class<URestApi>()
        .Class<USingleton>();
    R.Class<UTaskCommand>().Class<UTaskCommandExcutor>();
    // Both helpers get the same R, so what they add comes after all the classes above.
    RegisterTarnDefinedTypes(R);
    RegisterTarnDelegates(R);
}
