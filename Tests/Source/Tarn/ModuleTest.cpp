/*
 * Checks that the module manager knows Tarn as the primary game module, that loading it twice
 * yields the same object, and that it can be unloaded and then loaded again, which leaves it
 * loaded.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/ModuleManager.h"

TEST(TarnModule, IsThePrimaryGameModuleAndLoadsWithoutSideEffects)
{
    FModuleManager& M = FModuleManager::Get();
    EXPECT_TRUE(M.IsModuleRegistered("Tarn"));
    EXPECT_EQ(M.GetPrimaryGameModuleName(), FName("Tarn"));
    EXPECT_STREQ(GInternalProjectName, "Tarn");
    IModuleInterface* Module = M.LoadModule("Tarn");
    ASSERT_NE(Module, nullptr);
    EXPECT_TRUE(Module->IsGameModule());
    EXPECT_TRUE(Module->SupportsDynamicReloading());
    EXPECT_TRUE(Module->SupportsAutomaticShutdown());
    EXPECT_EQ(M.LoadModule("Tarn"), Module);
    EXPECT_TRUE(M.UnloadModule("Tarn"));
    EXPECT_FALSE(M.IsModuleLoaded("Tarn"));
    EXPECT_NE(M.LoadModule("Tarn"), nullptr);
}
