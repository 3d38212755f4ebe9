/*
 * Keeps a process-wide table from encoding number to a display name and an encoder factory,
 * guarded by one mutex. Registering and unregistering change the table. Making an encoder copies
 * the factory out under the lock and calls it after the lock is released. Name lookups prefer the
 * registered text and fall back to built-in ones.
 */
#include "FunapiEncoding.h"

#include <map>
#include <mutex>

namespace fun
{
namespace
{

struct Entry
{
    std::string name;
    FunapiEncodingRegistry::Factory factory;
};

struct Registry
{
    std::mutex mutex;
    std::map<int, Entry> entries;
};

// Built on first use, so encodings may register from static initialisers of any translation
// unit; never destroyed, so a late Connect during shutdown still finds it.
Registry& GetRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

} // namespace

void FunapiEncodingRegistry::Register(FunEncoding encoding, std::string name, Factory factory)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Assignment through operator[] replaces an entry that is already there, so registering an
    // encoding twice keeps the later name and factory.
    registry.entries[static_cast<int>(encoding)] = Entry{std::move(name), std::move(factory)};
}

void FunapiEncodingRegistry::Unregister(FunEncoding encoding)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.entries.erase(static_cast<int>(encoding));
}

bool FunapiEncodingRegistry::IsRegistered(FunEncoding encoding)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.entries.count(static_cast<int>(encoding)) != 0;
}

std::unique_ptr<FunapiEncoder> FunapiEncodingRegistry::MakeEncoder(FunEncoding encoding)
{
    Factory factory;
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.entries.find(static_cast<int>(encoding));
        if (it == registry.entries.end()) return nullptr;
        // Copied, because another thread may replace or erase the entry as soon as the lock is
        // released.
        factory = it->second.factory;
    }
    // The factory runs unlocked: it may itself look at the registry.
    return factory ? factory() : nullptr;
}

std::string FunapiEncodingRegistry::Name(FunEncoding encoding)
{
    {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.entries.find(static_cast<int>(encoding));
        if (it != registry.entries.end() && !it->second.name.empty()) return it->second.name;
    }
    // Reached for an unregistered encoding and for one registered with an empty name. A value with
    // no case of its own shows its number, as in "Encoding(42)".
    switch (encoding)
    {
    case FunEncoding::kJson: return "JSON";
    case FunEncoding::kProtobuf: return "Protobuf";
    case FunEncoding::kBoostChat: return "BoostChat";
    default: return "Encoding(" + std::to_string(static_cast<int>(encoding)) + ")";
    }
}

} // namespace fun
