#include "Engine/Engine.h"

#include "Engine/Console.h"
#include "EnginePackages.h"
#include "Kismet/GameplayStatics.h"
#include "Modules/ModuleManager.h"
#include "Sound/SoundClass.h"
#include "UObject/ClassPath.h"
#include "UObject/Interface.h"

UEngine* GEngine = nullptr;
FEngineLoop* FEngineLoop::Active = nullptr;

IMPLEMENT_CLASS(UEngine, EnginePackage)
void UEngine::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(UGameInstance, EnginePackage)
void UGameInstance::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient); }
IMPLEMENT_CLASS(UGameViewportClient, EnginePackage)
void UGameViewportClient::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient); }
IMPLEMENT_CLASS(USoundClass, EnginePackage)
void USoundClass::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(UInterface, CoreUObjectPackage)
void UInterface::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Abstract | CLASS_Interface); }
IMPLEMENT_CLASS(UBlueprintFunctionLibrary, EnginePackage)
void UBlueprintFunctionLibrary::StaticRegisterNatives(FClassBuilder&) {}

bool UEngine::Exec(UWorld* World, const FString& Command) { return FConsoleManager::Get().Exec(World, Command); }

// ---------------------------------------------------------------------------------------------

namespace
{
std::thread::id GGameThreadId = std::this_thread::get_id();

UClass* FindConfiguredClass(const FString& Name, UClass* Required)
{
    UClass* C = FindClassByPath(Name);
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
    return Posted.wait_for(Lock, Timeout, [this] { return !Queue.empty(); });
}

int32 FGameThreadTasks::Drain()
{
    std::vector<std::function<void()>> Work;
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        Work.swap(Queue);
    }
    for (auto& Task : Work) Task(); // run with no lock held: a task may post more
    return static_cast<int32>(Work.size());
}

void InitReflection() { FReflectionRegistry::Get().ProcessPendingRegistrations(); }

bool FEngineLoop::Init(const FProjectConfig& InConfig)
{
    if (Active) return false;
    Config = InConfig;
    Active = this;
    SetGameThread(std::this_thread::get_id());
    InitReflection();
    FModuleManager::Get().LoadAllModules();

    GEngine = NewObject<UEngine>(nullptr, nullptr, "GameEngine");
    if (UClass* SingletonClass = FindConfiguredClass(Config.GameSingletonClassName, UObject::StaticClass()))
        GEngine->GameSingleton = NewObject<UObject>(GEngine, SingletonClass, "GameSingleton");

    UClass* InstanceClass = FindConfiguredClass(Config.GameInstanceClass, UGameInstance::StaticClass());
    UGameInstance* Instance = NewObject<UGameInstance>(GEngine, InstanceClass ? InstanceClass : UGameInstance::StaticClass());
    GEngine->GameInstance = Instance;

    // The game instance starts in an empty world, as a standalone game does.
    UWorld* StartWorld = NewObject<UWorld>(Instance, nullptr, "Untitled");
    StartWorld->InitWorld("Untitled", Instance);
    Instance->SetWorld(StartWorld);
    Instance->Init();

    UClass* ViewportClass = FindConfiguredClass(Config.GameViewportClientClassName, UGameViewportClient::StaticClass());
    GEngine->GameViewport = NewObject<UGameViewportClient>(GEngine, ViewportClass ? ViewportClass : UGameViewportClient::StaticClass());

    bRunning = true;
    if (!Config.GameDefaultMap.empty()) LoadMap(Config.GameDefaultMap);
    return true;
}

UWorld* FEngineLoop::GetWorld() const { return GEngine && GEngine->GameInstance ? GEngine->GameInstance->GetWorld() : nullptr; }

void FEngineLoop::LoadMap(const FString& MapName)
{
    UGameInstance* Instance = GEngine->GameInstance;
    if (UWorld* Old = Instance->GetWorld())
    {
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
    UClass* ModeClass = FindConfiguredClass(ModeName ? *ModeName : Config.GlobalDefaultGameMode, AGameModeBase::StaticClass());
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
        PendingMap.clear();
        LoadMap(Map);
    }
    FUObjectArray::Get().CollectGarbage();
}

void FEngineLoop::Exit()
{
    if (!bRunning) return;
    bRunning = false;
    if (UWorld* World = GetWorld()) World->EndPlay();
    if (GEngine->GameInstance) GEngine->GameInstance->Shutdown();
    FGameThreadTasks::Get().Drain();
    FUObjectArray::Get().DestroyAll();
    FModuleManager::Get().UnloadAllModules();
    GEngine = nullptr;
    Active = nullptr;
}

// ---------------------------------------------------------------------------------------------

FConsoleManager& FConsoleManager::Get()
{
    static FConsoleManager Manager;
    return Manager;
}

FConsoleManager::FConsoleManager()
{
    RegisterVariable("r.screenpercentage", "100");
    RegisterVariable("r.shadow.virtual.enable", "1");
    RegisterVariable("r.mipmaplodbias", "0");
}

void FConsoleManager::RegisterVariable(const FString& Name, const FString& DefaultValue)
{
    Variables.Add(Name.ToLower(), FVariable{DefaultValue, DefaultValue});
}

bool FConsoleManager::HasVariable(const FString& Name) const { return Variables.Contains(Name.ToLower()); }

FString FConsoleManager::GetString(const FString& Name) const
{
    const FVariable* V = Variables.Find(Name.ToLower());
    return V ? V->Value : FString();
}

int32 FConsoleManager::GetInt(const FString& Name) const { return std::atoi(GetString(Name).c_str()); }
float FConsoleManager::GetFloat(const FString& Name) const { return std::strtof(GetString(Name).c_str(), nullptr); }

bool FConsoleManager::Exec(UWorld* World, const FString& Command)
{
    History.Add({World ? World->GetMapName() : FString(), Command});
    std::string_view S(Command);
    while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
    size_t Space = S.find(' ');
    FString Name = FString(S.substr(0, Space)).ToLower();
    FVariable* V = Variables.Find(Name);
    if (!V) return false;
    if (Space != std::string_view::npos)
    {
        std::string_view Value = S.substr(Space + 1);
        while (!Value.empty() && Value.front() == ' ') Value.remove_prefix(1);
        while (!Value.empty() && Value.back() == ' ') Value.remove_suffix(1);
        if (!Value.empty()) V->Value = FString(Value);
    }
    return true;
}

void FConsoleManager::ResetVariables()
{
    for (auto& [Name, V] : Variables) V.Value = V.Default;
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_CLASS(UGameplayStatics, EnginePackage)
void UGameplayStatics::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(UKismetSystemLibrary, EnginePackage)
void UKismetSystemLibrary::StaticRegisterNatives(FClassBuilder&) {}

UWorld* GetWorldFromContextObject(const UObject* WorldContextObject)
{
    return WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
}

void UGameplayStatics::OpenLevel(const UObject* WorldContextObject, FName LevelName)
{
    if (!GetWorldFromContextObject(WorldContextObject) || !FEngineLoop::GetActive()) return;
    FEngineLoop::GetActive()->SetPendingTravel(LevelName.ToString());
}

APlayerController* UGameplayStatics::GetPlayerController(const UObject* WorldContextObject, int32 PlayerIndex)
{
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    return W && PlayerIndex == 0 ? W->GetFirstPlayerController() : nullptr;
}

AGameModeBase* UGameplayStatics::GetGameMode(const UObject* WorldContextObject)
{
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    return W ? W->GetAuthGameMode() : nullptr;
}

UGameInstance* UGameplayStatics::GetGameInstance(const UObject* WorldContextObject)
{
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    return W ? W->GetGameInstance() : nullptr;
}

void UGameplayStatics::GetAllActorsOfClass(const UObject* WorldContextObject, UClass* ActorClass, TArray<AActor*>& Out)
{
    Out.Empty();
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    if (!W || !ActorClass) return;
    W->ForEachActor([&](AActor* A) {
        if (A->IsA(ActorClass)) Out.Add(A);
    });
}

void UGameplayStatics::GetAllActorsWithInterface(const UObject* WorldContextObject, UClass* Interface, TArray<AActor*>& Out)
{
    Out.Empty();
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    if (!W || !Interface) return;
    W->ForEachActor([&](AActor* A) {
        if (A->GetClass()->ImplementsInterface(Interface)) Out.Add(A);
    });
}

void UGameplayStatics::GetAllActorsOfClassWithTag(const UObject* WorldContextObject, UClass* ActorClass, FName Tag,
                                                  TArray<AActor*>& Out)
{
    GetAllActorsOfClass(WorldContextObject, ActorClass, Out);
    Out.erase(std::remove_if(Out.begin(), Out.end(), [&](AActor* A) { return !A->ActorHasTag(Tag); }), Out.end());
}

void UKismetSystemLibrary::ExecuteConsoleCommand(const UObject* WorldContextObject, const FString& Command)
{
    UWorld* W = GetWorldFromContextObject(WorldContextObject);
    if (W && GEngine) GEngine->Exec(W, Command);
}
