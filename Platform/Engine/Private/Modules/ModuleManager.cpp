/*
 * Keeps the list of known modules and creates, starts and stops their instances on request.
 * FModuleRegistrar objects add entries, possibly during static initialisation, and LoadModule
 * later calls the stored creator. An entry stays in the list after its module is unloaded, so it
 * can be loaded again.
 */
#include "Modules/ModuleManager.h"

#include <cstring>

char GInternalProjectName[64] = "";

FModuleRegistrar::FModuleRegistrar(const char* Name, FModuleManager::FCreator Creator, bool bPrimary,
                                   const char* ProjectName)
{
    FModuleManager::Get().RegisterModule(Name, Creator, bPrimary);
    if (ProjectName)
    {
        std::strncpy(GInternalProjectName, ProjectName, sizeof(GInternalProjectName) - 1);
        // strncpy adds no terminator when the name fills the space, so names are cut to 63
        // characters and closed here.
        GInternalProjectName[sizeof(GInternalProjectName) - 1] = '\0';
    }
}

FModuleManager& FModuleManager::Get()
{
    // Never deleted, so it also outlives static destructors that may still use it.
    static FModuleManager* Manager = new FModuleManager(); // used from static initialisers
    return *Manager;
}

FModuleManager::FEntry* FModuleManager::Find(const FName& Name)
{
    for (FEntry& E : Entries)
        if (E.Name == Name) return &E;
    return nullptr;
}

const FModuleManager::FEntry* FModuleManager::Find(const FName& Name) const
{
    return const_cast<FModuleManager*>(this)->Find(Name);
}

void FModuleManager::RegisterModule(const FName& Name, FCreator Creator, bool bPrimary)
{
    // The first registration of a name wins; a later one is ignored along with its creator and
    // primary flag.
    if (Find(Name)) return;
    FEntry E;
    E.Name = Name;
    E.Creator = Creator;
    E.bPrimary = bPrimary;
    Entries.push_back(std::move(E));
}

bool FModuleManager::IsModuleRegistered(const FName& Name) const { return Find(Name) != nullptr; }

TArray<FName> FModuleManager::GetRegisteredModules() const
{
    TArray<FName> Names;
    for (const FEntry& E : Entries) Names.Add(E.Name);
    return Names;
}

IModuleInterface* FModuleManager::LoadModule(const FName& Name)
{
    FEntry* E = Find(Name);
    if (!E) return nullptr;
    if (!E->Instance)
    {
        // Stored before StartupModule runs, so a startup that asks for its own module gets this
        // instance and not a second one.
        E->Instance.reset(E->Creator());
        E->Instance->StartupModule();
    }
    return E->Instance.get();
}

bool FModuleManager::UnloadModule(const FName& Name)
{
    FEntry* E = Find(Name);
    if (!E || !E->Instance) return false;
    // The module is told first, then shut down, and only then destroyed, so both calls run on a
    // live object.
    E->Instance->PreUnloadCallback();
    E->Instance->ShutdownModule();
    E->Instance.reset();
    return true;
}

bool FModuleManager::IsModuleLoaded(const FName& Name) const
{
    const FEntry* E = Find(Name);
    return E && E->Instance;
}

IModuleInterface* FModuleManager::GetModule(const FName& Name) const
{
    const FEntry* E = Find(Name);
    return E ? E->Instance.get() : nullptr;
}

void FModuleManager::LoadAllModules()
{
    // Goes by index and rereads the size each time, so modules registered by a StartupModule are
    // loaded too and growth of the list cannot break the loop.
    for (size_t I = 0; I < Entries.size(); ++I) LoadModule(Entries[I].Name);
}

void FModuleManager::UnloadAllModules()
{
    // Reverse registration order, so later modules stop before the earlier ones they may rely on.
    for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) UnloadModule(It->Name);
}

FName FModuleManager::GetPrimaryGameModuleName() const
{
    for (const FEntry& E : Entries)
        if (E.bPrimary) return E.Name;
    return FName();
}
