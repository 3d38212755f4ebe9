// Engine-internal entry of the save loader, for feeding it bytes without a file (fuzzing).
#pragma once

#include <string>

#include "GameFramework/SaveGame.h"

namespace SaveGameInternal
{
// What LoadGameFromSlot makes of a slot file's bytes.
USaveGame* LoadFromBytes(std::string Bytes);
} // namespace SaveGameInternal
