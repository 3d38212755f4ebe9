/*
 * Holds the process-wide tables that map action and axis names to keys, which the input code
 * searches when it resolves bindings.
 */
#include "GameFramework/InputSettings.h"

#include <cmath>

FInputSettings& FInputSettings::Get()
{
    static FInputSettings Settings;
    return Settings;
}

bool FInputSettings::AddActionMapping(const FInputActionKeyMapping& Mapping)
{
    if (Mapping.ActionName.IsNone() || !Mapping.Key.IsValid()) return false;
    // An exact duplicate counts as success but is not stored twice.
    for (const FInputActionKeyMapping& M : ActionMappings)
        if (M.ActionName == Mapping.ActionName && M.Key == Mapping.Key && M.bShift == Mapping.bShift &&
            M.bCtrl == Mapping.bCtrl && M.bAlt == Mapping.bAlt && M.bCmd == Mapping.bCmd)
            return true;
    ActionMappings.Add(Mapping);
    return true;
}

bool FInputSettings::AddAxisMapping(const FInputAxisKeyMapping& Mapping)
{
    if (Mapping.AxisName.IsNone() || !Mapping.Key.IsValid() || !std::isfinite(Mapping.Scale)) return false;
    // A duplicate must not be stored, since axis evaluation sums the mappings and would count the
    // key twice. The same key with another scale is a separate entry, and both add up.
    for (const FInputAxisKeyMapping& M : AxisMappings)
        if (M.AxisName == Mapping.AxisName && M.Key == Mapping.Key && M.Scale == Mapping.Scale) return true;
    AxisMappings.Add(Mapping);
    return true;
}

void FInputSettings::ClearMappings()
{
    ActionMappings.Empty();
    AxisMappings.Empty();
}
