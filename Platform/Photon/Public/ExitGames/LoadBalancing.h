#pragma once

#include "ExitGames/Common/Common.h"
#include "ExitGames/LoadBalancing/Client.h"
#include "ExitGames/LoadBalancing/Codes.h"
#include "ExitGames/LoadBalancing/Listener.h"
#include "ExitGames/LoadBalancing/Options.h"
#include "ExitGames/LoadBalancing/Player.h"
#include "ExitGames/LoadBalancing/Room.h"
