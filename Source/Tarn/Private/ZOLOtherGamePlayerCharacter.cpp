#include "ZOLOtherGamePlayerCharacter.h"

#include <cmath>

#include "Components/SceneComponent.h"
#include "Tarn.h"

namespace
{
// Squared horizontal distances: beyond 300 units the avatar jumps to the goal; within 16 it
// has arrived.
constexpr float TeleportDistanceSquared = 300.f * 300.f;
constexpr float ArrivedDistanceSquared = 16.f * 16.f;

bool IsFinite(const FVector& V) { return !V.ContainsNaN(); }

// What a sample must hold before anything of it is applied: numbers, and, when it rides, an
// item the game has (the item is read only for riding).
bool IsUsableSample(const FUserMovement& M)
{
    return IsFinite(M.Goal) && IsFinite(M.Location) && !M.Direction.ContainsNaN() &&
           (!M.Riding || StaticEnum<EItem>()->IsValidEnumValue(static_cast<int64>(M.Item)));
}
} // namespace

IMPLEMENT_CLASS(AZOLOtherGamePlayerCharacter, TARN_PACKAGE)
void AZOLOtherGamePlayerCharacter::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&AZOLOtherGamePlayerCharacter::PlayerDocument>("PlayerDocument", CPF_BPReadOnly | CPF_ExposeOnSpawn);
    // For the avatar's own Blueprint.
    B.Function<&AZOLOtherGamePlayerCharacter::SetUserMovement>("SetUserMovement", FUNC_BlueprintCallable,
                                                               {"InUserMovement"});
}

void AZOLOtherGamePlayerCharacter::BeginPlay()
{
    Super::BeginPlay();
    // Until a sample arrives the avatar has no goal but to stay where it was put.
    if (LastCount == 0) Goal = GetActorLocation();
}

void AZOLOtherGamePlayerCharacter::SetUserMovement(const FUserMovement& InUserMovement)
{
    if (!IsUsableSample(InUserMovement)) return;
    if (LastCount == 0)
    {
        LastCount = InUserMovement.Count;
        TeleportTo(InUserMovement.Location, FRotator::ZeroRotator, false, true);
        SetActorHiddenInGame(false);
        // The placed avatar stays where it was placed until a goal arrives, instead of
        // heading for the goal it had before (the origin for a new avatar).
        Goal = InUserMovement.Location;
        return;
    }
    if (InUserMovement.Count <= LastCount) return;

    LastCount = InUserMovement.Count;
    LastMovement = InUserMovement;
    Goal = InUserMovement.Goal;
    if (InUserMovement.Riding)
    {
        if (RidingVehicle != InUserMovement.Item) SetRiding(InUserMovement.Item);
    }
    else
    {
        SetIdle();
    }
    if (InUserMovement.Jump) Jump();
}

void AZOLOtherGamePlayerCharacter::ReplicateMovementTick(float)
{
    if (Type != EPlayerType::Other) return;
    const USceneComponent* Root = GetRootComponent();
    const FVector Location = Root ? Root->GetComponentLocation() : FVector();
    const float DX = Goal.X - Location.X, DY = Goal.Y - Location.Y;
    const float DistanceSquared = DX * DX + DY * DY;
    if (DistanceSquared > TeleportDistanceSquared) TeleportTo(Goal, FRotator::ZeroRotator, false, true);
    // Still the direction from before any jump: the avatar keeps walking the way it went.
    if (DistanceSquared >= ArrivedDistanceSquared)
    {
        const float Distance = std::sqrt(DistanceSquared);
        AddMovementInput(FVector(DX / Distance, DY / Distance, 0.f), 1.f, false);
    }
    else
    {
        SetActorRotation(LastMovement.Direction);
    }
}
