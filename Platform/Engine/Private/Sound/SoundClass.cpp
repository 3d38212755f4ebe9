/*
 * Registers the sound class type, which adds no reflected properties.
 */
#include "Sound/SoundClass.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(USoundClass, EnginePackage)
void USoundClass::StaticRegisterNatives(FClassBuilder&) {}
