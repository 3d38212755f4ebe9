/*
 * Loads the options once the base class has started and saves them before it shuts down; without a
 * singleton, both steps are skipped.
 */
#include "ZOLGameInstance.h"

#include "Engine/World.h"
#include "Singleton.h"
#include "Tarn.h"

IMPLEMENT_CLASS(UZOLGameInstance, TARN_PACKAGE)
void UZOLGameInstance::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient); }

void UZOLGameInstance::Init()
{
    Super::Init();
    if (USingleton* Singleton = USingleton::GetSingleton(this)) Singleton->LoadGameOption(GetWorld());
}

void UZOLGameInstance::Shutdown()
{
    if (USingleton* Singleton = USingleton::GetSingleton(this)) Singleton->Save();
    Super::Shutdown();
}
