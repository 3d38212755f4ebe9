#pragma once

#include "Engine/Engine.h"

// The project's configuration: which classes fill the engine's roles, as the engine's project
// settings would say. SingletonClass lets a content subclass stand in for the configured
// singleton; maps and their game modes are the content's to add. Making it also applies the
// project's input settings.
FProjectConfig MakeTarnProjectConfig(const FString& SingletonClass = "Singleton");

// The project's input settings: the axis and action mappings the controllers bind by name.
void ApplyTarnInputSettings();
