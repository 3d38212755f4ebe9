/*
 * Brings the engine up, runs it frame by frame and takes it down again. FEngineLoop::Init
 * registers reflection and loads the modules before it creates the engine object, then builds the
 * game instance, the start world and the viewport. Tick runs posted tasks, the world, the widgets,
 * a pending map change and garbage collection, in that order. Other threads hand work to the game
 * thread through FGameThreadTasks, whose queue is guarded by a mutex.
 */
#include "Engine/Engine.h"

#include "Engine/Console.h"
#include "EnginePackages.h"
#include "Modules/ModuleManager.h"
#include "UObject/ClassPath.h"

UEngine* GEngine = nullptr;
FEngineLoop* FEngineLoop::Active = nullptr;

IMPLEMENT_CLASS(UEngine, EnginePackage)
void UEngine::StaticRegisterNatives(FClassBuilder&) {}

bool UEngine::Exec(UWorld* World, const FString& Command) { return FConsoleManager::Get().Exec(World, Command); }

// ---------------------------------------------------------------------------------------------

namespace
{
// Starts as the thread that runs the static initialisers; Init replaces it with its own caller.
std::thread::id GGameThreadId = std::this_thread::get_id();

UClass* FindConfiguredClass(const FString& Name, UClass* Required)
{
    UClass* C = FindClassByPath(Name);
    // An unknown name and a class of the wrong kind look the same to callers, who then pick their
    // own fallback.
    return C && C->IsChildOf(Required) ? C : nullptr;
}
} // namespace

bool IsInGameThread() { return std::this_thread::get_id() == GGameThreadId; }
void SetGameThread(std::thread::id Id) { GGameThreadId = Id; }

FGameThreadTasks& FGameThreadTasks::Get()
{
    static FGameThreadTasks Tasks;
    return Tasks;
}

void FGameThreadTasks::Post(std::function<void()> Task)
{
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        Queue.push_back(std::move(Task));
    }
    Posted.notify_all();
}

bool FGameThreadTasks::WaitForPosted(std::chrono::milliseconds Timeout)
{
    std::unique_lock<std::mutex> Lock(Mutex);
    // The predicate is tested before sleeping, so work queued earlier returns true at once. The
    // tasks stay queued; a timeout with an empty queue gives false.
    return Posted.wait_for(Lock, Timeout, [this] { return !Queue.empty(); });
}

int32 FGameThreadTasks::Drain()
{
    std::vector<std::function<void()>> Work;
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        // Taking the whole queue bounds the call: a task posted by a running task waits for the
        // next Drain.
        Work.swap(Queue);
    }
    for (auto& Task : Work) Task(); // run with no lock held: a task may post more
    return static_cast<int32>(Work.size());
}

void InitReflection() { FReflectionRegistry::Get().ProcessPendingRegistrations(); }

bool FEngineLoop::Init(const FProjectConfig& InConfig)
{
    // One loop at a time: a second Init fails until Exit has cleared Active.
    if (Active) return false;
    Config = InConfig;
    Active = this;
    SetGameThread(std::this_thread::get_id());
    InitReflection();
    FModuleManager::Get().LoadAllModules();

    GEngine = NewObject<UEngine>(nullptr, nullptr, "GameEngine");
    // Unlike the classes below, the singleton has no fallback: without a usable configured class
    // none is created.
    if (UClass* SingletonClass = FindConfiguredClass(Config.GameSingletonClassName, UObject::StaticClass()))
        GEngine->GameSingleton = NewObject<UObject>(GEngine, SingletonClass, "GameSingleton");

    UClass* InstanceClass = FindConfiguredClass(Config.GameInstanceClass, UGameInstance::StaticClass());
    UGameInstance* Instance =
        NewObject<UGameInstance>(GEngine, InstanceClass ? InstanceClass : UGameInstance::StaticClass());
    GEngine->GameInstance = Instance;

    // The game instance starts in an empty world, as a standalone game does.
    UWorld* StartWorld = NewObject<UWorld>(Instance, nullptr, "Untitled");
    StartWorld->InitWorld("Untitled", Instance);
    // The world is set before Init runs, so the instance's start-up code can already reach it.
    Instance->SetWorld(StartWorld);
    Instance->Init();

    UClass* ViewportClass = FindConfiguredClass(Config.GameViewportClientClassName, UGameViewportClient::StaticClass());
    GEngine->GameViewport =
        NewObject<UGameViewportClient>(GEngine, ViewportClass ? ViewportClass : UGameViewportClient::StaticClass());

    bRunning = true;
    if (!Config.GameDefaultMap.empty()) LoadMap(Config.GameDefaultMap);
    return true;
}

UWorld* FEngineLoop::GetWorld() const
{
    return GEngine && GEngine->GameInstance ? GEngine->GameInstance->GetWorld() : nullptr;
}

void FEngineLoop::LoadMap(const FString& MapName)
{
    UGameInstance* Instance = GEngine->GameInstance;
    if (UWorld* Old = Instance->GetWorld())
    {
        // Play ends while the world's objects are still unmarked; only then are they and the world
        // marked for collection.
        Old->EndPlay();
        FUObjectArray::Get().ForEach([&](UObject* O) {
            if (O->IsIn(Old)) O->MarkPendingKill();
        });
        Old->MarkPendingKill();
    }
    UWorld* World = NewObject<UWorld>(Instance, nullptr, FName(MapName));
    World->InitWorld(MapName, Instance);
    Instance->SetWorld(World);

    const FString* ModeName = Config.MapGameModes.Find(MapName);
    // A map's own entry replaces the global default. If the chosen name does not resolve, the base
    // game mode is used, without trying the other name.
    UClass* ModeClass =
        FindConfiguredClass(ModeName ? *ModeName : Config.GlobalDefaultGameMode, AGameModeBase::StaticClass());
    if (!ModeClass) ModeClass = AGameModeBase::StaticClass();
    AGameModeBase* Mode = World->SpawnActor<AGameModeBase>(ModeClass);
    World->SetGameMode(Mode);
    // The local player joins before play begins, as the game mode's login does.
    if (Mode) Mode->SpawnPlayerController();
    World->BeginPlay();
}

void FEngineLoop::Tick(float DeltaSeconds)
{
    if (!bRunning) return;
    ++FrameNumber;
    // Tasks run before the world ticks, so their effects are seen in this same frame.
    FGameThreadTasks::Get().Drain();
    if (UWorld* World = GetWorld())
    {
        World->ProcessPlayerInput(DeltaSeconds);
        World->Tick(DeltaSeconds);
    }
    if (GEngine->GameViewport)
    {
        GEngine->GameViewport->TickWidgets(DeltaSeconds);
        GEngine->GameViewport->PostRender();
    }
    if (!PendingMap.empty())
    {
        FString Map = PendingMap;
        // Cleared before loading, so a map requested while the new one starts is kept for the next
        // frame.
        PendingMap.clear();
        LoadMap(Map);
    }
    // Last in the frame, after a map change has marked the old world's objects.
    FUObjectArray::Get().CollectGarbage();
}

void FEngineLoop::Exit()
{
    if (!bRunning) return;
    // Cleared first, so an Exit or Tick called from the shutdown code below returns at once.
    bRunning = false;
    if (UWorld* World = GetWorld()) World->EndPlay();
    if (GEngine->GameInstance) GEngine->GameInstance->Shutdown();
    // Tasks still queued run while GEngine and its objects exist; the objects then go before the
    // modules are unloaded.
    FGameThreadTasks::Get().Drain();
    FUObjectArray::Get().DestroyAll();
    FModuleManager::Get().UnloadAllModules();
    GEngine = nullptr;
    Active = nullptr;
}
