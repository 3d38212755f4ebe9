// The playable avatar: a character state machine whose states the content implements, fed
// with everything that happens to the avatar; the camera arm and view mode; possession of the
// local avatar at start; and the movement offer (ReplicateMovementTick).
#pragma once

#include "GameFramework/SpringArmComponent.h"
#include "ZOLPlayerCharacter.h"
#include "ZOLStateMachine.h"

class AZOLGamePlayerCharacter : public AZOLPlayerCharacter
{
    DECLARE_CLASS(AZOLGamePlayerCharacter, AZOLPlayerCharacter)
public:
    AZOLGamePlayerCharacter();

    static constexpr TBlueprintEvent<void(const FHitReturn&)> EvHitReturn{"BP_HitReturn", FUNC_Public, "InHitReturn"};
    static constexpr TBlueprintEvent<void(EPlayerView)> EvUpdateViewMode{"BP_UpdateViewMode", FUNC_Public, "Mode"};
    static constexpr TBlueprintEvent<void()> EvReplicateMovement{"BP_ReplicateMovement", FUNC_Public};

    TArray<EPlayerState> NextStates;
    int32 UserMoveCount = 0;
    int32 PhotonPlayerNr = 0;

    // A queued value outside the twelve states is refused.
    void ChangeFSMState(EPlayerState InNextState) { Machine.Request(InNextState); }
    EPlayerState GetCurrentState() const { return CurrentState; }

    // Feeds: each stores what it says, then raises the current state's event at once.
    void InputMoveForward(float Value) { Feed(EGameTickMode::MoveForward, Value); }
    void InputMoveRight(float Value) { Feed(EGameTickMode::MoveRight, Value); }
    void InputTurn(float Value) { Feed(EGameTickMode::Turn, Value); }
    void InputTurnRate(float Value) { Feed(EGameTickMode::TurnRate, Value); }
    void InputLookUp(float Value) { Feed(EGameTickMode::LookUp, Value); }
    void InputWheel(float Value) { Feed(EGameTickMode::Wheel, Value); }
    void SetEmote(int32 Emote);
    void InputJump(bool Pressed) { Feed(EGameTickMode::Jump, Pressed ? 1.f : 0.f); }
    void InputAttack(bool Pressed) { Feed(EGameTickMode::Attack, Pressed ? 1.f : 0.f); }
    void SetAttack(int32 SectionIndex);
    void InputGuard(bool Pressed) { Feed(EGameTickMode::Guard, Pressed ? 1.f : 0.f); }
    void SetGuard() { Feed(EGameTickMode::Guard, 0.f); }
    void SwitchView() { Feed(EGameTickMode::SwitchView, 0.f); }
    void SetApplyDamage(const FHit& InHit);
    void SetUnderAttack() { Feed(EGameTickMode::UnderAttack, 0.f); }
    void SetDeath() { Feed(EGameTickMode::Death, 0.f); }
    void SetIdle() { Feed(EGameTickMode::Idle, 0.f); }
    void SetRiding(EItem Vehicle);
    void SetHitReturn(const FHitReturn& InHitReturn);

    void SetArmLength(float AxisValue);
    void SetViewMode(EPlayerView Mode);
    USpringArmComponent* GetSpringArm() const { return SpringArm.Get(); }
    // Native reads of the protected state.
    const FVector& GetGoal() const { return Goal; }
    EPlayerView GetViewMode() const { return ViewMode; }
    EItem GetRidingVehicle() const { return RidingVehicle; }

    void BeginPlay() override;
    void Tick(float DeltaTime) override;
    void PostInitializeComponents() override;
    // The player's own document from the game singleton; without a singleton, the shared
    // default document.
    FPlayerDocument& GetDocument() override;
    // The movement offer: a local avatar keeps its goal and rate current and raises
    // BP_ReplicateMovement when a sample is due.
    virtual void ReplicateMovementTick(float DeltaTime);

protected:
    int32 DamagePoint = 0;
    bool bJump = false;
    int32 MontageSection = 0;
    bool bRiding = false;
    EItem RidingVehicle = EItem::ENone;
    FVector Goal;
    float WheelScale = 10.f;
    FVector2D TargetArmLengthMinMax;
    EPlayerView ViewMode = EPlayerView::EThirdPersion;

    // Seconds since the last movement offer.
    float ReplicateTime = 0.f;

private:
    void Feed(EGameTickMode Mode, float Value) { Machine.Feed(Mode, Value); }

    EPlayerState CurrentState = EPlayerState::ENull;
    TWeakObjectPtr<USpringArmComponent> SpringArm;
    TZOLStateMachine<EPlayerState> Machine;
};
