/*
 * Sets up the game's character base: it ticks, carries the ZOLCharacter tag and offers the content
 * its control yaw.
 */
#include "ZOLCharacter.h"

#include "Tarn.h"

IMPLEMENT_CLASS(AZOLCharacter, TARN_PACKAGE)
void AZOLCharacter::StaticRegisterNatives(FClassBuilder& B)
{
    B.Function<&AZOLCharacter::GetYaw>("GetYaw", FUNC_BlueprintCallable | FUNC_BlueprintPure);
}

AZOLCharacter::AZOLCharacter()
{
    PrimaryActorTick.bCanEverTick = true;
    Tags.Add("ZOLCharacter");
}

// A control rotation of pitch -30 and yaw 90 gives (0, 90, 0), so looking down does not tilt
// directions derived from it.
FRotator AZOLCharacter::GetYaw() const { return FRotator(0.f, GetControlRotation().Yaw, 0.f); }
