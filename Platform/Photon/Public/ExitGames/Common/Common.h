#pragma once

#include "ExitGames/Common/BaseListener.h"
#include "ExitGames/Common/JString.h"
#include "ExitGames/Common/JVector.h"
#include "ExitGames/Common/Object.h"
#include "ExitGames/Common/Types.h"
