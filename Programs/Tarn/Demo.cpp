/*
 * Runs the whole demo as one sequence and prints what it sees. Content classes are registered
 * first, the engine loop then starts with a config that refers to them by name, and maps, screens,
 * avatars, option changes and the realtime part follow. The start-up screens move on by
 * themselves: their handlers count time and ask for the next state while RunDemo merely ticks
 * frames. The options are shown from three sides, the singleton, the console variables and the
 * save slot. A failed save sets a flag that RunDemo reads after start and again after shutdown.
 */
#include "Demo.h"

#include <cstdio>

#include "DemoAvatars.h"
#include "DemoRealtime.h"
#include "Settings.h"
#include "DemoUpdate.h"

#include "Engine/Console.h"
#include "GameFramework/SaveGame.h"
#include "Kismet/GameplayStatics.h"
#include "MainMode.h"
#include "Modules/ModuleManager.h"
#include "TarnProjectConfig.h"
#include "Singleton.h"
#include "UObject/Content.h"
#include "ZOLSaveOption.h"
#include "ZOLUserWidget.h"

namespace
{
FString QualityName(EGraphicQuality Q)
{
    return StaticEnum<EGraphicQuality>()->GetNameStringByValue(static_cast<int64>(Q));
}

// Prints the singleton's values beside three console variables, so that the chosen quality can be
// compared with what the console holds at that moment.
void PrintOptions(const char* When, USingleton* S)
{
    // The temporary strings live until the end of the full expression, so their c_str() pointers
    // stay valid for the call.
    std::printf("%s: graphics quality %s, music %.2f, ui %.2f, effect %.2f\n", When,
                QualityName(S->GraphicQuality).c_str(), S->GetSoundVolume(ESoundClass::EMusic),
                S->GetSoundVolume(ESoundClass::EUI), S->GetSoundVolume(ESoundClass::EEffect));
    FConsoleManager& C = FConsoleManager::Get();
    std::printf("  console: r.screenpercentage=%s r.shadow.virtual.enable=%s r.mipmaplodbias=%s\n",
                C.GetString("r.screenpercentage").c_str(), C.GetString("r.shadow.virtual.enable").c_str(),
                C.GetString("r.mipmaplodbias").c_str());
}

// Loads the slot anew instead of asking the singleton, so the line shows what was stored and not
// what is in memory.
void PrintSlot(const char* When)
{
    auto* Option = Cast<UZOLSaveOption>(UGameplayStatics::LoadGameFromSlot(USingleton::OptionSlotName, 0));
    // Null also when the slot holds a save object of another class, which is then reported as
    // missing too.
    if (!Option)
    {
        std::printf("%s: slot \"GameOption\" missing\n", When);
        return;
    }
    std::printf("%s: slot \"GameOption\" holds %s, BGM %.2f, UI %.2f, effect %.2f\n", When,
                QualityName(Option->GraphicQuality).c_str(), Option->BGMVolume, Option->UIVolume, Option->EffectVolume);
    // The loaded object serves this one print. It is collected here, so Option must not be used
    // below.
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
    // The chained calls above only describe the class. Register() creates it, or gives null and
    // leaves the reason in Error().
    UClass* Class = Singleton.Register();
    if (!Class) std::fprintf(stderr, "tarn: content singleton: %s\n", Singleton.Error().c_str());
    return Class;
}

FString StateName(EMainState S) { return StaticEnum<EMainState>()->GetNameStringByValue(static_cast<int64>(S)); }

// The content's pages: they animate with the built-in entry and exit and close on Esc.
UClass* DefineDemoPage()
{
    FContentClass Page("WBP_DemoPage", UZOLUserWidget::StaticClass());
    Page.On("BP_Front", [](FContentCall& C) { C.Return(-1.f); })
        .On("BP_Pop", [](FContentCall& C) { C.Return(-1.f); })
        .On("BP_EscKey",
            [](FContentCall& C) {
                std::printf("  page %s: Esc pressed, closing\n", C.GetSelf()->GetName().c_str());
                C.GetSelfAs<UZOLUserWidget>()->PopWidget();
                C.Return(true);
            })
        .Default("Duration", 0.2f)
        .Default("FromeScale", 0.8f);
    return Page.Register();
}

// The content's start-up mode: each screen shows for a moment and then asks for the next.
UClass* DefineDemoMainMode(UClass* PageClass)
{
    // One row per screen: the event that plays it, the state it belongs to and the state it asks
    // for. A row whose Next is its own State is the end of the road.
    struct FScreen
    {
        const char* Event;
        EMainState State;
        EMainState Next;
    };
    // Static because the handlers below keep references to these rows and run long after this
    // function has returned.
    static const FScreen Screens[] = {
        {"BP_LogoState", EMainState::ELogo, EMainState::ELogin},
        {"BP_LoginState", EMainState::ELogin, EMainState::EOpening},
        {"BP_OpeningState", EMainState::EOpening, EMainState::EMainMenu},
        {"BP_MainMenuState", EMainState::EMainMenu, EMainState::ECharacterSelect},
        {"BP_CharacterSelectState", EMainState::ECharacterSelect, EMainState::EEnterTheMetaverse},
        {"BP_EnterTheMetaverse", EMainState::EEnterTheMetaverse, EMainState::EEnterTheMetaverse},
    };
    FContentClass Mode("BP_DemoMainMode", AMainMode::StaticClass());
    Mode.On("BP_NullState", [](FContentCall& C) {
        if (C.Get<EGameTickMode>("Mode") == EGameTickMode::Leave) std::printf("  state Null: Leave\n");
    });
    for (const FScreen& Screen : Screens)
    {
        Mode.On(Screen.Event, [&Screen, PageClass](FContentCall& C) {
            // One variable for all six screens, since they share one lambda body. This works
            // because one state is active at a time and its Enter sets the time back to zero.
            static float InState = 0.f;
            auto* M = C.GetSelfAs<AMainMode>();
            const EGameTickMode TickMode = C.Get<EGameTickMode>("Mode");
            if (TickMode == EGameTickMode::Enter)
            {
                InState = 0.f;
                std::printf("  state %s: Enter\n", StateName(Screen.State).c_str());
                // Each page pushed here is taken down before its state is left: the login page by
                // Esc, the main menu page by PopWidget.
                if (Screen.State == EMainState::ELogin || Screen.State == EMainState::EMainMenu)
                {
                    auto* Page = CreateWidget<UZOLUserWidget>(M, PageClass);
                    M->PushWidget(Page, false);
                    std::printf("  page %s pushed (depth %d)\n", Page->GetName().c_str(), M->GetDepth());
                }
                if (Screen.State == EMainState::EEnterTheMetaverse)
                    std::printf("  entering the metaverse as %s\n",
                                USingleton::GetSingleton(M)->GetPlayerDocument().Name.c_str());
                return;
            }
            if (TickMode == EGameTickMode::Leave)
            {
                std::printf("  state %s: Leave after %.2f s\n", StateName(Screen.State).c_str(), InState);
                return;
            }
            // Modes other than Enter and Leave arrive here and add their time.
            InState += C.Get<float>("DeltaTime");
            if (InState < 0.5f || Screen.Next == Screen.State) return;
            // Lets the request through once, on the step that crosses 0.5 s. With steps of 0.02,
            // going from 0.49 to 0.51 asks; the next call has 0.53 - 0.02 = 0.51 and returns.
            if (InState - C.Get<float>("DeltaTime") >= 0.5f) return; // asked already
            if (Screen.State == EMainState::ELogin)
            {
                USingleton::GetSingleton(M)->Login(
                    R"({"id": 4201, "connected_at": "2026-12-27T10:00:00Z", "properties": {"nickname": "mina"}})");
                std::printf("  signed in: %s\n", USingleton::GetSingleton(M)->UserSession.Account.NickName.c_str());
                M->EscKey(); // the page closes itself
            }
            if (Screen.State == EMainState::EMainMenu) M->PopWidget(1);
            if (Screen.State == EMainState::ECharacterSelect)
            {
                // Stored before the state change, because the Enter of the next state prints the
                // name from the player document.
                M->SaveCharacter(1, "Mina");
                std::printf("  character chosen: mesh %d\n", USingleton::GetSingleton(M)->GetPlayerDocument().MeshID);
            }
            // Keep this last: Leave and Enter of the states use the same InState, so nothing after
            // it may rely on that value.
            M->ChangeFSMState(Screen.Next);
        });
    }
    return Mode.Register();
}
} // namespace

// Returns 0 when the run went through and 1 when a checked step fails. The avatar part reports by
// its prints and has no say in the result.
int RunDemo(const FTarnSettings& Settings)
{
    // Comes before the first PrintSlot and before Init, so that reading and writing use the same
    // directory.
    FSaveGameSystem::SetSaveDirectory(Settings.SaveDirectory);
    // The game does not look at a save's result; the demo does, or the options would be lost
    // while every step went on.
    static bool bSaveFailed = false;
    // The handler needs no capture because bSaveFailed is static, and for the same reason it may
    // still be called after RunDemo has returned.
    FSaveGameSystem::SetSaveFailureHandler([](const FString& Slot, const FString& Why) {
        std::fprintf(stderr, "tarn demo: slot \"%s\" cannot be saved: %s\n", Slot.c_str(), Why.c_str());
        bSaveFailed = true;
    });
    InitReflection();
    std::printf("tarn demo: project \"%s\", game module %s, saves in %s\n", GInternalProjectName,
                FModuleManager::Get().GetPrimaryGameModuleName().ToString().c_str(), Settings.SaveDirectory.c_str());
    PrintSlot("before start");

    UClass* PageClass = DefineDemoPage();
    if (!DefineContentSingleton() || !PageClass || !DefineDemoMainMode(PageClass)) return 1;
    // Game modes are entered by name. BP_DemoMainMode is registered already; BP_AvatarGameMode
    // follows when RunAvatarDemo defines its classes, before it opens that level.
    FProjectConfig Config = MakeTarnProjectConfig("BP_GameSingleton");
    Config.MapGameModes.Add("Main", "/Game.BP_DemoMainMode");
    // The avatar level's game mode is the content's: it names the local player's controller.
    Config.MapGameModes.Add("Avatars", "BP_AvatarGameMode");
    FEngineLoop Loop;
    if (!Loop.Init(Config)) return 1;
    USingleton* Singleton = USingleton::GetSingleton(nullptr);
    if (!Singleton) return 1;
    if (bSaveFailed)
    {
        Loop.Exit();
        std::fprintf(stderr, "tarn demo: the options cannot be saved in %s; stopped\n", Settings.SaveDirectory.c_str());
        return 1;
    }
    PrintOptions("options applied at start", Singleton);
    PrintSlot("after start");
    if (!RunUpdateDemo(Loop, Settings)) return 1;

    constexpr float FrameTime = 1.f / 60.f;
    for (int Frame = 0; Frame < 3; ++Frame) Loop.Tick(FrameTime);
    std::printf("map %s, game mode %s, %llu frames\n", Loop.GetWorld()->GetMapName().c_str(),
                Loop.GetWorld()->GetAuthGameMode()->GetClass()->GetName().c_str(),
                static_cast<unsigned long long>(Loop.GetFrameNumber()));

    // The start-up screens, one frame at a time.
    UGameplayStatics::OpenLevel(Loop.GetWorld(), "Main");
    // OpenLevel only requests the travel and this tick carries it out, so the world and its game
    // mode are fetched again afterwards.
    Loop.Tick(FrameTime);
    std::printf("travelled to %s (%s)\n", Loop.GetWorld()->GetMapName().c_str(),
                Loop.GetWorld()->GetAuthGameMode()->GetClass()->GetName().c_str());
    auto* Main = Cast<AMainMode>(Loop.GetWorld()->GetAuthGameMode());
    // The limit is 300 frames, or 5 s. Five screens of about 0.5 s need some 2.5 s, so a state
    // that hangs ends the loop instead of blocking the demo.
    for (int Frame = 0; Frame < 60 * 5 && Main->CurrentState != EMainState::EEnterTheMetaverse; ++Frame)
        Loop.Tick(FrameTime);
    std::printf("start-up done in state %s, %d pages open\n", StateName(Main->CurrentState).c_str(), Main->GetDepth());

    std::printf("avatars: the local avatar under input, a remote one following its offers\n");
    RunAvatarDemo(Loop);

    // The content changes options during play without saving them: shutdown writes them.
    Singleton->SetGraphicQuality(Loop.GetWorld(), EGraphicQuality::Normal);
    Singleton->SetSoundVolume(ESoundClass::EUI, 0.8f);
    PrintOptions("options changed in play", Singleton);
    Loop.Exit();
    // Looked at a second time because Exit() writes the options, so a save can fail as late as
    // this.
    if (bSaveFailed) return 1;
    PrintSlot("after shutdown");

    std::printf("realtime: two players meet in a room\n");
    // Output to a pipe or file may be buffered; this brings out the earlier lines before the long
    // realtime part.
    std::fflush(stdout);
    if (!RunRealtimeDemo(Settings.SaveDirectory, ChatServerAddressSetting(), Settings.RoomService)) return 1;
    std::printf("tarn demo: done\n");
    return 0;
}
