#pragma once

class UObject;

// The player's input switch: the first player controller of the context's world, when it is
// the game's own, stores it and shows or hides the touch joystick. Pages reach the player's
// input through here only.
void SetPlayerInputEnable(const UObject* WorldContextObject, bool bEnable);
