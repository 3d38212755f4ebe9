#pragma once

#include "Core/CoreTypes.h"

// The reflected package of the game module.
#define TARN_PACKAGE "/Script/Tarn"
