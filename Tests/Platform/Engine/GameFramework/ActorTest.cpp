// Actors: deferred spawning and its order, placement through the root component, hidden
// flags, component order, how the world ticks actors, components and pauses, and the game
// mode's player controller.
#include "EngineTestSupport.h"

#include "Components/SceneComponent.h"
#include "Engine/World.h"

namespace
{
// Checks the life of actors by having test classes write each step to one shared log, which the
// cases then compare as text. ATestSpawnActor and UTestTickingComponent write the entries, Joined
// turns them into one line, and the order of words in that line is the order of calls. ActorTest
// uses a bare world that begins play only when a case says so; ActorFrameTest runs real frames
// through the engine loop. The log is static and outlives each case, so both fixtures empty it in
// SetUp, and cases empty it again once their own spawning has filled it.
TArray<FString>& Log()
{
    static TArray<FString> L;
    return L;
}

// The log as one line, so a mismatch reads as text.
FString Joined()
{
    FString Out;
    for (const FString& Entry : Log()) Out += (Out.empty() ? "" : " ") + Entry;
    return Out;
}

// Logs each step of its life together with the value Exposed has at that moment, so the log shows
// whether a value set between the deferred spawn and its finish was there in time.
class ATestSpawnActor : public AActor
{
    DECLARE_CLASS(ATestSpawnActor, AActor)
public:
    ATestSpawnActor()
    {
        PrimaryActorTick.bCanEverTick = true;
        // Location and rotation are kept in the root component; without one the actor could not be
        // placed, as AActorNoRoot shows.
        SetRootComponent(CreateComponent<USceneComponent>("Root"));
        Log().Add("ctor");
    }
    int32 Exposed = 0;
    void OnConstruction(const FTransform&) override { Log().Add("construct:" + std::to_string(Exposed)); }
    void PostInitializeComponents() override { Log().Add("init:" + std::to_string(Exposed)); }
    void BeginPlay() override { Log().Add("begin:" + std::to_string(Exposed)); }
    void Tick(float DeltaSeconds) override
    {
        Super::Tick(DeltaSeconds);
        // Logs the actor's name, since several of these actors tick in one frame.
        Log().Add(GetName() + ":tick");
    }
};

class UTestTickingComponent : public UActorComponent
{
    DECLARE_CLASS(UTestTickingComponent, UActorComponent)
public:
    UTestTickingComponent() { PrimaryComponentTick.bCanEverTick = true; }
    // std::to_string writes six decimals, so a quarter of a second reads "0.250000" in the
    // expected lines.
    void TickComponent(float DeltaTime) override { Log().Add(GetName() + ":" + std::to_string(DeltaTime)); }
};

// Never sets a root component, for the cases where there is nothing to place.
class AActorNoRoot : public AActor
{
    DECLARE_CLASS(AActorNoRoot, AActor)
};

// An actor whose tick runs what the test gives it.
class ATestHookActor : public ATestSpawnActor
{
    DECLARE_CLASS(ATestHookActor, ATestSpawnActor)
public:
    // May be empty; an actor without a hook just logs its tick.
    std::function<void()> OnTick;
    void Tick(float DeltaSeconds) override
    {
        // The log entry comes first, so whatever the hook spawns or destroys is logged after
        // "A:tick".
        Super::Tick(DeltaSeconds);
        if (OnTick) OnTick();
    }
};
} // namespace

IMPLEMENT_CLASS(ATestSpawnActor, ENGINE_TEST_PACKAGE)
void ATestSpawnActor::StaticRegisterNatives(FClassBuilder& B)
{
    // Gives content classes the property by name, read-only to them, and marks it as one to be set
    // at spawn.
    B.Property<&ATestSpawnActor::Exposed>("Exposed", CPF_BPReadOnly | CPF_ExposeOnSpawn);
}
IMPLEMENT_CLASS(UTestTickingComponent, ENGINE_TEST_PACKAGE)
void UTestTickingComponent::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(AActorNoRoot, ENGINE_TEST_PACKAGE)
void AActorNoRoot::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(ATestHookActor, ENGINE_TEST_PACKAGE)
void ATestHookActor::StaticRegisterNatives(FClassBuilder&) {}

// A world without an engine loop: nothing ticks, and play begins only when the case calls
// BeginPlay.
class ActorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitReflection();
        // Entries of the case before would otherwise stand at the head of this one's log.
        Log().Empty();
        World = NewObject<UWorld>(nullptr, nullptr, "ActorTestWorld");
        World->InitWorld("ActorTestWorld", nullptr);
    }
    // Destroys the world along with all other objects, so no case sees the actors of another.
    void TearDown() override { FUObjectArray::Get().DestroyAll(); }
    UWorld* World = nullptr;
};

// Frames run through the engine loop, as the game's do: the map's world (its game mode spawns no
// player controller), stepped by the test with its own frame time.
class ActorFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Engine.bStarted);
        World = Engine.World();
        // Emptied last, so only what the case itself does is in the log.
        Log().Empty();
    }
    // The null class gives a game mode without a player controller.
    FEngineTestLoop Engine{nullptr};
    UWorld* World = nullptr;
};

// Follows one actor from a deferred spawn to play: the constructor runs at once, all other steps
// wait for FinishSpawning and then see the value set in between.
TEST_F(ActorFrameTest, DeferredSpawnSetsExposedValuesBeforeConstructionInitAndPlay)
{
    FContentClass Def("BP_SpawnActor", ATestSpawnActor::StaticClass());
    // The script's step is logged with the same value, which places it after the native
    // OnConstruction and before PostInitializeComponents.
    Def.On("UserConstructionScript",
           [](FContentCall& C) { Log().Add("script:" + std::to_string(C.GetSelfAs<ATestSpawnActor>()->Exposed)); });
    UClass* Class = Def.Register();
    ASSERT_NE(Class, nullptr) << Def.Error();

    const FTransform At(FRotator(0.f, 90.f, 0.f), FVector(10.f, 20.f, 30.f));
    auto* A = World->SpawnActorDeferred<ATestSpawnActor>(Class, At);
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(Joined(), "ctor");
    EXPECT_FALSE(A->IsActorInitialized());
    Engine.Step(1, 0.1f); // an unfinished actor does not tick
    EXPECT_EQ(Log().Num(), 1);

    // Set while the actor is unfinished; each later entry must end in 7 and not in the default 0.
    A->Exposed = 7;
    // The transform given here replaces the one of the deferred spawn: the actor ends at (1, 2, 3)
    // with yaw 45, not at (10, 20, 30) with yaw 90.
    A->FinishSpawning(FTransform(FRotator(0.f, 45.f, 0.f), FVector(1.f, 2.f, 3.f)));
    EXPECT_EQ(Joined(), "ctor construct:7 script:7 init:7 begin:7");
    EXPECT_EQ(A->GetActorLocation(), FVector(1.f, 2.f, 3.f));
    EXPECT_EQ(A->GetActorRotation().Yaw, 45.f);
    // A second finish does nothing: the log stays at its five entries and the actor is not moved
    // to the origin.
    A->FinishSpawning(FTransform());
    EXPECT_EQ(Log().Num(), 5);
    EXPECT_EQ(A->GetActorLocation(), FVector(1.f, 2.f, 3.f));
}

// An actor begins play when two things are true, in whichever order they come: the world has begun
// and the actor is finished.
TEST_F(ActorTest, ActorsBeginWithTheWorldOnlyOnceFinished)
{
    auto* Done = World->SpawnActor<ATestSpawnActor>(nullptr, FTransform(FVector(5.f, 0.f, 0.f)));
    auto* Pending = World->SpawnActorDeferred<ATestSpawnActor>(nullptr, FTransform());
    EXPECT_EQ(Done->GetActorLocation().X, 5.f);
    World->BeginPlay();
    EXPECT_TRUE(Done->HasActorBegunPlay());
    EXPECT_FALSE(Pending->HasActorBegunPlay());
    // The world is already playing, so finishing the actor begins its play within this call.
    Pending->FinishSpawning(FTransform());
    EXPECT_TRUE(Pending->HasActorBegunPlay());
    // The world's order is spawn order, deferred or not.
    EXPECT_EQ(World->GetActors(), TArray<AActor*>({Done, Pending}));
    // Non-finite spawn transforms are refused.
    EXPECT_EQ(World->SpawnActor<ATestSpawnActor>(nullptr, FTransform(FVector(std::nanf(""), 0.f, 0.f))), nullptr);
}

// Actor placement is the root's placement, and a child's world place is its relative one turned
// and moved by its parent. The numbers below use a root at X 100 with yaw 90.
TEST_F(ActorTest, PlacementGoesThroughTheRootAndChildrenFollowIt)
{
    auto* NoRoot = World->SpawnActor<AActorNoRoot>();
    // Without a root the actor answers with the origin and the +X direction, and moves are refused
    // with false.
    EXPECT_EQ(NoRoot->GetActorLocation(), FVector());
    EXPECT_EQ(NoRoot->GetActorForwardVector(), FVector(1.f, 0.f, 0.f));
    EXPECT_FALSE(NoRoot->SetActorLocation(FVector(1.f, 0.f, 0.f)));
    EXPECT_FALSE(NoRoot->TeleportTo(FVector(1.f, 0.f, 0.f), FRotator()));

    auto* A = World->SpawnActor<ATestSpawnActor>();
    ASSERT_TRUE(A->SetActorLocation(FVector(100.f, 0.f, 0.f)));
    ASSERT_TRUE(A->SetActorRotation(FRotator(0.f, 90.f, 0.f)));
    // Yaw 90 turns forward from +X to +Y; the tolerance is for the rounding of sine and cosine.
    EXPECT_NEAR(A->GetActorForwardVector().X, 0.f, 1e-6f);
    EXPECT_NEAR(A->GetActorForwardVector().Y, 1.f, 1e-6f);

    auto* Child = A->CreateComponent<USceneComponent>("Child");
    ASSERT_TRUE(Child->SetupAttachment(A->GetRootComponent()));
    // The root's yaw turns (50, 0, 10) into (0, 50, 10); adding the root's (100, 0, 0) gives the
    // world place (100, 50, 10).
    Child->RelativeLocation = FVector(50.f, 0.f, 10.f);
    const FVector Where = Child->GetComponentLocation();
    EXPECT_NEAR(Where.X, 100.f, 1e-4f);
    EXPECT_NEAR(Where.Y, 50.f, 1e-4f);
    EXPECT_NEAR(Where.Z, 10.f, 1e-4f);
    // The way back: the wanted place is (0, -20, 0) from the root, and undoing the yaw of 90 makes
    // that (-20, 0, 0) relative.
    ASSERT_TRUE(Child->SetWorldLocation(FVector(100.f, -20.f, 0.f)));
    EXPECT_NEAR(Child->RelativeLocation.X, -20.f, 1e-4f);
    EXPECT_NEAR(Child->RelativeLocation.Y, 0.f, 1e-4f);
    ASSERT_TRUE(Child->SetWorldRotation(FRotator(0.f, 30.f, 0.f)));
    // World yaw 30 under a parent with yaw 90 is stored as 30 - 90 = -60.
    EXPECT_NEAR(Child->RelativeRotation.Yaw, -60.f, 1e-3f);
    EXPECT_NEAR(Child->GetComponentRotation().Yaw, 30.f, 1e-3f);
    // No cycles, no parents of other actors.
    EXPECT_FALSE(A->GetRootComponent()->SetupAttachment(Child));
    EXPECT_FALSE(Child->SetupAttachment(World->SpawnActor<ATestSpawnActor>()->GetRootComponent()));

    // A test teleport only answers; a real one moves; non-finite ones are refused.
    EXPECT_TRUE(A->TeleportTo(FVector(0.f, 0.f, 500.f), FRotator(), true));
    // The call above passed true as its test flag, so the answer was yes but the actor stayed
    // where it was.
    EXPECT_EQ(A->GetActorLocation().X, 100.f);
    EXPECT_TRUE(A->TeleportTo(FVector(0.f, 0.f, 500.f), FRotator(), false, true));
    EXPECT_EQ(A->GetActorLocation(), FVector(0.f, 0.f, 500.f));
    EXPECT_EQ(A->GetActorRotation(), FRotator());
    EXPECT_FALSE(A->TeleportTo(FVector(0.f, std::nanf(""), 0.f), FRotator()));
    EXPECT_FALSE(A->SetActorRotation(FRotator(INFINITY, 0.f, 0.f)));
    // The refused calls changed nothing, not even the finite parts of their arguments.
    EXPECT_EQ(A->GetActorLocation(), FVector(0.f, 0.f, 500.f));
}

// Hiding an actor does not write to its root's flag, and hiding the root does not write to the
// actor's.
TEST_F(ActorTest, ActorAndComponentHiddenFlagsAreSeparate)
{
    auto* A = World->SpawnActor<ATestSpawnActor>();
    USceneComponent* Root = A->GetRootComponent();
    A->SetActorHiddenInGame(true);
    EXPECT_TRUE(A->IsHidden());
    EXPECT_FALSE(Root->bHiddenInGame);
    A->SetActorHiddenInGame(false);
    Root->SetHiddenInGame(true);
    EXPECT_FALSE(A->IsHidden());
    EXPECT_TRUE(Root->bHiddenInGame);
}

// Fixes the order inside a frame, the time components are given and what a pause holds back.
TEST_F(ActorFrameTest, ComponentsTickAfterTheirActorInCreationOrderAndPauseStopsBoth)
{
    auto* A = World->SpawnActor<ATestSpawnActor>(nullptr, "A");
    // Created first but named "Second", so creation order cannot be confused with order by name.
    auto* Second = A->CreateComponent<UTestTickingComponent>("Second");
    auto* First = A->CreateComponent<UTestTickingComponent>("First");
    TArray<UTestTickingComponent*> Ticking;
    A->GetComponents(Ticking);
    EXPECT_EQ(Ticking, TArray<UTestTickingComponent*>({Second, First}));
    // Components get the actor's own time: a frame of 0.5 s times 0.5 is the 0.250000 in the log.
    A->CustomTimeDilation = 0.5f;
    Log().Empty();
    Engine.Step(1, 0.5f);
    EXPECT_EQ(Joined(), "A:tick Second:0.250000 First:0.250000");

    Log().Empty();
    World->SetPaused(true);
    const float Before = World->GetTimeSeconds();
    Engine.Step(1, 0.5f);
    EXPECT_TRUE(Log().empty());
    // World time stands still during a pause, so it can be compared for equality.
    EXPECT_EQ(World->GetTimeSeconds(), Before);
    // The flag is the component's own: it ticks in the pause although its actor and its sibling do
    // not.
    First->PrimaryComponentTick.bTickEvenWhenPaused = true;
    Engine.Step(1, 0.5f);
    EXPECT_EQ(Joined(), "First:0.250000");
}

// The frame visits the actors that were there when it began, in spawn order: one destroyed by an
// earlier tick is skipped, one spawned is first ticked the next frame, and destroying an actor
// already visited moves no other out of the frame.
TEST_F(ActorFrameTest, TicksThatSpawnAndDestroyKeepTheFrameInOrder)
{
    // The hooks below capture these pointers by reference and run inside Step, while this scope is
    // still alive.
    auto* A = World->SpawnActor<ATestHookActor>(nullptr, "A");
    auto* B = World->SpawnActor<ATestHookActor>(nullptr, "B");
    auto* C = World->SpawnActor<ATestHookActor>(nullptr, "C");
    World->SpawnActor<ATestHookActor>(nullptr, "D");
    A->OnTick = [&] {
        // C stands after A in the frame and has not been visited yet, so it must not tick any
        // more.
        C->Destroy();
        auto* E = World->SpawnActor<ATestHookActor>(nullptr, "E");
        // Neither E nor this component may tick in the frame that made them.
        E->CreateComponent<UTestTickingComponent>("EComponent");
    };
    // A has had its turn by now. If its removal shifted the list under the loop, D would be passed
    // over.
    B->OnTick = [&] { A->Destroy(); };
    A->CreateComponent<UTestTickingComponent>("AComponent");
    Log().Empty();
    Engine.Step(1, 1.f);
    // The four entries after A:tick are E being spawned. A's component still ticks, C is missing,
    // and D keeps its turn although A was destroyed just before.
    EXPECT_EQ(Joined(), std::string("A:tick ctor construct:0 init:0 begin:0 AComponent:1.000000 B:tick D:tick"));

    Log().Empty();
    // A is gone since the last frame, so B must not destroy it again.
    B->OnTick = nullptr;
    Engine.Step(1, 1.f);
    EXPECT_EQ(Joined(), std::string("B:tick D:tick E:tick EComponent:1.000000"));
    TArray<FString> Names;
    // The world also holds the game mode, so only the hook actors are compared.
    for (AActor* Actor : World->GetActors())
        if (Actor->IsA<ATestHookActor>()) Names.Add(Actor->GetName());
    EXPECT_EQ(Names, (TArray<FString>{"B", "D", "E"}));
}

TEST(InputGameMode, SpawnsThePlayerControllerBeforePlayAndNoneWithoutAClass)
{
    {
        // The block ends this engine before the next one starts.
        FEngineTestLoop Engine;
        APlayerController* PC = Engine.PC();
        ASSERT_NE(PC, nullptr);
        EXPECT_TRUE(PC->HasActorBegunPlay());
        EXPECT_EQ(Engine.World()->GetActors()[1], PC); // right after the game mode
        EXPECT_NE(PC->PlayerInput, nullptr);
    }
    // A null class is allowed: the engine still starts, and only the controller is absent.
    FEngineTestLoop NoController(nullptr);
    EXPECT_EQ(NoController.PC(), nullptr);
}
