#include "ZOLSpawnPoint.h"

#include "Components/SceneComponent.h"
#include "Tarn.h"

IMPLEMENT_CLASS(AZOLSpawnPoint, TARN_PACKAGE)
void AZOLSpawnPoint::StaticRegisterNatives(FClassBuilder& B) { B.Event(EvSPawn); }

AZOLSpawnPoint::AZOLSpawnPoint()
{
    PrimaryActorTick.bCanEverTick = true;
    // The point's transform is where avatars enter: it needs a place of its own.
    SetRootComponent(CreateComponent<USceneComponent>("DefaultSceneRoot"));
}
