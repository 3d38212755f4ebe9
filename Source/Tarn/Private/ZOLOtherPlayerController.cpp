/*
 * Registers a controller class that cannot be placed in a level.
 */
#include "ZOLOtherPlayerController.h"

#include "Tarn.h"

IMPLEMENT_CLASS(AZOLOtherPlayerController, TARN_PACKAGE)
void AZOLOtherPlayerController::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_NotPlaceable); }
