#include "Tarn.h"

#include "Modules/ModuleManager.h"

// The game module has no start-up work of its own: the engine creates everything it needs
// from the registered classes.
IMPLEMENT_PRIMARY_GAME_MODULE(FDefaultGameModuleImpl, Tarn, "Tarn")
