// Shared fixtures of the game module's tests: a temporary save directory and a running game
// whose frames the test steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Engine/Console.h"
#include "Engine/Engine.h"
#include "GameFramework/SaveGame.h"
#include "TarnProjectConfig.h"

class FTempDirectory
{
public:
    FTempDirectory()
    {
        char Template[] = "/tmp/tarn-test-XXXXXX";
        const char* Made = mkdtemp(Template);
        Path = Made ? Made : "";
    }
    ~FTempDirectory()
    {
        std::error_code Ignored;
        if (!Path.empty()) std::filesystem::remove_all(std::string(Path), Ignored);
    }
    FString Path;
};

// A game started with the project's classes, saving into a temporary directory.
class FTestGame
{
public:
    explicit FTestGame(const FString& SaveDirectory) { FSaveGameSystem::SetSaveDirectory(SaveDirectory); }
    ~FTestGame() { Stop(); }

    bool Start(FProjectConfig Config)
    {
        FConsoleManager::Get().ResetVariables();
        FConsoleManager::Get().ClearHistory();
        return Loop.Init(Config);
    }
    void Step(int Frames = 1, float DeltaSeconds = 1.f / 60.f)
    {
        for (int I = 0; I < Frames; ++I) Loop.Tick(DeltaSeconds);
    }
    void Stop() { Loop.Exit(); }
    FEngineLoop Loop;
};

// The project's configuration, starting in an empty map.
inline FProjectConfig TarnTestConfig(const FString& SingletonClass = "Singleton")
{
    FProjectConfig Config = MakeTarnProjectConfig(SingletonClass);
    Config.GameDefaultMap = "Entry";
    return Config;
}
