#include "Demo.h"

#include <cstdio>

#include "Engine/Console.h"
#include "GameFramework/SaveGame.h"
#include "Kismet/GameplayStatics.h"
#include "Modules/ModuleManager.h"
#include "ProjectConfig.h"
#include "Singleton.h"
#include "UObject/Content.h"
#include "ZOLSaveOption.h"

namespace
{
FString QualityName(EGraphicQuality Q) { return StaticEnum<EGraphicQuality>()->GetNameStringByValue(static_cast<int64>(Q)); }

void PrintOptions(const char* When, USingleton* S)
{
    std::printf("%s: graphics quality %s, music %.2f, ui %.2f, effect %.2f\n", When, QualityName(S->GraphicQuality).c_str(),
                S->GetSoundVolume(ESoundClass::EMusic), S->GetSoundVolume(ESoundClass::EUI),
                S->GetSoundVolume(ESoundClass::EEffect));
    FConsoleManager& C = FConsoleManager::Get();
    std::printf("  console: r.screenpercentage=%s r.shadow.virtual.enable=%s r.mipmaplodbias=%s\n",
                C.GetString("r.screenpercentage").c_str(), C.GetString("r.shadow.virtual.enable").c_str(),
                C.GetString("r.mipmaplodbias").c_str());
}

void PrintSlot(const char* When)
{
    auto* Option = Cast<UZOLSaveOption>(UGameplayStatics::LoadGameFromSlot(USingleton::OptionSlotName, 0));
    if (!Option)
    {
        std::printf("%s: slot \"GameOption\" missing\n", When);
        return;
    }
    std::printf("%s: slot \"GameOption\" holds %s, BGM %.2f, UI %.2f, effect %.2f\n", When,
                QualityName(Option->GraphicQuality).c_str(), Option->BGMVolume, Option->UIVolume, Option->EffectVolume);
    Option->MarkPendingKill();
    FUObjectArray::Get().CollectGarbage();
}

// The content's singleton: the engine's configured subclass that names the sound classes.
UClass* DefineContentSingleton()
{
    FContentClass Singleton("BP_GameSingleton", USingleton::StaticClass());
    Singleton.Default("MusicClass", NewObject<USoundClass>(nullptr, nullptr, "SC_Music"))
        .Default("UIClass", NewObject<USoundClass>(nullptr, nullptr, "SC_UI"))
        .Default("EffectClass", NewObject<USoundClass>(nullptr, nullptr, "SC_Effect"));
    UClass* Class = Singleton.Register();
    if (!Class) std::fprintf(stderr, "tarn: content singleton: %s\n", Singleton.Error().c_str());
    return Class;
}
} // namespace

int RunDemo(const FTarnSettings& Settings)
{
    FSaveGameSystem::SetSaveDirectory(Settings.SaveDirectory);
    InitReflection();
    std::printf("tarn demo: project \"%s\", game module %s, saves in %s\n", GInternalProjectName,
                FModuleManager::Get().GetPrimaryGameModuleName().ToString().c_str(), Settings.SaveDirectory.c_str());
    PrintSlot("before start");

    if (!DefineContentSingleton()) return 1;
    FEngineLoop Loop;
    if (!Loop.Init(MakeTarnProjectConfig("BP_GameSingleton"))) return 1;
    USingleton* Singleton = USingleton::GetSingleton(nullptr);
    if (!Singleton) return 1;
    PrintOptions("options applied at start", Singleton);
    PrintSlot("after start");

    constexpr float FrameTime = 1.f / 60.f;
    for (int Frame = 0; Frame < 3; ++Frame) Loop.Tick(FrameTime);
    std::printf("map %s, game mode %s, %llu frames\n", Loop.GetWorld()->GetMapName().c_str(),
                Loop.GetWorld()->GetAuthGameMode()->GetClass()->GetName().c_str(),
                static_cast<unsigned long long>(Loop.GetFrameNumber()));

    // The content changes options during play without saving them: shutdown writes them.
    Singleton->SetGraphicQuality(Loop.GetWorld(), EGraphicQuality::Normal);
    Singleton->SetSoundVolume(ESoundClass::EUI, 0.8f);
    PrintOptions("options changed in play", Singleton);
    Loop.Exit();
    PrintSlot("after shutdown");
    std::printf("tarn demo: done\n");
    return 0;
}
