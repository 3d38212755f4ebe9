/*
 * Moves a pawn over a flat floor at height FloorZ, switching between walking and falling.
 * BeginPlay picks the first mode from the starting height. Each tick then takes the pawn's
 * accumulated input and jump flag, derives Velocity from them or from gravity, moves the root
 * component and may turn it toward the direction of travel. MovementMode and Velocity carry over
 * between ticks, so a fall continues from the speed of the tick before.
 */
#include "GameFramework/CharacterMovementComponent.h"

#include "Engine/World.h"
#include "EnginePackages.h"
#include "GameFramework/Character.h"

IMPLEMENT_CLASS(UPawnMovementComponent, EnginePackage)
void UPawnMovementComponent::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&UPawnMovementComponent::Velocity>("Velocity", CPF_BPReadWrite);
}
IMPLEMENT_CLASS(UCharacterMovementComponent, EnginePackage)
void UCharacterMovementComponent::StaticRegisterNatives(FClassBuilder& B)
{
    constexpr uint64 Setting = CPF_BPReadWrite | CPF_EdEditable;
    B.Property<&UCharacterMovementComponent::MaxWalkSpeed>("MaxWalkSpeed", Setting)
        .Property<&UCharacterMovementComponent::JumpZVelocity>("JumpZVelocity", Setting)
        .Property<&UCharacterMovementComponent::GravityScale>("GravityScale", Setting)
        .Property<&UCharacterMovementComponent::bOrientRotationToMovement>("bOrientRotationToMovement", Setting)
        .Function<&UCharacterMovementComponent::IsFalling>("IsFalling", FUNC_BlueprintCallable | FUNC_BlueprintPure);
}

APawn* UPawnMovementComponent::GetPawnOwner() const { return Cast<APawn>(GetOwner()); }

USceneComponent* UPawnMovementComponent::GetUpdatedComponent() const
{
    const AActor* Owner = GetOwner();
    return Owner ? Owner->GetRootComponent() : nullptr;
}

UCharacterMovementComponent::UCharacterMovementComponent() { PrimaryComponentTick.bCanEverTick = true; }

float UCharacterMovementComponent::GetGravityZ() const
{
    const UWorld* World = GetWorld();
    // Without a world the base is -980; a GravityScale of 0.5 then gives -490.
    return (World ? World->GetGravityZ() : -980.f) * GravityScale;
}

// Height of the root when it rests on the floor. A capsule's location is its centre, so FloorZ 0
// and a scaled half height of 88 give 88; any other root rests with its origin at FloorZ.
float UCharacterMovementComponent::GetStandingZ() const
{
    const auto* Capsule = Cast<UCapsuleComponent>(GetUpdatedComponent());
    return FloorZ + (Capsule ? Capsule->GetScaledCapsuleHalfHeight() : 0.f);
}

void UCharacterMovementComponent::BeginPlay()
{
    USceneComponent* Root = GetUpdatedComponent();
    if (!Root || MovementMode == EMovementMode::MOVE_None) return;
    FVector Location = Root->GetComponentLocation();
    const float StandingZ = GetStandingZ();
    // A start below the floor is lifted onto it and so begins as walking; a start above it begins
    // as falling.
    if (Location.Z < StandingZ)
    {
        Location.Z = StandingZ;
        Root->SetWorldLocation(Location);
    }
    MovementMode = Location.Z > StandingZ ? EMovementMode::MOVE_Falling : EMovementMode::MOVE_Walking;
}

namespace
{
// Turns Current toward Target by at most MaxStep degrees along the shorter way.
float StepYawToward(float Current, float Target, float MaxStep)
{
    // Normalizing picks the short way across the wrap: from 170 to -170 the raw difference is
    // -340, which becomes 20, so a MaxStep of 5 gives 175.
    const float Delta = FRotator::NormalizeAxis(Target - Current);
    if (std::fabs(Delta) <= MaxStep) return Target;
    return Current + (Delta > 0.f ? MaxStep : -MaxStep);
}
} // namespace

void UCharacterMovementComponent::TickComponent(float DeltaTime)
{
    APawn* Pawn = GetPawnOwner();
    USceneComponent* Root = GetUpdatedComponent();
    if (!Pawn || !Root) return;
    // Input is for this frame only, whether or not it moves anything.
    FVector Input = Pawn->ConsumeMovementInputVector();
    auto* Character = Cast<ACharacter>(Pawn);
    const bool bWantsJump = Character && Character->bPressedJump;
    // Cleared ahead of the early return below, so a press made while movement is off does not fire
    // once it is on again.
    if (Character) Character->bPressedJump = false;
    if (!std::isfinite(DeltaTime) || DeltaTime <= 0.f || MovementMode == EMovementMode::MOVE_None) return;

    Input.Z = 0.f;
    // Short input is kept for slow walking, but (1, 1), with a length of about 1.41, must not beat
    // MaxWalkSpeed.
    if (Input.SizeSquared() > 1.f) Input = Input.GetSafeNormal();
    FVector Location = Root->GetComponentLocation();
    const float StandingZ = GetStandingZ();
    if (Location.Z < StandingZ) Location.Z = StandingZ;
    // Moved up (a teleport, say): there is nothing to stand on there.
    if (MovementMode == EMovementMode::MOVE_Walking && Location.Z > StandingZ)
        MovementMode = EMovementMode::MOVE_Falling;

    if (MovementMode == EMovementMode::MOVE_Walking)
    {
        Velocity = Input * MaxWalkSpeed;
        if (bWantsJump)
        {
            // Gravity is not applied in the launch tick; it starts to act in the next one.
            Velocity.Z = JumpZVelocity;
            MovementMode = EMovementMode::MOVE_Falling;
        }
    }
    else
    {
        // No air control: the pawn keeps the horizontal speed it left the floor with.
        Velocity.Z += GetGravityZ() * DeltaTime;
    }

    Location += Velocity * DeltaTime;
    // The launch tick passes through here too, so a JumpZVelocity of 0 lands again at once.
    if (MovementMode == EMovementMode::MOVE_Falling && Location.Z <= StandingZ)
    {
        Location.Z = StandingZ;
        Velocity.Z = 0.f;
        MovementMode = EMovementMode::MOVE_Walking;
    }
    // The move is dropped before it reaches the root. Velocity has to be cleared as well, because
    // falling adds to it and would carry the NaN into later ticks.
    if (Location.ContainsNaN() || Velocity.ContainsNaN())
    {
        Velocity = FVector();
        return;
    }
    Root->SetWorldLocation(Location);
    Root->ComponentVelocity = Velocity;

    const float Horizontal = Velocity.Size2D();
    // Near standstill there is no direction to face, and atan2(0, 0) would turn the pawn toward
    // yaw 0.
    if (bOrientRotationToMovement && Horizontal > 1e-3f)
    {
        FRotator R = Root->GetComponentRotation();
        const float TargetYaw = std::atan2(Velocity.Y, Velocity.X) * (180.f / PI);
        R.Yaw = StepYawToward(R.Yaw, TargetYaw, FMath::Abs(RotationRate.Yaw) * DeltaTime);
        Root->SetWorldRotation(R);
    }
}
