// What the game includes to use the realtime layer.
#pragma once

#include "PhotonApiBridge.h"
#include "PhotonApiCallbacks.h"
#include "PhotonApiTypes.h"
