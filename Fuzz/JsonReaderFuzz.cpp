// The engine's plain JSON reader, as the login profile and the update file list use it.
#include <vector>

#include "FuzzSupport.h"
#include "Serialization/JsonReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const FString Text(reinterpret_cast<const char*>(Data), Size);
    TSharedPtr<FJsonObject> Root = FJsonObject::Parse(Text);
    if (!Root) return 0;
    // Walk the whole document through every accessor, without recursion.
    std::vector<TSharedPtr<FJsonObject>> Objects{Root};
    // Counts keys, not objects, and is compared with the bound only between objects, so one object
    // with many keys is still walked to its end.
    std::size_t Visited = 0;
    while (!Objects.empty() && Visited < 100000)
    {
        // The handle is copied before pop_back destroys the vector's own, so the object stays
        // alive while its keys are read and its children are pushed.
        TSharedPtr<FJsonObject> O = Objects.back();
        Objects.pop_back();
        const TArray<FString> Keys = O->GetKeys();
        for (const FString& Key : Keys)
        {
            ++Visited;
            TarnFuzz::Check(O->HasField(Key), "a listed key is not found");
            TSharedPtr<FJsonValue> V = O->TryGetField(Key);
            TarnFuzz::Check(V != nullptr, "a listed key has no value");
            FString S;
            double D = 0;
            int64 L = 0;
            int32 I = 0;
            bool B = false;
            // The results are ignored on purpose: a value may refuse a conversion to another type,
            // and all that is asked here is that the attempt does not crash.
            V->TryGetString(S);
            V->TryGetNumber(D);
            V->TryGetNumber(L);
            V->TryGetNumber(I);
            V->TryGetBool(B);
            O->GetStringField(Key);
            O->GetNumberField(Key);
            if (TSharedPtr<FJsonObject> Child = V->AsObject()) Objects.push_back(Child);
            for (const TSharedPtr<FJsonValue>& Item : V->AsArray())
                if (TSharedPtr<FJsonObject> Child = Item->AsObject()) Objects.push_back(Child);
        }
    }
    return 0;
}
