// The engine object, the project configuration and the frame loop. Every frame is stepped by
// the caller with its frame time: nothing here reads the wall clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Engine/GameInstance.h"
#include "Engine/GameViewportClient.h"
#include "Engine/World.h"

class UEngine : public UObject
{
    DECLARE_CLASS(UEngine, UObject)
public:
    // The game-wide object of the configured singleton class, for the whole run.
    UObject* GameSingleton = nullptr;
    UGameViewportClient* GameViewport = nullptr;
    UGameInstance* GameInstance = nullptr;

    // Executes a console command on a world.
    bool Exec(UWorld* World, const FString& Command);
};

extern UEngine* GEngine;

// What the project's configuration says: which classes fill the engine's roles and which game
// mode each map has.
struct FProjectConfig
{
    FString GameInstanceClass = "GameInstance";
    FString GameSingletonClassName;
    FString GameViewportClientClassName = "GameViewportClient";
    FString GameDefaultMap;
    FString GlobalDefaultGameMode = "GameModeBase";
    TMap<FString, FString> MapGameModes; // map name -> game mode class name
};

// Work posted to the game thread from any thread; drained at the start of each frame.
class FGameThreadTasks
{
public:
    static FGameThreadTasks& Get();
    void Post(std::function<void()> Task);
    int32 Drain();
    // Waits until a task is queued or Timeout has passed; true when one is queued. For a loop
    // that has nothing to do until another thread reports.
    bool WaitForPosted(std::chrono::milliseconds Timeout);

private:
    std::mutex Mutex;
    std::condition_variable Posted;
    std::vector<std::function<void()>> Queue;
};

bool IsInGameThread();
void SetGameThread(std::thread::id Id);

class FEngineLoop
{
public:
    // Brings up reflection and the modules, creates the engine's objects from the
    // configuration, runs the game instance's Init and loads the default map.
    bool Init(const FProjectConfig& Config);
    // One frame of DeltaSeconds.
    void Tick(float DeltaSeconds);
    // Ends the map, shuts the game instance down, destroys every object, unloads modules.
    void Exit();

    bool IsRunning() const { return bRunning; }
    UWorld* GetWorld() const;
    const FProjectConfig& GetConfig() const { return Config; }
    uint64 GetFrameNumber() const { return FrameNumber; }

    // Map travel: the pending map of the frame, the last call in a frame wins.
    void SetPendingTravel(const FString& MapName) { PendingMap = MapName; }
    const FString& GetPendingTravel() const { return PendingMap; }

    static FEngineLoop* GetActive() { return Active; }

private:
    void LoadMap(const FString& MapName);
    FProjectConfig Config;
    FString PendingMap;
    bool bRunning = false;
    uint64 FrameNumber = 0;
    static FEngineLoop* Active;
};

// Brings up the reflection registry (idempotent); tests call it before creating objects.
void InitReflection();
