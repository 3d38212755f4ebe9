// Avatars, controllers and pages for tests: a running game on a level whose game mode spawns
// the local controller, content avatar classes that log every event they receive into one
// ordered log, a content page that logs its keys, and the project's input mappings.
#pragma once

#include <functional>
#include <string>

#include "Components/InputComponent.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/InputSettings.h"
#include "TarnTestSupport.h"
#include "UObject/Content.h"
#include "ZOLGameModeBase.h"
#include "ZOLMyGamePlayerCharacter.h"
#include "ZOLMyPlayerController.h"
#include "ZOLOtherGamePlayerCharacter.h"
#include "ZOLUserWidget.h"

// One ordered log: "<state>:<mode>:<value>" for state events, and the names of other events.
std::string& AvatarLog();
void Note(const std::string& Entry);

// The local avatar with its protected state opened for tests.
class ATestAvatar : public AZOLMyGamePlayerCharacter
{
    DECLARE_CLASS(ATestAvatar, AZOLMyGamePlayerCharacter)
public:
    using AZOLGamePlayerCharacter::Goal;
    using AZOLGamePlayerCharacter::ReplicateTime;
    using AZOLGamePlayerCharacter::TargetArmLengthMinMax;
    using AZOLGamePlayerCharacter::WheelScale;
};

class ATestRemote : public AZOLOtherGamePlayerCharacter
{
    DECLARE_CLASS(ATestRemote, AZOLOtherGamePlayerCharacter)
public:
    using AZOLGamePlayerCharacter::Goal;
    using AZOLGamePlayerCharacter::RidingVehicle;
};

// Content classes (registered once): the logging local avatar, the logging remote avatar
// (Type Other), a page that logs its keys ("key:<name>"), the game mode of the test level.
UClass* LoggingAvatarClass();
UClass* LoggingRemoteClass();
UClass* KeyPageClass(bool bShowVirtualJoystick);
UClass* AvatarGameModeClass();
UClass* PlainGameModeClass(); // an engine game mode that still spawns the game's controller

// A game on the level "Avatars" (AZOLGameModeBase with the local controller); the level
// "Plain" has PlainGameModeClass and "Empty" a game mode without any controller.
class FAvatarGame
{
public:
    FAvatarGame(const FString& SingletonClass = "Singleton");
    ~FAvatarGame();
    FAvatarGame(const FAvatarGame&) = delete;
    FAvatarGame& operator=(const FAvatarGame&) = delete;

    UWorld* World() const { return Game.Loop.GetWorld(); }
    AZOLMyPlayerController* PC() const;
    AZOLGameModeBase* Mode() const;
    void Step(int Frames = 1, float DeltaSeconds = 1.f / 60.f) { Game.Step(Frames, DeltaSeconds); }
    void Travel(const char* Map);

    // Spawns the class at (0, 0, 88), standing on the floor; Before runs between the spawn
    // and its completion (what the content gives at spawn, components of its Blueprint).
    template <typename T>
    T* Spawn(UClass* Class, const std::function<void(T*)>& Before = nullptr,
             const FVector& At = FVector(0.f, 0.f, 88.f))
    {
        T* A = World()->SpawnActorDeferred<T>(Class, FTransform(At));
        if (A && Before) Before(A);
        if (A) A->FinishSpawning(FTransform(At));
        return A;
    }

    bool bStarted = false;

private:
    FTempDirectory Saves;
    FTestGame Game{Saves.Path};
};

// The fixtures of the avatar tests, shared by the files of the classes they cover.
class AvatarTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Game.bStarted); }
    ATestAvatar* SpawnAvatar(const std::function<void(ATestAvatar*)>& Before = nullptr)
    {
        return Game.Spawn<ATestAvatar>(LoggingAvatarClass(), Before);
    }
    FAvatarGame Game;
};

class MovementTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Game.bStarted); }
    // A remote avatar placed by a first sample at (0, 0, 88).
    ATestRemote* PlacedRemote()
    {
        auto* R =
            Game.Spawn<ATestRemote>(LoggingRemoteClass(), [](ATestRemote* New) { New->SetActorHiddenInGame(true); });
        R->SetUserMovement(Sample(1, FVector(), FVector(0.f, 0.f, 88.f)));
        return R;
    }
    static FUserMovement Sample(int32 Count, const FVector& Goal, const FVector& Location = FVector(),
                                const FRotator& Direction = FRotator())
    {
        FUserMovement M;
        M.Count = Count;
        M.Goal = Goal;
        M.Location = Location;
        M.Direction = Direction;
        return M;
    }
    static int Count(const std::string& Log, const std::string& What)
    {
        int N = 0;
        for (size_t At = Log.find(What); At != std::string::npos; At = Log.find(What, At + 1)) ++N;
        return N;
    }
    FAvatarGame Game;
};

class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Game.bStarted);
        PC = Game.PC();
        ASSERT_NE(PC, nullptr);
    }
    UZOLUserWidget* PushPage(bool bJoystick)
    {
        auto* Page = NewObject<UZOLUserWidget>(Game.World(), KeyPageClass(bJoystick));
        Game.Mode()->PushWidget(Page, false);
        return Page;
    }
    void Tap(const FKey& Key)
    {
        PC->InputKey(Key, IE_Pressed);
        PC->InputKey(Key, IE_Released);
        Game.Step();
    }
    FAvatarGame Game;
    AZOLMyPlayerController* PC = nullptr;
};
