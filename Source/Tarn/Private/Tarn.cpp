#include "Tarn.h"

#include "MainMode.h"
#include "Modules/ModuleManager.h"
#include "Singleton.h"
#include "ZOLDataTable.h"
#include "ZOLDefinedEnum.h"
#include "ZOLDefinedStruct.h"
#include "ZOLDefinedTypes.h"
#include "ZOLDelegates.h"
#include "ZOLGameInstance.h"
#include "ZOLGameModeBase.h"
#include "ZOLGameViewportClient.h"
#include "ZOLSaveGame.h"
#include "ZOLSaveOption.h"
#include "ZOLUserWidget.h"

// The game module has no start-up work of its own: the engine creates everything it needs
// from the registered classes.
IMPLEMENT_PRIMARY_GAME_MODULE(FDefaultGameModuleImpl, Tarn, "Tarn")

// Every type of the package, in the package's order.
IMPLEMENT_PACKAGE_TYPES(Tarn, TARN_PACKAGE)
{
    R.Class<UZOLDataTable>()
        .Class<UZOLDefinedEnum>()
        .Class<UZOLDefinedStruct>()
        .Class<UZOLGameInstance>()
        .Class<AZOLGameModeBase>()
        .Class<UZOLGameViewportClient>()
        .Class<UZOLSaveGame>()
        .Class<UZOLSaveOption>()
        .Class<UZOLUserWidget>()
        .Class<ALauncherMode>()
        .Class<AMainMode>()
        .Class<USingleton>();
    RegisterTarnDefinedTypes(R);
    RegisterTarnDelegates(R);
}
