#include "Modules/ModuleManager.h"

// Nothing to start or stop: the layer's state lives in its statics.
IMPLEMENT_MODULE(FDefaultModuleImpl, PhotonApi)
