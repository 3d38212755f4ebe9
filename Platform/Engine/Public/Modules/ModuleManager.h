// Modules: each registers a creator by name at static initialisation; the manager loads and
// unloads them and knows which one is the game module.
#pragma once

#include "Core/CoreTypes.h"

class IModuleInterface
{
public:
    virtual ~IModuleInterface() = default;
    virtual void StartupModule() {}
    virtual void PreUnloadCallback() {}
    virtual void PostLoadCallback() {}
    virtual void ShutdownModule() {}
    virtual bool SupportsDynamicReloading() { return true; }
    virtual bool SupportsAutomaticShutdown() { return true; }
    virtual bool IsGameModule() const { return false; }
};

class FDefaultModuleImpl : public IModuleInterface
{
};

class FDefaultGameModuleImpl : public FDefaultModuleImpl
{
public:
    bool IsGameModule() const override { return true; }
};

class FModuleManager
{
public:
    using FCreator = IModuleInterface* (*)();
    static FModuleManager& Get();

    void RegisterModule(const FName& Name, FCreator Creator, bool bPrimaryGameModule);
    bool IsModuleRegistered(const FName& Name) const;
    TArray<FName> GetRegisteredModules() const;

    // Creates the module object and runs its start-up; loading a loaded module returns it.
    IModuleInterface* LoadModule(const FName& Name);
    bool UnloadModule(const FName& Name);
    bool IsModuleLoaded(const FName& Name) const;
    IModuleInterface* GetModule(const FName& Name) const;
    // Loads every registered module in registration order; unloads in reverse order.
    void LoadAllModules();
    void UnloadAllModules();
    // The registered primary game module's name, none when there is none.
    FName GetPrimaryGameModuleName() const;

private:
    struct FEntry
    {
        FName Name;
        FCreator Creator = nullptr;
        bool bPrimary = false;
        std::unique_ptr<IModuleInterface> Instance;
    };
    FEntry* Find(const FName& Name);
    const FEntry* Find(const FName& Name) const;
    std::vector<FEntry> Entries;
};

// The project name the engine reads at start-up, a fixed text buffer.
extern char GInternalProjectName[64];

struct FModuleRegistrar
{
    FModuleRegistrar(const char* Name, FModuleManager::FCreator Creator, bool bPrimary,
                     const char* ProjectName = nullptr);
};

#define IMPLEMENT_MODULE(ModuleImpl, ModuleName)                                                                       \
    static IModuleInterface* ModuleName##_CreateModule() { return new ModuleImpl(); }                                  \
    static FModuleRegistrar ModuleName##_ModuleRegistrar(#ModuleName, &ModuleName##_CreateModule, false);

#define IMPLEMENT_PRIMARY_GAME_MODULE(ModuleImpl, ModuleName, GameName)                                                \
    static IModuleInterface* ModuleName##_CreateModule() { return new ModuleImpl(); }                                  \
    static FModuleRegistrar ModuleName##_ModuleRegistrar(#ModuleName, &ModuleName##_CreateModule, true, GameName);
