#pragma once

// Two players meet in a room of an in-process local room service: one through the game's
// realtime layer, one through the room SDK directly. They exchange a few shared actions and
// the demo prints what each side received. Returns false when they never met.
bool RunRealtimeDemo();
