// The layer's module: registered beside the game, a plain module.
#include <gtest/gtest.h>

#include "Modules/ModuleManager.h"

// The two ASSERTs end the test before Module is dereferenced, where an EXPECT would go on with a
// null pointer; unloading comes last because the queries need the loaded module.
TEST(PhotonApiModule, IsRegisteredBesideTheGameAsAPlainModule)
{
    FModuleManager& Manager = FModuleManager::Get();
    ASSERT_TRUE(Manager.IsModuleRegistered("PhotonApi"));
    IModuleInterface* Module = Manager.LoadModule("PhotonApi");
    ASSERT_NE(Module, nullptr);
    EXPECT_FALSE(Module->IsGameModule());
    EXPECT_TRUE(Module->SupportsDynamicReloading());
    EXPECT_TRUE(Module->SupportsAutomaticShutdown());
    EXPECT_TRUE(Manager.UnloadModule("PhotonApi"));
}
