/*
 * Checks the game module from outside: the module manager must know it as the primary game module
 * and be able to load and unload it, and the reflection registry must hold its whole package. The
 * two tests do not depend on each other; the second initialises reflection itself before it looks
 * up a type.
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
    // Loading it again hands back the same instance.
    EXPECT_EQ(M.LoadModule("Tarn"), Module);
    EXPECT_TRUE(M.UnloadModule("Tarn"));
    EXPECT_FALSE(M.IsModuleLoaded("Tarn"));
    // An unloaded module must load again; this also leaves it loaded for the tests that follow.
    EXPECT_NE(M.LoadModule("Tarn"), nullptr);
}

#include "Engine/Engine.h"
#include "UObject/Object.h"

// Nothing in this test program references the module's registration file: the package is
// still complete, so no registrar was dropped at link time.
TEST(TarnModule, PackageListsEveryRegisteredTypeByName)
{
    InitReflection();
    UPackage* P = FReflectionRegistry::Get().FindPackage("/Script/Tarn");
    ASSERT_NE(P, nullptr);
    // The totals catch a lost type that the names below do not mention, so they change with every
    // type added or removed.
    EXPECT_EQ(P->Classes.Num(), 28);
    EXPECT_EQ(P->Structs.Num(), 26);
    EXPECT_EQ(P->Enums.Num(), 38);
    EXPECT_EQ(P->DelegateSignatures.Num(), 22);
    for (const char* Name : {"ZOLGameInstance", "ZOLGameViewportClient", "Singleton", "ZOLSaveOption", "ZOLSaveGame",
                             "ZOLDefinedEnum", "ZOLDefinedStruct", "ZOLDataTable"})
        EXPECT_NE(P->FindClass(Name), nullptr) << Name;
    EXPECT_NE(P->FindStruct("UserSession"), nullptr);
    EXPECT_NE(P->FindEnum("EGameTickMode"), nullptr);
    UFunction* Sig = P->FindDelegateSignature("PhotonErrorReturn__DelegateSignature");
    ASSERT_NE(Sig, nullptr);
    // A single-cast and a multicast delegate both leave a signature in the package, and only this
    // flag tells them apart.
    EXPECT_FALSE(Sig->HasAnyFunctionFlags(FUNC_MulticastDelegate));
    EXPECT_EQ(Sig->GetParameters()[0]->GetName(), "ErrorCode");
    EXPECT_TRUE(P->FindDelegateSignature("HttpDownloadFinishedDelegate__DelegateSignature")
                    ->HasAnyFunctionFlags(FUNC_MulticastDelegate));
    // Registered names drop the one-letter prefix; the base is the engine's class.
    UClass* Instance = P->FindClass("ZOLGameInstance");
    EXPECT_EQ(Instance->GetSuperClass()->GetName(), "GameInstance");
    EXPECT_TRUE(Instance->HasAnyClassFlags(CLASS_Transient));
}
