#include "GameFramework/Pawn.h"

#include "Components/SkeletalMeshComponent.h"
#include "Engine/World.h"
#include "EnginePackages.h"
#include "GameFramework/Character.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/Controller.h"

IMPLEMENT_CLASS(APawn, EnginePackage)
void APawn::StaticRegisterNatives(FClassBuilder& B)
{
    B.Function<&APawn::GetControlRotation>("GetControlRotation", FUNC_BlueprintCallable | FUNC_BlueprintPure)
        .Function<&APawn::AddMovementInput>("AddMovementInput", FUNC_BlueprintCallable,
                                            {"WorldDirection", "ScaleValue", "bForce"})
        .Function<&APawn::AddControllerYawInput>("AddControllerYawInput", FUNC_BlueprintCallable, {"Val"})
        .Function<&APawn::AddControllerPitchInput>("AddControllerPitchInput", FUNC_BlueprintCallable, {"Val"});
}
IMPLEMENT_CLASS(ACharacter, EnginePackage)
void ACharacter::StaticRegisterNatives(FClassBuilder& B)
{
    B.Function<&ACharacter::Jump>("Jump", FUNC_BlueprintCallable)
        .Function<&ACharacter::StopJumping>("StopJumping", FUNC_BlueprintCallable)
        .Function<&ACharacter::CanJump>("CanJump", FUNC_BlueprintCallable | FUNC_BlueprintPure);
}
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

// ---------------------------------------------------------------------------------------------
// Pawns

AController* APawn::GetController() const { return Controller.Get(); }

FRotator APawn::GetControlRotation() const
{
    const AController* C = GetController();
    return C ? C->GetControlRotation() : FRotator::ZeroRotator;
}

void APawn::PossessedBy(AController* NewController) { Controller = NewController; }

void APawn::UnPossessed() { Controller.Reset(); }

void APawn::AddMovementInput(const FVector& WorldDirection, float ScaleValue, bool bForce)
{
    if (WorldDirection.ContainsNaN() || !std::isfinite(ScaleValue)) return;
    const AController* C = GetController();
    if (!bForce && C && C->IsMoveInputIgnored()) return;
    ControlInputVector += WorldDirection * ScaleValue;
}

FVector APawn::ConsumeMovementInputVector()
{
    const FVector Input = ControlInputVector;
    ControlInputVector = FVector();
    return Input;
}

void APawn::AddControllerYawInput(float Value)
{
    if (auto* PC = Cast<APlayerController>(GetController()); PC && Value != 0.f) PC->AddYawInput(Value);
}

void APawn::AddControllerPitchInput(float Value)
{
    if (auto* PC = Cast<APlayerController>(GetController()); PC && Value != 0.f) PC->AddPitchInput(Value);
}

void APawn::AddControllerRollInput(float Value)
{
    if (auto* PC = Cast<APlayerController>(GetController()); PC && Value != 0.f) PC->AddRollInput(Value);
}

void APawn::FaceRotation(const FRotator& NewControlRotation, float)
{
    if (!bUseControllerRotationPitch && !bUseControllerRotationYaw && !bUseControllerRotationRoll) return;
    FRotator R = GetActorRotation();
    if (bUseControllerRotationPitch) R.Pitch = NewControlRotation.Pitch;
    if (bUseControllerRotationYaw) R.Yaw = NewControlRotation.Yaw;
    if (bUseControllerRotationRoll) R.Roll = NewControlRotation.Roll;
    SetActorRotation(R);
}

FVector APawn::GetVelocity() const
{
    const UPawnMovementComponent* Movement = GetMovementComponent();
    return Movement ? Movement->Velocity : FVector();
}

void APawn::EndPlay()
{
    if (AController* C = GetController(); C && C->GetPawn() == this) C->UnPossess();
    Super::EndPlay();
}

// ---------------------------------------------------------------------------------------------
// Controllers

APawn* AController::GetPawn() const { return Pawn.Get(); }

void AController::Possess(APawn* InPawn)
{
    if (!IsValid(InPawn) || InPawn == GetPawn()) return;
    if (AController* Previous = InPawn->GetController(); Previous && Previous != this) Previous->UnPossess();
    if (GetPawn()) UnPossess();
    Pawn = InPawn;
    InPawn->PossessedBy(this);
    SetControlRotation(InPawn->GetActorRotation());
}

void AController::UnPossess()
{
    APawn* Old = GetPawn();
    Pawn.Reset();
    if (Old && Old->GetController() == this) Old->UnPossessed();
}

void AController::SetControlRotation(const FRotator& NewRotation)
{
    if (!NewRotation.ContainsNaN()) ControlRotation = NewRotation;
}

void AController::EndPlay()
{
    UnPossess();
    Super::EndPlay();
}

// ---------------------------------------------------------------------------------------------
// Characters

ACharacter::ACharacter()
{
    PrimaryActorTick.bCanEverTick = true;
    CapsuleComponent = CreateComponent<UCapsuleComponent>("CollisionCylinder");
    CapsuleComponent->InitCapsuleSize(34.f, 88.f);
    SetRootComponent(CapsuleComponent);
    CharacterMovement = CreateComponent<UCharacterMovementComponent>("CharMoveComp");
    Mesh = CreateComponent<USkeletalMeshComponent>("CharacterMesh0");
    Mesh->SetupAttachment(CapsuleComponent);
}

UPawnMovementComponent* ACharacter::GetMovementComponent() const { return CharacterMovement; }

void ACharacter::Jump() { bPressedJump = true; }

void ACharacter::StopJumping() { bPressedJump = false; }

bool ACharacter::CanJump() const { return CharacterMovement && CharacterMovement->IsMovingOnGround(); }

// ---------------------------------------------------------------------------------------------
// Movement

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
    return (World ? World->GetGravityZ() : -980.f) * GravityScale;
}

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
    if (Character) Character->bPressedJump = false;
    if (!std::isfinite(DeltaTime) || DeltaTime <= 0.f || MovementMode == EMovementMode::MOVE_None) return;

    Input.Z = 0.f;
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
    if (MovementMode == EMovementMode::MOVE_Falling && Location.Z <= StandingZ)
    {
        Location.Z = StandingZ;
        Velocity.Z = 0.f;
        MovementMode = EMovementMode::MOVE_Walking;
    }
    if (Location.ContainsNaN() || Velocity.ContainsNaN())
    {
        Velocity = FVector();
        return;
    }
    Root->SetWorldLocation(Location);
    Root->ComponentVelocity = Velocity;

    const float Horizontal = Velocity.Size2D();
    if (bOrientRotationToMovement && Horizontal > 1e-3f)
    {
        FRotator R = Root->GetComponentRotation();
        const float TargetYaw = std::atan2(Velocity.Y, Velocity.X) * (180.f / PI);
        R.Yaw = StepYawToward(R.Yaw, TargetYaw, FMath::Abs(RotationRate.Yaw) * DeltaTime);
        Root->SetWorldRotation(R);
    }
}
