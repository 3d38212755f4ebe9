/*
 * Registers the local avatar's class, which exposes nothing beyond its base.
 */
#include "ZOLMyGamePlayerCharacter.h"

#include "Tarn.h"

IMPLEMENT_CLASS(AZOLMyGamePlayerCharacter, TARN_PACKAGE)
void AZOLMyGamePlayerCharacter::StaticRegisterNatives(FClassBuilder&) {}
