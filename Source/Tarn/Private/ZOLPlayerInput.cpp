/*
 * Hands the input switch to the controller at player index 0, if the cast succeeds.
 */
#include "ZOLPlayerInput.h"

#include "Kismet/GameplayStatics.h"
#include "ZOLPlayerController.h"

void SetPlayerInputEnable(const UObject* WorldContextObject, bool bEnable)
{
    if (auto* PC = Cast<AZOLPlayerController>(UGameplayStatics::GetPlayerController(WorldContextObject, 0)))
        PC->SetInputEnable(bEnable);
}
