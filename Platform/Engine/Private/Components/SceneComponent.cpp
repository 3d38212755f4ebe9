/*
 * Derives a component's world location and rotation from its relative values and its chain of
 * parents, and converts world values back. Rotators are expanded into axis vectors for the
 * arithmetic and turned back into angles by RotatorOf(). The recursive getters end only because
 * SetupAttachment() refuses cycles. Scale is stored but plays no part in placing children.
 */
#include "Components/SceneComponent.h"

#include "EnginePackages.h"
#include "GameFramework/Actor.h"

IMPLEMENT_CLASS(USceneComponent, EnginePackage)
void USceneComponent::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&USceneComponent::bHiddenInGame>("bHiddenInGame", CPF_BPReadOnly | CPF_EdEditable)
        .Function<&USceneComponent::SetHiddenInGame>("SetHiddenInGame", FUNC_BlueprintCallable, {"NewHidden"})
        .Function<&USceneComponent::GetComponentLocation>("K2_GetComponentLocation",
                                                          FUNC_BlueprintCallable | FUNC_BlueprintPure);
}
IMPLEMENT_CLASS(UCapsuleComponent, EnginePackage)
void UCapsuleComponent::StaticRegisterNatives(FClassBuilder&) {}

// ---------------------------------------------------------------------------------------------
// Rotations as the engine's rotation matrices: rows are the rotated X, Y and Z axes.

namespace
{
struct FAxes
{
    FVector X, Y, Z;
};

// Yaw 90 alone gives, up to rounding, X = (0,1,0), Y = (-1,0,0), Z = (0,0,1).
FAxes AxesOf(const FRotator& R)
{
    const float P = FMath::DegreesToRadians(R.Pitch), Yw = FMath::DegreesToRadians(R.Yaw),
                Rl = FMath::DegreesToRadians(R.Roll);
    const float SP = std::sin(P), CP = std::cos(P), SY = std::sin(Yw), CY = std::cos(Yw), SR = std::sin(Rl),
                CR = std::cos(Rl);
    return {FVector(CP * CY, CP * SY, SP), FVector(SR * SP * CY - CR * SY, SR * SP * SY + CR * CY, -SR * CP),
            FVector(-(CR * SP * CY + SR * SY), CY * SR - CR * SP * SY, CR * CP)};
}

FVector Apply(const FAxes& M, const FVector& V) { return M.X * V.X + M.Y * V.Y + M.Z * V.Z; }

FRotator RotatorOf(const FAxes& M)
{
    constexpr float ToDegrees = 180.f / PI;
    FRotator R;
    // Measured against the horizontal length, which is not negative, so pitch stays within -90 to
    // 90.
    R.Pitch = std::atan2(M.X.Z, std::sqrt(M.X.X * M.X.X + M.X.Y * M.X.Y)) * ToDegrees;
    R.Yaw = std::atan2(M.X.Y, M.X.X) * ToDegrees;
    // Roll is the angle between the actual Y axis and the one that the same pitch and yaw give
    // without roll. For roll 30 the two products are 0.5 and 0.866, and atan2 returns 30.
    const FVector SY = AxesOf(FRotator(R.Pitch, R.Yaw, 0.f)).Y;
    R.Roll = std::atan2(FVector::DotProduct(M.Z, SY), FVector::DotProduct(M.Y, SY)) * ToDegrees;
    return R;
}

bool IsFiniteTransform(const FTransform& T)
{
    return !T.Translation.ContainsNaN() && !T.Rotation.ContainsNaN() && !T.Scale3D.ContainsNaN();
}
} // namespace

FVector USceneComponent::RotateVector(const FRotator& Rotation, const FVector& V)
{
    if (Rotation == FRotator::ZeroRotator) return V;
    return Apply(AxesOf(Rotation), V);
}

FVector USceneComponent::UnrotateVector(const FRotator& Rotation, const FVector& V)
{
    if (Rotation == FRotator::ZeroRotator) return V;
    const FAxes M = AxesOf(Rotation);
    // The axes are perpendicular unit vectors, so dot products undo Apply(): under yaw 90, (0,1,0)
    // becomes (1,0,0).
    return FVector(FVector::DotProduct(V, M.X), FVector::DotProduct(V, M.Y), FVector::DotProduct(V, M.Z));
}

FRotator USceneComponent::ComposeRotators(const FRotator& A, const FRotator& B)
{
    // Exact shortcuts keep the common cases free of rounding.
    if (B == FRotator::ZeroRotator) return A;
    if (A == FRotator::ZeroRotator) return B;
    // B is applied first and A second; swapping them generally gives another rotation.
    const FAxes Outer = AxesOf(A), Inner = AxesOf(B);
    return RotatorOf({Apply(Outer, Inner.X), Apply(Outer, Inner.Y), Apply(Outer, Inner.Z)});
}

// ---------------------------------------------------------------------------------------------

bool USceneComponent::SetupAttachment(USceneComponent* Parent)
{
    if (!Parent)
    {
        // The relative values are kept, so they count as world values from now on.
        AttachParent.Reset();
        return true;
    }
    if (Parent->GetOwner() != GetOwner()) return false;
    // Starts at Parent itself, so attaching a component to itself is refused too. A refusal leaves
    // the old parent in place.
    for (const USceneComponent* P = Parent; P; P = P->GetAttachParent())
        if (P == this) return false;
    AttachParent = Parent;
    return true;
}

FVector USceneComponent::GetComponentLocation() const
{
    const USceneComponent* Parent = GetAttachParent();
    if (!Parent) return RelativeLocation;
    // With the parent at (100,0,0) and yaw 90, a relative (10,0,0) ends up at (100,10,0).
    return Parent->GetComponentLocation() + RotateVector(Parent->GetComponentRotation(), RelativeLocation);
}

FRotator USceneComponent::GetComponentRotation() const
{
    const USceneComponent* Parent = GetAttachParent();
    return Parent ? ComposeRotators(Parent->GetComponentRotation(), RelativeRotation) : RelativeRotation;
}

FTransform USceneComponent::GetComponentTransform() const
{
    return FTransform(GetComponentRotation(), GetComponentLocation(), RelativeScale3D);
}

bool USceneComponent::SetWorldLocation(const FVector& NewLocation)
{
    if (NewLocation.ContainsNaN()) return false;
    const USceneComponent* Parent = GetAttachParent();
    // The inverse of GetComponentLocation(): the offset from the parent is turned back into the
    // parent's axes.
    RelativeLocation =
        Parent ? UnrotateVector(Parent->GetComponentRotation(), NewLocation - Parent->GetComponentLocation())
               : NewLocation;
    return true;
}

bool USceneComponent::SetWorldRotation(const FRotator& NewRotation)
{
    if (NewRotation.ContainsNaN()) return false;
    const USceneComponent* Parent = GetAttachParent();
    if (!Parent)
    {
        RelativeRotation = NewRotation;
        return true;
    }
    // The relative rotation is the world one seen from the parent's axes.
    const FRotator ParentRotation = Parent->GetComponentRotation();
    const FAxes World = AxesOf(NewRotation);
    // Yaw is rebuilt within -180 to 180, so a world yaw of 270 under an unrotated parent is stored
    // as -90.
    RelativeRotation = RotatorOf({UnrotateVector(ParentRotation, World.X), UnrotateVector(ParentRotation, World.Y),
                                  UnrotateVector(ParentRotation, World.Z)});
    return true;
}

bool USceneComponent::SetRelativeLocation(const FVector& NewLocation)
{
    if (NewLocation.ContainsNaN()) return false;
    RelativeLocation = NewLocation;
    return true;
}

bool USceneComponent::SetRelativeRotation(const FRotator& NewRotation)
{
    if (NewRotation.ContainsNaN()) return false;
    RelativeRotation = NewRotation;
    return true;
}

bool USceneComponent::SetWorldTransform(const FTransform& NewTransform)
{
    // Everything is checked first, so a bad rotation or scale cannot leave the location already
    // moved.
    if (!IsFiniteTransform(NewTransform)) return false;
    SetWorldLocation(NewTransform.Translation);
    SetWorldRotation(NewTransform.Rotation);
    RelativeScale3D = NewTransform.Scale3D;
    return true;
}

void UCapsuleComponent::InitCapsuleSize(float Radius, float HalfHeight)
{
    if (!std::isfinite(Radius) || !std::isfinite(HalfHeight)) return;
    CapsuleRadius = FMath::Max(0.f, Radius);
    // The half height is never below the radius: radius 40 with half height 20 gives 40 for both.
    // A negative radius becomes 0, and non-finite input keeps the old size.
    CapsuleHalfHeight = FMath::Max(CapsuleRadius, HalfHeight);
}
