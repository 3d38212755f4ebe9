/*
 * Turns what happens to the playable avatar into feeds of its state machine, and runs its camera
 * arm, view mode and movement offers. A setter that carries data stores it before feeding the
 * machine, because the feed raises the current state's event at once. Each tick runs the base
 * tick, then the movement step, then the machine's step. The spring arm is looked up in
 * PostInitializeComponents; until that has run, or when the actor has no arm, the camera methods
 * leave arm length alone.
 */
#include "ZOLGamePlayerCharacter.h"

#include <cmath>

#include "Engine/World.h"
#include "GameFramework/Controller.h"
#include "GameFramework/SpringArmComponent.h"
#include "Singleton.h"
#include "Tarn.h"

namespace
{
// This one table is both registered with the class builder and handed to each avatar's machine, so
// a name edited here changes in both places.
constexpr TZOLStateMachine<EPlayerState>::FEventTable PlayerStateEvents = {
    StateEvent("BP_NullState"),  StateEvent("BP_SpawnState"),  StateEvent("BP_IdleMoveState"),
    StateEvent("BP_JumpState"),  StateEvent("BP_EmoteState"),  StateEvent("BP_SitState"),
    StateEvent("BP_GuardState"), StateEvent("BP_AttackState"), StateEvent("BP_UnderAttackState"),
    StateEvent("BP_DeathState"), StateEvent("BP_RidingState"), StateEvent("BP_SelfMovingState"),
};

// The camera-arm tag as the content spells it.
const FName SpringArmTag("SprintArm");
constexpr float ThirdPersonArmLength = 300.f;
// At this speed and above the avatar offers five samples a second.
constexpr float FullRateSpeed = 600.f;
// Frame times summed in floats fall a hair short of the interval they add up to.
constexpr float OfferTimeTolerance = 1e-5f;
} // namespace

IMPLEMENT_CLASS(AZOLGamePlayerCharacter, TARN_PACKAGE)
void AZOLGamePlayerCharacter::StaticRegisterNatives(FClassBuilder& B)
{
    constexpr uint64 Edit = CPF_EdEditable;
    // NextStates is read-only to Blueprints: they queue a state through ChangeFSMState, which
    // refuses values outside the known states.
    B.Property<&AZOLGamePlayerCharacter::NextStates>("NextStates", CPF_BPReadOnly | CPF_EdVisible)
        .Property<&AZOLGamePlayerCharacter::UserMoveCount>("UserMoveCount", CPF_BPReadWrite | Edit)
        .Property<&AZOLGamePlayerCharacter::PhotonPlayerNr>("PhotonPlayerNr", CPF_BPReadOnly | CPF_ExposeOnSpawn)
        .Property<&AZOLGamePlayerCharacter::DamagePoint>("DamagePoint", CPF_BPReadWrite | Edit)
        .Property<&AZOLGamePlayerCharacter::bJump>("bJump", CPF_BPReadWrite | Edit)
        .Property<&AZOLGamePlayerCharacter::MontageSection>("MontageSection", CPF_BPReadWrite | Edit)
        .Property<&AZOLGamePlayerCharacter::bRiding>("bRiding", CPF_BPReadWrite | Edit)
        .Property<&AZOLGamePlayerCharacter::RidingVehicle>("RidingVehicle", CPF_BPReadWrite | Edit)
        .Property<&AZOLGamePlayerCharacter::Goal>("Goal", CPF_BPReadWrite | Edit)
        .Property<&AZOLGamePlayerCharacter::WheelScale>("WheelScale", CPF_BPReadOnly | Edit)
        .Property<&AZOLGamePlayerCharacter::TargetArmLengthMinMax>("TargetArmLengthMinMax", CPF_BPReadOnly | Edit)
        .Property<&AZOLGamePlayerCharacter::ViewMode>("ViewMode", CPF_BPReadOnly | Edit);

    constexpr uint32 Callable = FUNC_BlueprintCallable | FUNC_Public;
    B.Function<&AZOLGamePlayerCharacter::ChangeFSMState>("ChangeFSMState", Callable, {"InNextState"})
        .Function<&AZOLGamePlayerCharacter::SetEmote>("SetEmote", Callable, {"Emote"})
        .Function<&AZOLGamePlayerCharacter::InputJump>("InputJump", Callable, {"Pressed"})
        .Function<&AZOLGamePlayerCharacter::InputAttack>("InputAttack", Callable, {"Pressed"})
        .Function<&AZOLGamePlayerCharacter::SetAttack>("SetAttack", Callable, {"SectionIndex"})
        .Function<&AZOLGamePlayerCharacter::InputGuard>("InputGuard", Callable, {"Pressed"})
        .Function<&AZOLGamePlayerCharacter::SetGuard>("SetGuard", Callable)
        .Function<&AZOLGamePlayerCharacter::SwitchView>("SwitchView", Callable)
        .Function<&AZOLGamePlayerCharacter::SetApplyDamage>("SetApplyDamage", Callable, {"InHit"})
        .Function<&AZOLGamePlayerCharacter::SetUnderAttack>("SetUnderAttack", Callable)
        .Function<&AZOLGamePlayerCharacter::SetDeath>("SetDeath", Callable)
        .Function<&AZOLGamePlayerCharacter::SetIdle>("SetIdle", Callable)
        .Function<&AZOLGamePlayerCharacter::SetRiding>("SetRiding", Callable, {"Vehicle"})
        .Function<&AZOLGamePlayerCharacter::SetHitReturn>("SetHitReturn", Callable, {"InHitReturn"})
        .Function<&AZOLGamePlayerCharacter::SetArmLength>("SetArmLength", Callable, {"AxisValue"})
        .Function<&AZOLGamePlayerCharacter::SetViewMode>("SetViewMode", Callable, {"Mode"});

    // The state events are for the avatar's own Blueprint; the other three are public.
    TZOLStateMachine<EPlayerState>::RegisterEvents(B, PlayerStateEvents);
    B.Event(EvHitReturn).Event(EvUpdateViewMode).Event(EvReplicateMovement);
}

// Members are initialised in declaration order, so Machine must stay declared after the NextStates
// and CurrentState it is given.
AZOLGamePlayerCharacter::AZOLGamePlayerCharacter() : Machine(*this, NextStates, CurrentState, PlayerStateEvents)
{
    // Without this the engine would not call Tick, and neither the movement offers nor the
    // machine's steps would run.
    PrimaryActorTick.bCanEverTick = true;
}

void AZOLGamePlayerCharacter::SetEmote(int32 Emote)
{
    // The integer is kept as well as fed because a float cannot hold every int32: 16777217 would
    // arrive as 16777216.
    Arg0 = Emote;
    Feed(EGameTickMode::Emote, static_cast<float>(Emote));
}

// Shares the Attack mode with InputAttack, so section 1 feeds the same value as a button press.
// Only this path writes Arg0; a press leaves the earlier index in it.
void AZOLGamePlayerCharacter::SetAttack(int32 SectionIndex)
{
    Arg0 = SectionIndex;
    Feed(EGameTickMode::Attack, static_cast<float>(SectionIndex));
}

void AZOLGamePlayerCharacter::SetApplyDamage(const FHit& InHit)
{
    Hit = InHit;
    Feed(EGameTickMode::ApplyDamage, 0.f);
}

void AZOLGamePlayerCharacter::SetRiding(EItem Vehicle)
{
    RidingVehicle = Vehicle;
    Feed(EGameTickMode::Riding, 0.f);
}

void AZOLGamePlayerCharacter::SetHitReturn(const FHitReturn& InHitReturn)
{
    HitReturn = InHitReturn;
    // Raised whatever the current state is, and ahead of that state's own event; both find the new
    // HitReturn already stored.
    EvHitReturn(this, HitReturn);
    Feed(EGameTickMode::HitReturn, 0.f);
}

void AZOLGamePlayerCharacter::SetArmLength(float AxisValue)
{
    USpringArmComponent* Arm = SpringArm.Get();
    if (ViewMode != EPlayerView::EThirdPersion || !Arm) return;
    const float Length = Arm->TargetArmLength + AxisValue * WheelScale;
    // A non-number would stick in the arm for good: such a step is dropped. An infinite one
    // clamps like any other.
    if (std::isnan(Length)) return;
    // With an arm of 300 and a WheelScale of 10, an axis value of -1 asks for 290; limits of 295
    // and 400 would make that 295.
    Arm->TargetArmLength =
        Length < TargetArmLengthMinMax.X ? TargetArmLengthMinMax.X : FMath::Min(Length, TargetArmLengthMinMax.Y);
}

void AZOLGamePlayerCharacter::SetViewMode(EPlayerView Mode)
{
    ViewMode = Mode;
    USpringArmComponent* Arm = SpringArm.Get();
    if (Mode == EPlayerView::EThirdPersion)
    {
        if (Arm) Arm->TargetArmLength = ThirdPersonArmLength;
        SetActorHiddenInGame(false);
    }
    else if (Mode == EPlayerView::EFirstPerson)
    {
        if (Arm) Arm->TargetArmLength = 0.f;
        SetActorHiddenInGame(true);
    }
    // Comes after the arm and visibility are set, so a handler sees the finished view. It is
    // raised even when the mode did not change or there is no arm.
    EvUpdateViewMode(this, ViewMode);
}

// The first arm carrying the tag wins; without a tagged one the last arm found is used. The
// pointer is cleared first, so finding no arm leaves none.
void AZOLGamePlayerCharacter::PostInitializeComponents()
{
    Super::PostInitializeComponents();
    TArray<USpringArmComponent*> Arms;
    GetComponents(Arms);
    SpringArm.Reset();
    for (USpringArmComponent* Arm : Arms)
        if (Arm->ComponentHasTag(SpringArmTag))
        {
            SpringArm = Arm;
            return;
        }
    if (Arms.Num() > 0) SpringArm = Arms.Last();
}

void AZOLGamePlayerCharacter::BeginPlay()
{
    Super::BeginPlay();
    if (Type != EPlayerType::Me) return;
    UWorld* World = GetWorld();
    if (APlayerController* PC = World ? World->GetFirstPlayerController() : nullptr) PC->Possess(this);
}

void AZOLGamePlayerCharacter::Tick(float DeltaTime)
{
    Super::Tick(DeltaTime);
    // A virtual call: the remote avatar overrides it to walk toward its received goal. Changes
    // made by the machine's step below reach the next offer at the earliest.
    ReplicateMovementTick(DeltaTime);
    Machine.Step(DeltaTime);
}

// Returns a reference into the singleton's session, so a caller's edits change the session itself.
FPlayerDocument& AZOLGamePlayerCharacter::GetDocument()
{
    if (USingleton* S = USingleton::GetSingleton(this)) return S->UserSession.Player;
    return Super::GetDocument();
}

void AZOLGamePlayerCharacter::ReplicateMovementTick(float DeltaTime)
{
    if (Type != EPlayerType::Me) return;
    const float Speed = GetSpeed();
    const USceneComponent* Root = GetRootComponent();
    // One unit ahead of the avatar, so the goal carries facing as well as place: at (100, 50, 0)
    // facing +X it is (101, 50, 0). Set before the event below, whose handler can then read the
    // current goal.
    Goal = Root ? Root->GetComponentLocation() + Root->GetForwardVector() : FVector(1.f, 0.f, 0.f);
    // Written so that a non-number ratio fails the first test and counts as 0.
    float Ratio = Speed / FullRateSpeed;
    Ratio = Ratio > 0.f ? FMath::Min(Ratio, 1.f) : 0.f;
    // Standing still gives 1 offer a second, speed 300 gives 3, and 600 or more gives 5, one every
    // 0.2 seconds.
    NetworkHZ = 1.f + 4.f * Ratio;
    // A non-number added here would stay in the sum and fail every later comparison, ending the
    // offers for good.
    if (std::isfinite(DeltaTime) && DeltaTime > 0.f) ReplicateTime += DeltaTime;
    if (ReplicateTime + OfferTimeTolerance >= 1.f / NetworkHZ)
    {
        EvReplicateMovement(this);
        // The overshoot is dropped, not carried over, so a one-second frame at full speed raises
        // one offer and not a burst of five.
        ReplicateTime = 0.f;
    }
}
