// A running engine for the engine's own tests: one map whose game mode spawns a player
// controller of a given class, and frames the test steps with its own frame time.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Components/InputComponent.h"
#include "Engine/Engine.h"
#include "GameFramework/Character.h"
#include "GameFramework/Controller.h"
#include "GameFramework/InputSettings.h"
#include "UObject/Content.h"

// Starts an FEngineLoop on a one-map config and gives tests its world, player controller and
// frames. FEngineTestLoop starts the loop in its constructor and exits it in its destructor;
// PawnTest and InputTest hold one as a member, so every case gets its own start and exit, while
// WorldWidgetTest drives a bare loop from SetUp and TearDown. Input mappings sit in the
// FInputSettings singleton, which is not part of the loop, so both input-related fixtures clear
// them before a case.
#define ENGINE_TEST_PACKAGE "/Script/EngineWorldTest"

// A content game mode whose player controller class is PlayerControllerClass (none: no
// controller), registered once per class.
inline UClass* TestGameModeClass(UClass* PlayerControllerClass)
{
    // Lives for the whole process, so a class made for one test case is found again by the next
    // one instead of being registered twice under the same name.
    static TMap<FString, UClass*> Made;
    const FString Key = PlayerControllerClass ? PlayerControllerClass->GetName() : FString("None");
    if (UClass** Found = Made.Find(Key)) return *Found;
    FContentClass Def("BP_TestMode_" + Key, AGameModeBase::StaticClass());
    Def.Default("PlayerControllerClass", PlayerControllerClass);
    UClass* Class = Def.Register();
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function with a
    // result cannot do.
    EXPECT_NE(Class, nullptr) << Def.Error();
    Made.Add(Key, Class);
    return Class;
}

class FEngineTestLoop
{
public:
    explicit FEngineTestLoop(UClass* PlayerControllerClass = APlayerController::StaticClass())
    {
        // Comes before TestGameModeClass below, which registers a class.
        InitReflection();
        FProjectConfig Config;
        Config.GameDefaultMap = "TestMap";
        // The key must be the same text as GameDefaultMap, or the map would not get this game
        // mode.
        Config.MapGameModes.Add("TestMap", TestGameModeClass(PlayerControllerClass)->GetName());
        bStarted = Loop.Init(Config);
        // A constructor cannot use ASSERT either, so the result is kept in bStarted and the
        // fixtures assert on it in SetUp.
        EXPECT_TRUE(bStarted);
    }
    ~FEngineTestLoop() { Loop.Exit(); }
    // A copy would call Exit a second time for one start.
    FEngineTestLoop(const FEngineTestLoop&) = delete;
    FEngineTestLoop& operator=(const FEngineTestLoop&) = delete;

    void Step(int Frames = 1, float DeltaSeconds = 1.f / 60.f)
    {
        // Step(10, 0.01f) runs ten frames of 0.01 s, not one of 0.1 s.
        for (int I = 0; I < Frames; ++I) Loop.Tick(DeltaSeconds);
    }
    UWorld* World() const { return Loop.GetWorld(); }
    // Null both without a world and when the game mode has no controller class.
    APlayerController* PC() const { return World() ? World()->GetFirstPlayerController() : nullptr; }

    FEngineLoop Loop;
    bool bStarted = false;
};

// The fixtures of tests whose cases sit in the files of the classes they cover.
class PawnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the bodies may use World()
        // unchecked.
        ASSERT_TRUE(Engine.bStarted);
        FInputSettings::Get().ClearMappings();
    }
    template <typename T = ACharacter>
    T* Spawn(const FVector& At = FVector(0.f, 0.f, 88.f))
    {
        // The default Z of 88 is the height at which a character stands on the floor.
        return Engine.World()->SpawnActor<T>(nullptr, FTransform(At));
    }
    FEngineTestLoop Engine;
};

class WorldWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FProjectConfig Config;
        Config.GameDefaultMap = "Test";
        ASSERT_TRUE(Loop.Init(Config));
        World = Loop.GetWorld();
    }
    void TearDown() override { Loop.Exit(); }
    FEngineLoop Loop;
    UWorld* World = nullptr;
};

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Engine.bStarted);
        PC = Engine.PC();
        ASSERT_NE(PC, nullptr);
        // PC and Input belong to the engine's world and are only borrowed here.
        Input = PC->InputComponent;
        ASSERT_NE(Input, nullptr);
        FInputSettings& S = FInputSettings::Get();
        S.ClearMappings();
        S.AddActionMapping({"Jump", EKeys::SpaceBar});
        S.AddActionMapping({"Jump", EKeys::Gamepad_FaceButton_Bottom});
        S.AddAxisMapping({"MoveForward", EKeys::W, 1.f});
        S.AddAxisMapping({"MoveForward", EKeys::S, -1.f});
        S.AddAxisMapping({"MoveForward", EKeys::Gamepad_LeftY, 1.f});
        S.AddAxisMapping({"Turn", EKeys::MouseX, 0.5f});
    }
    void TearDown() override { FInputSettings::Get().ClearMappings(); }

    std::function<void()> Note(const FString& What)
    {
        // What is captured by copy and the fixture by pointer, so the callback must not outlive
        // the test.
        return [this, What] { Seen += (Seen.empty() ? "" : " ") + What; };
    }
    std::function<void(float)> NoteValue(const FString& What)
    {
        // %g drops trailing zeros: 1.f is noted as "fwd=1" and 0.75f as "fwd=0.75".
        return [this, What](float V) { Seen += (Seen.empty() ? "" : " ") + What + "=" + FString::Printf("%g", V); };
    }

    FEngineTestLoop Engine;
    APlayerController* PC = nullptr;
    UInputComponent* Input = nullptr;
    std::string Seen;
};
