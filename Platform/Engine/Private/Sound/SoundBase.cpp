/*
 * Registers the base sound class with two reflected properties, Duration and bLooping, under the
 * same flags.
 */
#include "Sound/SoundBase.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(USoundBase, EnginePackage)
void USoundBase::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&USoundBase::Duration>("Duration", CPF_BPReadOnly | CPF_EdEditable)
        .Property<&USoundBase::bLooping>("bLooping", CPF_BPReadOnly | CPF_EdEditable);
}
