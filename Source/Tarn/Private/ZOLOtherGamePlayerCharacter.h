// A remote participant's avatar: its document comes with the spawn; it places itself on the
// first received movement sample, keeps the newest one and walks toward the received goal.
#pragma once

#include "ZOLGamePlayerCharacter.h"

class AZOLOtherGamePlayerCharacter : public AZOLGamePlayerCharacter
{
    DECLARE_CLASS(AZOLOtherGamePlayerCharacter, AZOLGamePlayerCharacter)
public:
    FPlayerDocument& GetDocument() override { return PlayerDocument; }
    void BeginPlay() override;
    // The follow step: far goals are jumped to, near ones walked to, and at the goal the
    // avatar turns to the sender's direction.
    void ReplicateMovementTick(float DeltaTime) override;

    // Applies one received sample; older or repeated samples, and samples carrying a
    // non-finite number or an unknown item, are dropped.
    void SetUserMovement(const FUserMovement& InUserMovement);
    int32 GetLastCount() const { return LastCount; }
    const FUserMovement& GetLastMovement() const { return LastMovement; }

    FPlayerDocument PlayerDocument;

private:
    int32 LastCount = 0;
    FUserMovement LastMovement;
};
