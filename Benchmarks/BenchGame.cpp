/*
 * Hosts the one game the benchmarks run in and advances it a frame at a time. Its content classes
 * are built in code on first use and registered before the engine starts on a map that selects the
 * bench mode. Remote avatars and a room on a local service are added later, on request. The mode's
 * callbacks set file-wide flags, and the connecting code keeps running frames until they turn
 * true.
 */
#include "BenchGame.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Engine/Engine.h"
#include "GameFramework/SaveGame.h"
#include "PhotonGameMode.h"
#include "PhotonLoadBalancingListener.h"
#include "TarnPhoton/ClientProbe.h"
#include "TarnPhoton/Settings.h"
#include "TarnRoom/RoomService.h"
#include "UObject/Content.h"
#include "ZOLMyGamePlayerCharacter.h"
#include "ZOLMyPlayerController.h"
#include "ZOLOtherGamePlayerCharacter.h"
#include "ZOLPayload.h"
#include "ZOLRealtimeMessage.h"

int32 FBenchGame::LastReceivedCount = 0;

namespace
{
// Used both as the default map and as the key that picks its game mode, so the two always agree.
constexpr const char* MapName = "BenchRealtime";

// Both flags are set by the mode's callbacks and never cleared, so they hold for the rest of the
// process.
bool GConnected = false;
bool GCreated = false;

// Ends the process when registration fails, so callers use the result without a null check.
UClass* Register(FContentClass& Def)
{
    UClass* Class = Def.Register();
    if (!Class)
    {
        std::fprintf(stderr, "bench: content class: %s\n", Def.Error().c_str());
        std::abort();
    }
    return Class;
}

// An avatar's content: from its first state straight to walking, and a walking state that
// looks at what it is fed, as a Blueprint choosing an animation would.
template <typename T>
void AvatarStates(FContentClass& Def)
{
    Def.On("BP_NullState",
           [](FContentCall& C) {
               if (C.Get<EGameTickMode>("Mode") == EGameTickMode::Tick)
                   C.GetSelfAs<AZOLGamePlayerCharacter>()->ChangeFSMState(EPlayerState::EIdleMove);
           })
        .On("BP_IdleMoveState", [](FContentCall& C) {
            if (C.Get<EGameTickMode>("Mode") == EGameTickMode::Jump) C.GetSelfAs<T>()->Jump();
        });
}

struct FBenchClasses
{
    UClass* Mode = nullptr;
    UClass* Remote = nullptr;
    UClass* Local = nullptr;
};

// Built once, on the first call, and kept for the process. The constructor makes that call after
// InitReflection.
const FBenchClasses& Classes()
{
    static const FBenchClasses C = [] {
        FBenchClasses Out;
        FContentClass Remote("BP_BenchRemote", AZOLOtherGamePlayerCharacter::StaticClass());
        Remote.Default("Type", EPlayerType::Other);
        AvatarStates<AZOLOtherGamePlayerCharacter>(Remote);
        Out.Remote = Register(Remote);

        FContentClass Local("BP_BenchLocal", AZOLMyGamePlayerCharacter::StaticClass());
        AvatarStates<AZOLMyGamePlayerCharacter>(Local);
        Local.On("BP_ReplicateMovement", [](FContentCall&) {});
        Out.Local = Register(Local);

        FContentClass Mode("BP_BenchMode", APhotonGameMode::StaticClass());
        Mode.Default("PlayerControllerClass", AZOLMyPlayerController::StaticClass());
        for (const char* State : {"BP_NullState", "BP_LoadingState", "BP_ConnectingState", "BP_JoinedState",
                                  "BP_LeavingState", "BP_DisconnectedState", "BP_FatalErrorState"})
            Mode.On(State, [](FContentCall&) {});
        // The count is recorded even when no avatar has the sender's number: a sample from player
        // 5 with only players 2 to 4 spawned moves nobody, yet still shows in LastReceivedCount.
        Mode.On("BP_UpdateParticipantMovement", [](FContentCall& C) {
            const FUserMovement* Movement = C.Param<FUserMovement>("Movement");
            AZOLOtherGamePlayerCharacter* Avatar = nullptr;
            if (C.GetSelfAs<APhotonGameMode>()->FindOtherPlayerCharacterByID(C.Get<int32>("PlayerNr"), Avatar))
                Avatar->SetUserMovement(*Movement);
            FBenchGame::LastReceivedCount = Movement->Count;
        });
        // These names must match the ones ConnectToRoom binds. OnError does nothing, so a failed
        // connect shows only as the frame limit running out.
        Mode.Function("OnConnect", FPhotonConnectReturn::StaticSignature(), [](FContentCall&) { GConnected = true; })
            .Function("OnDisconnect", FPhotonDisconnectReturn::StaticSignature(), [](FContentCall&) {})
            .Function("OnError", FPhotonErrorReturn::StaticSignature(), [](FContentCall&) {})
            .Function("OnCreated", FPhotonCreateRoomReturn::StaticSignature(), [](FContentCall&) { GCreated = true; });
        Out.Mode = Register(Mode);
        return Out;
    }();
    return C;
}

} // namespace

FUserMovement BenchSample(int32 Count, float Angle)
{
    // A walk on a circle of 250 units, a step ahead of the avatar as its goal.
    FUserMovement M;
    M.Count = Count;
    // Counts 0, 17, 34 and so on carry a jump, so a run of samples exercises both values.
    M.Jump = Count % 17 == 0;
    M.Riding = false;
    M.Item = EItem::EHorse;
    M.Location = FVector(1520.25f + 250.f * std::cos(Angle), -730.5f + 250.f * std::sin(Angle), 88.15f);
    // 0.2 radians on a radius of 250 puts the goal 50 units further along the arc.
    M.Goal = FVector(1520.25f + 250.f * std::cos(Angle + 0.2f), -730.5f + 250.f * std::sin(Angle + 0.2f), 88.15f);
    // The yaw is the circle's tangent: the angle in degrees plus 90, wrapped below 360. Angle 0
    // faces 90; angle 5 gives 286.5 + 90 = 376.5, which wraps to 16.5.
    M.Direction = FRotator(0.f, std::fmod(Angle * 57.29578f + 90.f, 360.f), 0.f);
    return M;
}

std::string MovementMessage(const FUserMovement& Sample)
{
    const std::string Body = CompressString(UserMovementToJson(Sample));
    return ZOLRealtimeMessage::Serialize(
        ZOLRealtimeMessage::Make(ZOLMOMessage::kSendUnreliableMessageToAll, 1, "Bench", &Body));
}

FBenchGame::FBenchGame() : Loop(std::make_unique<FEngineLoop>())
{
    // mkdtemp writes the final name into this array, so it cannot be a string literal. If it
    // fails, SaveDirectory stays empty and the destructor removes nothing.
    char Template[] = "/tmp/tarn-bench-XXXXXX";
    if (const char* Made = mkdtemp(Template)) SaveDirectory = Made;
    FSaveGameSystem::SetSaveDirectory(SaveDirectory);
    InitReflection();
    // No room yet: connects fail at once until ConnectToRoom names the service.
    TarnPhoton::setDefaultServerAddress("offline");

    FProjectConfig Config;
    Config.GameInstanceClass = "/Script/Tarn.ZOLGameInstance";
    Config.GameSingletonClassName = "Singleton";
    Config.GameViewportClientClassName = "/Script/Tarn.ZOLGameViewportClient";
    Config.GameDefaultMap = MapName;
    Config.GlobalDefaultGameMode = "/Script/Engine.GameModeBase";
    Config.MapGameModes.Add(MapName, Classes().Mode->GetName());
    if (!Loop->Init(Config))
    {
        std::fprintf(stderr, "bench: the game did not start\n");
        std::abort();
    }
    GameMode = Cast<APhotonGameMode>(Loop->GetWorld()->GetAuthGameMode());
    // The cast yields null when the level came up with another mode. Later calls use GameMode
    // unchecked, so the game stops here.
    if (!GameMode) std::abort();
    Loop->GetWorld()->SpawnActor<AZOLMyGamePlayerCharacter>(Classes().Local, FTransform(FVector(0.f, 0.f, 88.f)));
    Step();
}

FBenchGame::~FBenchGame()
{
    // The game ends while the service is still running, and the save directory goes last. The
    // error code overload keeps a failed removal from throwing out of the destructor.
    Loop->Exit();
    if (Service) Service->stop();
    std::error_code Ignored;
    if (!SaveDirectory.empty()) std::filesystem::remove_all(SaveDirectory, Ignored);
}

void FBenchGame::Step(float DeltaSeconds) { Loop->Tick(DeltaSeconds); }

void FBenchGame::SetRemotes(int32 Count)
{
    UWorld* World = Loop->GetWorld();
    // Removing from the back keeps the player numbers without gaps, since each is the avatar's
    // index plus 2.
    while (static_cast<int32>(Remotes.size()) > Count)
    {
        Remotes.back()->Destroy();
        Remotes.pop_back();
    }
    while (static_cast<int32>(Remotes.size()) < Count)
    {
        const auto I = static_cast<int32>(Remotes.size());
        auto* Other = World->SpawnActorDeferred<AZOLOtherGamePlayerCharacter>(Classes().Remote, FTransform());
        // The number is set before FinishSpawning, so the avatar already has it when its spawn
        // completes. Growing from 1 avatar to 3 adds indices 1 and 2, which are players 3 and 4.
        Other->PhotonPlayerNr = I + 2;
        Other->FinishSpawning(FTransform());
        Other->SetUserMovement(BenchSample(1, static_cast<float>(I)));
        Remotes.push_back(Other);
    }
    Step();
}

bool FBenchGame::ConnectToRoom()
{
    // A second call starts nothing and reports whether the room exists by now. Service is set even
    // when its start fails, so a failed start is not tried again.
    if (Service) return GCreated;
    // The benchmarks send far faster than a player: the service relays them all rather than
    // answering most with a refusal.
    TarnPhoton::RoomServiceConfig Config;
    Config.eventsPerSecond = std::size_t{1} << 20;
    Config.eventBytesPerSecond = std::size_t{1} << 30;
    Service = std::make_unique<TarnPhoton::RoomService>(Config);
    std::string Error;
    if (!Service->start(&Error))
    {
        std::fprintf(stderr, "bench: room service: %s\n", Error.c_str());
        return false;
    }
    // Must come before Connect, which would otherwise still find the offline address set by the
    // constructor.
    TarnPhoton::setDefaultServerAddress(Service->address());
    GameMode->Connect("bench", "bench", BindDelegate<FPhotonConnectReturn>(GameMode, "OnConnect"),
                      BindDelegate<FPhotonDisconnectReturn>(GameMode, "OnDisconnect"),
                      BindDelegate<FPhotonErrorReturn>(GameMode, "OnError"));
    // Done is a reference because the callbacks change the flag while the loop runs. The loop
    // gives up after 2000 frames; with no listener it skips the wait but still steps the game.
    auto Until = [this](const bool& Done) {
        for (int I = 0; I < 2000 && !Done; ++I)
        {
            if (PhotonLoadBalancingListener* L = GetCurrentPhotonListener())
                TarnPhoton::ClientProbe::waitForNetwork(L->GetClient(), std::chrono::milliseconds(2));
            Step();
        }
        return Done;
    };
    if (!Until(GConnected)) return false;
    GameMode->CreateRoom("bench", BindDelegate<FPhotonCreateRoomReturn>(GameMode, "OnCreated"),
                         BindDelegate<FPhotonErrorReturn>(GameMode, "OnError"));
    return Until(GCreated);
}

void FBenchGame::ServiceNetwork()
{
    if (PhotonLoadBalancingListener* L = GetCurrentPhotonListener()) L->GetClient().service(true);
}

void FBenchGame::SettleService()
{
    if (Service) (void)Service->stats();
}

namespace
{
// A plain pointer rather than a static object, so the game ends when ShutdownBenchGame is called
// and not during static destruction.
FBenchGame* GGame = nullptr;
}

FBenchGame& BenchGame()
{
    if (!GGame) GGame = new FBenchGame();
    return *GGame;
}

void ShutdownBenchGame()
{
    // Before the statics go: the engine's and the SDK's are needed to end the game.
    delete GGame;
    // Cleared so that a repeated shutdown deletes null, which does nothing, and a later BenchGame
    // call builds a new game.
    GGame = nullptr;
}
