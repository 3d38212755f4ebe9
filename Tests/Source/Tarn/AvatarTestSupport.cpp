/*
 * Builds the running game that avatar and controller tests use, and the content classes whose
 * handlers report events as text. One string, kept for the whole process, is the shared log: Note
 * appends to it, and the handlers on the avatar and page classes write through Note. Each class
 * function registers its class when first called and keeps the pointer for later calls.
 * FAvatarGame empties the log, registers the two content game modes while filling in the config,
 * and only then starts the game. Tests that compare exact text clear the log again just before
 * they act.
 */
#include "AvatarTestSupport.h"

#include "Kismet/GameplayStatics.h"

IMPLEMENT_CLASS(ATestAvatar, "/Script/TarnTest")
void ATestAvatar::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(ATestRemote, "/Script/TarnTest")
void ATestRemote::StaticRegisterNatives(FClassBuilder&) {}

std::string& AvatarLog()
{
    static std::string Log;
    return Log;
}

// The separator goes in front of every entry but the first, so noting "a" and then "b" gives "a b"
// with no space at either end.
void Note(const std::string& Entry) { AvatarLog() += (AvatarLog().empty() ? "" : " ") + Entry; }

namespace
{
const char* const StateNames[] = {"Null",  "Spawn",  "IdleMove",    "Jump",  "Emote",  "Sit",
                                  "Guard", "Attack", "UnderAttack", "Death", "Riding", "SelfMoving"};

std::string ModeName(EGameTickMode Mode) { return StaticEnum<EGameTickMode>()->GetNameStringByValue(int64(Mode)); }

void AddLoggingHandlers(FContentClass& Def)
{
    for (const char* State : StateNames)
        Def.On(FName(std::string("BP_") + State + "State"), [State](FContentCall& C) {
            // %g drops trailing zeros: an Attack of 1.0 in the Null state is logged as
            // Null:Attack:1, and a value of 0.01 ends in 0.01.
            Note(std::string(State) + ":" + ModeName(C.Get<EGameTickMode>("Mode")) + ":" +
                 FString::Printf("%g", C.Get<float>("DeltaTime")));
        });
    Def.On("BP_ReplicateMovement", [](FContentCall&) { Note("Offer"); })
        .On("BP_HitReturn",
            [](FContentCall& C) {
                Note("HitReturn:" + std::to_string(C.Get<FHitReturn>("InHitReturn").OverlapedPhotonNr));
            })
        .On("BP_UpdateViewMode",
            [](FContentCall& C) {
                Note("View:" + StaticEnum<EPlayerView>()->GetNameStringByValue(int64(C.Get<EPlayerView>("Mode"))));
            })
        .On("ReceiveTick", [](FContentCall&) { Note("ReceiveTick"); });
}

UClass* Registered(FContentClass& Def)
{
    UClass* Class = Def.Register();
    EXPECT_NE(Class, nullptr) << Def.Error();
    return Class;
}
} // namespace

UClass* LoggingAvatarClass()
{
    // The static initialiser runs once per process, so later games reuse the class instead of
    // registering the same name again.
    static UClass* Class = [] {
        InitReflection();
        FContentClass Def("BP_TestAvatar", ATestAvatar::StaticClass());
        AddLoggingHandlers(Def);
        return Registered(Def);
    }();
    return Class;
}

UClass* LoggingRemoteClass()
{
    static UClass* Class = [] {
        InitReflection();
        FContentClass Def("BP_TestRemote", ATestRemote::StaticClass());
        AddLoggingHandlers(Def);
        Def.Default("Type", EPlayerType::Other);
        return Registered(Def);
    }();
    return Class;
}

UClass* KeyPageClass(bool bShowVirtualJoystick)
{
    static UClass* Classes[2] = {nullptr, nullptr};
    // One slot per page kind, picked by the flag. A slot that a failed registration left null is
    // tried again on the next call.
    UClass*& Class = Classes[bShowVirtualJoystick ? 1 : 0];
    if (Class) return Class;
    InitReflection();
    FContentClass Def(bShowVirtualJoystick ? "WBP_JoystickPage" : "WBP_MenuPage", UZOLUserWidget::StaticClass());
    for (const char* Key : {"BKey", "CKey", "EnterKey", "EscKey", "JKey", "OKey", "SpaceKey", "TabKey", "VKey", "ZKey"})
        Def.On(FName(std::string("BP_") + Key), [Key](FContentCall& C) {
            Note(std::string("key:") + Key);
            C.Return(true);
        });
    Def.On("BP_Num", [](FContentCall& C) {
        Note("key:Num" + std::to_string(C.Get<int32>("Key")));
        C.Return(true);
    });
    Def.Default("ShowVirtualJoystick", bShowVirtualJoystick);
    Class = Registered(Def);
    return Class;
}

UClass* AvatarGameModeClass()
{
    static UClass* Class = [] {
        InitReflection();
        FContentClass Def("BP_AvatarTestMode", AZOLGameModeBase::StaticClass());
        Def.Default("PlayerControllerClass", AZOLMyPlayerController::StaticClass());
        return Registered(Def);
    }();
    return Class;
}

UClass* PlainGameModeClass()
{
    static UClass* Class = [] {
        InitReflection();
        FContentClass Def("BP_PlainTestMode", AGameModeBase::StaticClass());
        Def.Default("PlayerControllerClass", AZOLMyPlayerController::StaticClass());
        return Registered(Def);
    }();
    return Class;
}

FAvatarGame::FAvatarGame(const FString& SingletonClass)
{
    InitReflection();
    // The log outlives each game, so entries of an earlier test must go before this one starts;
    // what the start itself logs stays in.
    AvatarLog().clear();
    FProjectConfig Config = TarnTestConfig(SingletonClass);
    Config.GameDefaultMap = "Avatars";
    Config.MapGameModes.Add("Avatars", AvatarGameModeClass()->GetName());
    Config.MapGameModes.Add("Plain", PlainGameModeClass()->GetName());
    Config.MapGameModes.Add("Empty", "/Script/Tarn.ZOLGameModeBase");
    bStarted = Game.Start(Config);
    EXPECT_TRUE(bStarted);
}

FAvatarGame::~FAvatarGame()
{
    Game.Stop();
    FInputSettings::Get().ClearMappings();
}

AZOLMyPlayerController* FAvatarGame::PC() const
{
    return Cast<AZOLMyPlayerController>(World() ? World()->GetFirstPlayerController() : nullptr);
}

AZOLGameModeBase* FAvatarGame::Mode() const
{
    return Cast<AZOLGameModeBase>(World() ? World()->GetAuthGameMode() : nullptr);
}

void FAvatarGame::Travel(const char* Map)
{
    UGameplayStatics::OpenLevel(World(), Map);
    // OpenLevel only requests the travel and the next frame carries it out, so callers must fetch
    // World() and PC() again afterwards.
    Step();
}
