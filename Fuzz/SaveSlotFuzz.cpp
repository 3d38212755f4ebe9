// The save-slot loader: a slot file as the disk (or whoever wrote to it) hands it over.
#include "Engine/Engine.h"
#include "FuzzSupport.h"
#include "GameFramework/SaveGameInternal.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitReflection();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    USaveGame* Loaded = SaveGameInternal::LoadFromBytes(std::string(reinterpret_cast<const char*>(Data), Size));
    if (Loaded)
    {
        TarnFuzz::Check(Loaded->IsA(USaveGame::StaticClass()), "a loaded object that is no save game");
        Loaded->MarkPendingKill();
    }
    FUObjectArray::Get().CollectGarbage();
    return 0;
}
