// Shared between the listener and the operations of the PhotonApi layer; not for the game.
#pragma once

#include "PhotonApiTypes.h"

namespace PhotonApi::Internal
{
// Filled by each exchange, never emptied.
FPhotonApiCallbackTable& Callbacks();
} // namespace PhotonApi::Internal
