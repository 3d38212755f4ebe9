// The arm that holds a camera behind a character: the camera sits TargetArmLength back from
// the arm's end along the arm's direction. Nothing collides, so the arm never shortens.
#pragma once

#include "Components/SceneComponent.h"

class USpringArmComponent : public USceneComponent
{
    DECLARE_CLASS(USpringArmComponent, USceneComponent)
public:
    float TargetArmLength = 300.f;
    // The arm follows the owning pawn's control rotation instead of its own rotation.
    bool bUsePawnControlRotation = false;

    // Where a camera on the arm would be.
    FVector GetCameraLocation() const;
};
