#include "ZOLPlayerInput.h"

// The game's player controller arrives with the avatars; until then there is no controller
// of the game's own to switch, so nothing happens, as for a controller of another class.
void SetPlayerInputEnable(const UObject*, bool) {}
