// The project's input settings: named actions and axes and the keys mapped to them. Bindings
// refer to the names; the keys are read from here every frame, so mappings may change in play.
#pragma once

#include "InputCoreTypes.h"

struct FInputActionKeyMapping
{
    FName ActionName;
    FKey Key;
    bool bShift = false;
    bool bCtrl = false;
    bool bAlt = false;
    bool bCmd = false;
};

struct FInputAxisKeyMapping
{
    FName AxisName;
    FKey Key;
    float Scale = 1.f;
};

class FInputSettings
{
public:
    static FInputSettings& Get();

    // False, and nothing is added, for a none name, an unknown key or a non-finite scale.
    // Adding a mapping that is already there changes nothing.
    bool AddActionMapping(const FInputActionKeyMapping& Mapping);
    bool AddAxisMapping(const FInputAxisKeyMapping& Mapping);
    void ClearMappings();

    const TArray<FInputActionKeyMapping>& GetActionMappings() const { return ActionMappings; }
    const TArray<FInputAxisKeyMapping>& GetAxisMappings() const { return AxisMappings; }

private:
    TArray<FInputActionKeyMapping> ActionMappings;
    TArray<FInputAxisKeyMapping> AxisMappings;
};
