// The typed-value codec: what the service and every client decode from their peers.
#include "ExitGames/Common/Object.h"
#include "FuzzSupport.h"
#include "ValueBudget.h"
#include "ValueCodec.h"

using namespace ExitGames::Common;
namespace Codec = TarnPhoton::Codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In(reinterpret_cast<const char*>(Data), Size);
    TarnFuzz::CheckValueBudget(In);
    Object Value;
    if (Codec::decode(In, Value))
    {
        // Whatever decodes encodes again, and that form is a fixed point.
        std::string Once, Twice;
        TarnFuzz::Check(Codec::encode(Value, Once), "a decoded value does not encode");
        Object Again;
        TarnFuzz::Check(Codec::decode(Once, Again), "an encoded value does not decode");
        TarnFuzz::Check(Codec::encode(Again, Twice) && Twice == Once, "encoding is not stable");
        TarnFuzz::Check(Once.size() <= In.size(), "encoding grew: a repeated key was kept twice");
    }
    Hashtable Table;
    if (Codec::decodeTable(In, Table))
    {
        // Merged with itself every key it can find stays, unless its value is null.
        const Hashtable Merged = Codec::mergeChanges(Table, Table);
        for (const auto& [Key, V] : Table.entries())
            if (Table.getValueObject(Key) && V.getType() != TypeCode::EG_NULL)
                TarnFuzz::Check(Merged.getValueObject(Key) != nullptr, "merging a table with itself lost a key");
        const JVector<Object> Keys = Table.getKeys();
        for (const Object& Key : Keys)
            if (Table.getValueObject(Key)) TarnFuzz::Check(Table.removeObject(Key), "a found key cannot be removed");
        for (const Object& Key : Keys) TarnFuzz::Check(!Table.getValueObject(Key), "a removed key is still found");
    }
    return 0;
}
