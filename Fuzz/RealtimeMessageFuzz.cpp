// The realtime message parse and the receiver's dispatch: the bytes of one event from another
// player, handed to the realtime game mode of a running game (offline, started once). At most
// one action event is raised, for the sender, and only the one the message's command and minor
// command name.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <google/protobuf/stubs/logging.h>

#include "Engine/Engine.h"
#include "FuzzSupport.h"
#include "GameFramework/SaveGame.h"
#include "PhotonGameMode.h"
#include "TarnPhoton/Settings.h"
#include "TarnProjectConfig.h"
#include "UObject/Content.h"
#include "ZOLPayload.h"
#include "ZOLRealtimeActions.h"
#include "ZOLRealtimeMessage.h"

namespace
{
constexpr int32 Sender = 2;
APhotonGameMode* GMode = nullptr;

struct FRaised
{
    int Count = 0;
    FString Event;
    int32 PlayerNr = 0;
};

FRaised& Raised()
{
    static FRaised R;
    return R;
}

// The event a parsed message may raise: its action's, if it names one that raises any.
const char* EventFor(const ZOLMOMessage& Message)
{
    const FRealtimeAction* Action = FindRealtimeAction(Message.cmd(), Message.minorcmd());
    return Action ? Action->Event : nullptr;
}

void Quiet(google::protobuf::LogLevel, const char*, int, const std::string&) {}

APhotonGameMode* StartGame()
{
    // The runtime's line for every message that lacks a required field.
    google::protobuf::SetLogHandler(&Quiet);
    InitReflection();
    TarnPhoton::setDefaultServerAddress("offline");
    FContentClass Def("BP_FuzzPhotonMode", APhotonGameMode::StaticClass());
    for (const FRealtimeAction& Action : RealtimeActions::Table)
        if (const char* Event = Action.Event)
            Def.On(Event, [Event](FContentCall& C) {
                FRaised& R = Raised();
                ++R.Count;
                R.Event = Event;
                R.PlayerNr = C.Get<int32>("PlayerNr");
            });
    UClass* ModeClass = Def.Register();
    TarnFuzz::Check(ModeClass != nullptr, "the content's realtime mode does not register");
    // The options slot is loaded and written at start: into a directory of this run's own,
    // gone once the game runs (it is written again only at shutdown, which never comes).
    char SaveDir[] = "/tmp/tarn-fuzz-XXXXXX";
    TarnFuzz::Check(mkdtemp(SaveDir) != nullptr, "no save directory");
    FSaveGameSystem::SetSaveDirectory(SaveDir);
    FProjectConfig Config = MakeTarnProjectConfig();
    Config.GameDefaultMap = "Photon";
    Config.MapGameModes.Add("Photon", ModeClass->GetName());
    // Runs for the whole process, as the engine does. One frame enters the loading state and
    // collects what the start left behind (the start-up world, the options' save objects).
    static FEngineLoop Loop;
    TarnFuzz::Check(Loop.Init(Config), "the game does not start");
    Loop.Tick(0.f);
    std::error_code Ignored;
    std::filesystem::remove_all(SaveDir, Ignored);
    auto* Mode = Cast<APhotonGameMode>(Loop.GetWorld()->GetAuthGameMode());
    TarnFuzz::Check(Mode && Mode->HasBridge(), "no realtime game mode with a bridge");
    return Mode;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GMode = StartGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    Raised() = FRaised();
    GMode->OnCustomEvent(Sender, Data, static_cast<int32>(Size));

    const FRaised& R = Raised();
    TarnFuzz::Check(R.Count <= 1, "one message raised more than one event");
    ZOLMOMessage Message;
    const bool bParsed = ZOLRealtimeMessage::Parse(Data, static_cast<int32>(Size), Message);
    const char* Expected = bParsed ? EventFor(Message) : nullptr;
    if (R.Count == 0)
    {
        // Only a movement sample whose body does not inflate raises nothing.
        TarnFuzz::Check(!Expected ||
                            (FindRealtimeAction(Message.cmd(), Message.minorcmd())->Body == ERealtimeBody::Movement &&
                             DecompressString(Message.body()).empty()),
                        "an action message raised nothing");
        return 0;
    }
    TarnFuzz::Check(Expected && R.Event == Expected, "an event the message does not name");
    TarnFuzz::Check(R.PlayerNr == Sender, "the event names another sender");
    return 0;
}
