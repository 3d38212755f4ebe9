/*
 * Places a camera behind its component, at the arm length along the reverse of the arm's forward
 * direction.
 */
#include "GameFramework/SpringArmComponent.h"

#include "EnginePackages.h"
#include "GameFramework/Pawn.h"

IMPLEMENT_CLASS(USpringArmComponent, EnginePackage)
void USpringArmComponent::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&USpringArmComponent::TargetArmLength>("TargetArmLength", CPF_BPReadWrite | CPF_EdEditable)
        .Property<&USpringArmComponent::bUsePawnControlRotation>("bUsePawnControlRotation",
                                                                 CPF_BPReadWrite | CPF_EdEditable);
}

FVector USpringArmComponent::GetCameraLocation() const
{
    FRotator ArmRotation = GetComponentRotation();
    // An owner that is not a pawn leaves the component's own rotation in use.
    if (bUsePawnControlRotation)
        if (const auto* Pawn = Cast<APawn>(GetOwner())) ArmRotation = Pawn->GetControlRotation();
    // With a length of 300 the camera sits 300 units back, whatever lies between.
    return GetComponentLocation() - RotateVector(ArmRotation, FVector::ForwardVector) * TargetArmLength;
}
