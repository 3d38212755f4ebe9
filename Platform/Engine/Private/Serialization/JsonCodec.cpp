/*
 * Converts between reflected values in memory and JSON documents, and between documents and text.
 * WriteValue and ReadValue switch on the type description and recurse through structs, arrays and
 * maps; KeyFor gives both directions the same member names. Objects are built by appending members
 * without a search, so whoever builds one must call SettleDuplicateKeys once at the end. Failure
 * is reported by returning false. ReadValue may by then have changed part of its target, while
 * ReadValueWhole changes it only on success.
 */
#include "Serialization/JsonCodec.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

#include "UObject/ReflectedValue.h"

namespace JsonCodec
{
namespace
{
// Counts key comparisons in FindField and SettleDuplicateKeys. One counter per thread needs no
// lock.
thread_local uint64 GKeyComparisons = 0;

using FMembers = FJson::object_t::Container;

// Reaches the container beneath the object type, so members can be appended without a search for
// an equal key. Object must already be a JSON object, as get_ref throws otherwise.
FMembers& MembersOf(FJson& Object) { return static_cast<FMembers&>(Object.get_ref<FJson::object_t&>()); }

// Builds the document from the parser's events: members are appended, duplicates settled
// when their object ends, and nesting is bounded.
class FDocumentBuilder
{
public:
    using number_integer_t = FJson::number_integer_t;
    using number_unsigned_t = FJson::number_unsigned_t;
    using number_float_t = FJson::number_float_t;
    using string_t = FJson::string_t;
    using binary_t = FJson::binary_t;

    // Keeps a reference, so the root must outlive the builder.
    explicit FDocumentBuilder(FJson& InRoot) : Root(InRoot) {}

    // Each value event stores through Put; returning true tells the parser to carry on.
    bool null() { return Put(nullptr) != nullptr; }
    bool boolean(bool V) { return Put(V) != nullptr; }
    bool number_integer(number_integer_t V) { return Put(V) != nullptr; }
    bool number_unsigned(number_unsigned_t V) { return Put(V) != nullptr; }
    bool number_float(number_float_t V, const string_t&) { return Put(V) != nullptr; }
    bool string(string_t& V) { return Put(std::move(V)) != nullptr; }
    bool binary(binary_t& V) { return Put(FJson::binary(std::move(V))) != nullptr; }
    bool start_object(size_t) { return Open(FJson::object()); }
    bool key(string_t& K)
    {
        FMembers& Members = MembersOf(*Stack.back());
        Members.emplace_back(std::move(K), nullptr);
        // The member starts as null and the next Put fills it through this pointer. It is used
        // before the object gains another member, so growth of the list cannot leave it dangling.
        Pending = &Members.back().second;
        return true;
    }
    bool end_object()
    {
        // Settling moves members about, so it has to wait until no child of this object is open on
        // the stack.
        SettleDuplicateKeys(*Stack.back());
        Stack.pop_back();
        return true;
    }
    bool start_array(size_t) { return Open(FJson::array()); }
    bool end_array()
    {
        Stack.pop_back();
        return true;
    }
    template <typename Exception>
    bool parse_error(size_t, const std::string&, const Exception&)
    {
        // Stops the parser without an exception; sax_parse then returns false.
        return false;
    }

private:
    // Where the value went. The containers on the stack only grow once their open child has
    // ended, so the pointers into them stay good.
    FJson* Put(FJson&& Value)
    {
        // No open container means this is the document's top value, which may be a bare scalar.
        if (Stack.empty())
        {
            Root = std::move(Value);
            return &Root;
        }
        FJson& Top = *Stack.back();
        if (Top.is_array())
        {
            auto& Items = Top.get_ref<FJson::array_t&>();
            Items.push_back(std::move(Value));
            return &Items.back();
        }
        *Pending = std::move(Value);
        return Pending;
    }
    bool Open(FJson&& Container)
    {
        // Checked before anything is stored: with MaxParseDepth containers open, one more aborts
        // the parse. A parsed document is therefore never nested deeper than that.
        if (Stack.size() >= MaxParseDepth) return false;
        Stack.push_back(Put(std::move(Container)));
        return true;
    }

    FJson& Root;
    // The open containers, outermost first; the last one receives the next value.
    std::vector<FJson*> Stack;
    FJson* Pending = nullptr;
};

// The text that reads back as exactly this float. The shortest float digits are tried first
// (readable: 0.1f is "0.1"); should their nearest double not narrow back to the same float,
// the float's exact double value is written instead, which always does.
FJson FloatToJson(float F)
{
    // JSON has no spelling for NaN or infinity, so they become null, which ReadValue takes as
    // "leave the target alone".
    if (!std::isfinite(F)) return nullptr;
    char Buffer[64];
    auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof(Buffer), F);
    double D = static_cast<double>(F);
    if (Ec == std::errc())
    {
        double Shortest = 0.0;
        auto Parsed = std::from_chars(Buffer, End, Shortest);
        // For 0.1f the digits "0.1" parse to the double 0.1, which narrows back to 0.1f, so 0.1 is
        // written and not 0.10000000149011612.
        if (Parsed.ec == std::errc() && static_cast<float>(Shortest) == F) D = Shortest;
    }
    return D;
}

FJson DoubleToJson(double D) { return std::isfinite(D) ? FJson(D) : FJson(nullptr); }

FString ObjectPath(const UObject* Object)
{
    FString Path = Object->GetName();
    // Climbs the outers and puts each name in front: C inside B inside A gives "A.B.C". Object
    // must not be null.
    for (const UObject* O = Object->GetOuter(); O; O = O->GetOuter()) Path = O->GetName() + "." + Path;
    return Path;
}

template <typename T>
bool ParseWhole(std::string_view Text, T& Out)
{
    if (Text.empty()) return false;
    auto [Ptr, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Out);
    // The whole text must be used up: "12x" parses as 12 but stops at the x and is refused.
    // Numbers too large for T fail through the error code.
    return Ec == std::errc() && Ptr == Text.data() + Text.size();
}

// Map keys must be strings in JSON, so this gives a key's text and TextToKey reads it back. Both
// handle the same kinds; any other kind makes the whole map fail.
bool KeyToText(const FTypeInfo* Type, const void* Key, FString& Out)
{
    switch (Type->Kind)
    {
    case EPropertyKind::Str: Out = *static_cast<const FString*>(Key); return true;
    case EPropertyKind::Name: Out = static_cast<const FName*>(Key)->ToString(); return true;
    case EPropertyKind::Bool: Out = *static_cast<const bool*>(Key) ? "true" : "false"; return true;
    case EPropertyKind::Byte:
    case EPropertyKind::Int:
    case EPropertyKind::Int64: Out = FString::FromInt(Type->ReadInteger(Key)); return true;
    case EPropertyKind::Enum: Out = Type->GetEnum()->GetNameStringByValue(Type->ReadInteger(Key)); return true;
    case EPropertyKind::Float:
    case EPropertyKind::Double:
    {
        // Uses the same digits as float values do. A key that is not finite becomes null, which
        // ScalarToText refuses, so the map is not written.
        FJson J = Type->Kind == EPropertyKind::Float ? FloatToJson(*static_cast<const float*>(Key))
                                                     : DoubleToJson(*static_cast<const double*>(Key));
        return ScalarToText(J, Out);
    }
    default: return false;
    }
}

bool TextToKey(const FString& Text, const FTypeInfo* Type, void* Key)
{
    switch (Type->Kind)
    {
    case EPropertyKind::Str: *static_cast<FString*>(Key) = Text; return true;
    case EPropertyKind::Name: *static_cast<FName*>(Key) = FName(Text); return true;
    case EPropertyKind::Bool:
        if (Text != "true" && Text != "false") return false;
        *static_cast<bool*>(Key) = Text == "true";
        return true;
    case EPropertyKind::Byte:
    case EPropertyKind::Int:
    case EPropertyKind::Int64:
    {
        int64 V = 0;
        if (!ParseWhole(Text, V)) return false;
        // The text is parsed as 64 bits and then held to the range of the kind, so "256" for a
        // byte is refused and not wrapped to 0.
        int64 Min = Type->Kind == EPropertyKind::Byte ? 0 : Type->Kind == EPropertyKind::Int ? INT32_MIN : INT64_MIN;
        int64 Max = Type->Kind == EPropertyKind::Byte ? 255 : Type->Kind == EPropertyKind::Int ? INT32_MAX : INT64_MAX;
        if (V < Min || V > Max) return false;
        Type->WriteInteger(Key, V);
        return true;
    }
    case EPropertyKind::Enum:
    {
        int64 V = 0;
        if (!Type->GetEnum()->TryParseValueName(Text, V)) return false;
        Type->WriteInteger(Key, V);
        return true;
    }
    case EPropertyKind::Float:
    {
        float F = 0.f;
        // from_chars also accepts "inf" and "nan", so finiteness needs its own check.
        if (!ParseWhole(Text, F) || !std::isfinite(F)) return false;
        *static_cast<float*>(Key) = F;
        return true;
    }
    case EPropertyKind::Double:
    {
        double D = 0.0;
        if (!ParseWhole(Text, D) || !std::isfinite(D)) return false;
        *static_cast<double*>(Key) = D;
        return true;
    }
    default: return false;
    }
}

// State handed through the void pointer of MapForEach. The callback returns nothing and cannot
// stop the walk, so bOk records the first failure and the remaining pairs are skipped.
struct FMapWriter
{
    const FTypeInfo* Type;
    EKeys Keys;
    FJson* Out;
    bool bOk = true;
};

void WriteMapPair(void* Ctx, const void* Key, const void* Value)
{
    FMapWriter& W = *static_cast<FMapWriter*>(Ctx);
    if (!W.bOk) return;
    FString KeyText;
    FJson V;
    if (!KeyToText(W.Type->Inner, Key, KeyText) || !WriteValue(W.Type->ValueInner, Value, W.Keys, V))
    {
        W.bOk = false;
        return;
    }
    // Two keys may share a text (two values no enumerator names): settled after the last pair.
    AppendMember(*W.Out, std::move(KeyText), std::move(V));
}

bool ReadArray(const FJson& In, const FTypeInfo* Type, void* Value, EKeys Keys)
{
    // The element count is an int32 on the reflection side, so a longer array is refused before
    // the cast could change its size.
    if (!In.is_array() || In.size() > static_cast<size_t>(std::numeric_limits<int32>::max())) return false;
    // Elements are read into a separate array, so a bad item leaves the caller's array as it was.
    // A null item leaves the new element as created, not the old element at that place.
    Reflection::FHeapValue Fresh(Type);
    Type->ArrayResize(Fresh.Get(), static_cast<int32>(In.size()));
    // Fetched after the resize, which may allocate or move the storage.
    uint8* Data = static_cast<uint8*>(Type->ArrayData(Fresh.Get()));
    for (size_t I = 0; I < In.size(); ++I)
        if (!ReadValue(In[I], Type->Inner, Data + I * Type->Inner->Size, Keys)) return false;
    Type->Copy(Value, Fresh.Get());
    return true;
}

bool ReadMap(const FJson& In, const FTypeInfo* Type, void* Value, EKeys Keys)
{
    if (!In.is_object()) return false;
    Reflection::FHeapValue Fresh(Type);
    // One key buffer serves all pairs; TextToKey overwrites it each time.
    Reflection::FHeapValue Key(Type->Inner);
    for (const auto& [KeyText, Item] : In.items())
    {
        if (!TextToKey(KeyText, Type->Inner, Key.Get())) return false;
        // Different texts can name one key: "1" and "01" are both the integer 1. The second is
        // then read over the first one's value, so a null there keeps the first.
        if (!ReadValue(Item, Type->ValueInner, Type->MapFindOrAdd(Fresh.Get(), Key.Get()), Keys)) return false;
    }
    Type->Copy(Value, Fresh.Get());
    return true;
}
} // namespace

bool ToDouble(const FJson& In, double& Out)
{
    double D = 0.0;
    // The unsigned test must come first, because is_number_integer is true for unsigned numbers as
    // well and a value above the int64 maximum would come out negative.
    if (In.is_number_unsigned()) D = static_cast<double>(In.get<uint64>());
    else if (In.is_number_integer()) D = static_cast<double>(In.get<int64>());
    else if (In.is_number_float()) D = In.get<double>();
    else return false;
    if (!std::isfinite(D)) return false;
    Out = D;
    return true;
}

bool ToInteger(const FJson& In, int64 Min, int64 Max, int64& Out)
{
    int64 V = 0;
    if (In.is_number_unsigned())
    {
        uint64 U = In.get<uint64>();
        // 9223372036854775808 is one past the int64 maximum and would wrap to a negative number in
        // the cast.
        if (U > static_cast<uint64>(std::numeric_limits<int64>::max())) return false;
        V = static_cast<int64>(U);
    }
    else if (In.is_number_integer())
    {
        V = In.get<int64>();
    }
    else if (In.is_number_float())
    {
        // Past 2^53 a double no longer tells which integer the text spelled (nlohmann turns
        // integer literals beyond 64 bits into doubles), so only smaller whole numbers count.
        double D = In.get<double>();
        constexpr double ExactLimit = 9007199254740992.0;
        // Whole numbers written as floats are accepted: 1e3 reads as 1000, while 2.5 is refused.
        if (!std::isfinite(D) || D != std::trunc(D) || std::fabs(D) > ExactLimit) return false;
        V = static_cast<int64>(D);
    }
    else
    {
        return false;
    }
    // Out is written only after the range check, so a failed call leaves it unchanged.
    if (V < Min || V > Max) return false;
    Out = V;
    return true;
}

// Turns a member name into the payload spelling: PlayerID becomes playerID when the first letter
// is lowered, then playerId.
FString StandardizeCase(const FString& MemberName)
{
    FString Key = MemberName;
    if (!Key.empty() && Key[0] >= 'A' && Key[0] <= 'Z') Key[0] = static_cast<char>(Key[0] - 'A' + 'a');
    return Key.Replace("ID", "Id");
}

FString KeyFor(const FProperty* Property, EKeys Keys)
{
    return Keys == EKeys::Payload ? StandardizeCase(Property->GetName()) : Property->GetName();
}

// Used by both WriteMembers and ReadMembers, so a skipped property is neither written nor changed
// by input that happens to carry its name.
bool IsEncoded(const FProperty* Property)
{
    if (Property->HasAnyPropertyFlags(CPF_Transient | CPF_Deprecated)) return false;
    EPropertyKind K = Property->GetKind();
    return K != EPropertyKind::Delegate && K != EPropertyKind::MulticastDelegate;
}

// Fails when a map key has no text form or the kind is not listed, and the failure travels up
// through every enclosing value. Out may then be partly filled and should be dropped.
bool WriteValue(const FTypeInfo* Type, const void* Value, EKeys Keys, FJson& Out)
{
    switch (Type->Kind)
    {
    case EPropertyKind::Bool: Out = *static_cast<const bool*>(Value); return true;
    case EPropertyKind::Byte: Out = *static_cast<const uint8*>(Value); return true;
    case EPropertyKind::Int: Out = *static_cast<const int32*>(Value); return true;
    case EPropertyKind::Int64: Out = *static_cast<const int64*>(Value); return true;
    case EPropertyKind::Float: Out = FloatToJson(*static_cast<const float*>(Value)); return true;
    case EPropertyKind::Double: Out = DoubleToJson(*static_cast<const double*>(Value)); return true;
    case EPropertyKind::Name:
        // The cast gives the JSON type its own string type; the temporary name lives until the
        // assignment is done.
        Out = static_cast<const std::string&>(static_cast<const FName*>(Value)->ToString());
        return true;
    case EPropertyKind::Str: Out = static_cast<const std::string&>(*static_cast<const FString*>(Value)); return true;
    case EPropertyKind::Text:
        Out = static_cast<const std::string&>(static_cast<const FText*>(Value)->ToString());
        return true;
    case EPropertyKind::Enum:
        Out = static_cast<const std::string&>(Type->GetEnum()->GetNameStringByValue(Type->ReadInteger(Value)));
        return true;
    case EPropertyKind::Struct: return WriteMembers(Type->GetStruct(), Value, Keys, Out);
    case EPropertyKind::Object:
    {
        const UObject* O = *static_cast<UObject* const*>(Value);
        Out = O ? FJson(static_cast<const std::string&>(ObjectPath(O))) : FJson(nullptr);
        return true;
    }
    case EPropertyKind::Class:
    {
        const UClass* C = *static_cast<UClass* const*>(Value);
        Out = C ? FJson(static_cast<const std::string&>(C->GetPathName())) : FJson(nullptr);
        return true;
    }
    case EPropertyKind::Array:
    {
        Out = FJson::array();
        void* Mutable = const_cast<void*>(Value); // ArrayData is non-const; nothing is written
        int32 Num = Type->ArrayNum(Value);
        const uint8* Data = static_cast<const uint8*>(Type->ArrayData(Mutable));
        for (int32 I = 0; I < Num; ++I)
        {
            FJson Item;
            // Widened before multiplying, so the byte offset of a large array does not overflow 32
            // bits.
            if (!WriteValue(Type->Inner, Data + static_cast<size_t>(I) * Type->Inner->Size, Keys, Item)) return false;
            Out.push_back(std::move(Item));
        }
        return true;
    }
    case EPropertyKind::Map:
    {
        Out = FJson::object();
        FMapWriter W{Type, Keys, &Out};
        Type->MapForEach(Value, &WriteMapPair, &W);
        // Needed because WriteMapPair appends without looking for an equal key.
        SettleDuplicateKeys(Out);
        return W.bOk;
    }
    case EPropertyKind::Delegate:
    // Members of these kinds are already skipped by IsEncoded; this serves delegates reached in
    // other ways, such as array elements.
    case EPropertyKind::MulticastDelegate: Out = nullptr; return true;
    }
    return false;
}

bool WriteMembers(const UStruct* Struct, const void* Container, EKeys Keys, FJson& Out)
{
    Out = FJson::object();
    for (const FProperty* P : Struct->GetAllProperties())
    {
        if (!IsEncoded(P)) continue;
        FJson V;
        if (!WriteValue(P->Type, P->ContainerPtrToValuePtr(Container), Keys, V)) return false;
        AppendMember(Out, KeyFor(P, Keys), std::move(V));
    }
    // Payload spelling can make two names equal, as PlayerID and PlayerId both become playerId.
    // One pass at the end replaces a search for each member.
    SettleDuplicateKeys(Out);
    return true;
}

// Reads one value over the existing one. A struct that fails halfway keeps the members already
// read, whereas arrays and maps are replaced whole or not at all. Use ReadValueWhole where a
// partial change is not acceptable.
bool ReadValue(const FJson& In, const FTypeInfo* Type, void* Value, EKeys Keys)
{
    // Null succeeds for every kind and keeps the current value, so it does not clear a string, an
    // array or a reference.
    if (In.is_null()) return true;
    switch (Type->Kind)
    {
    case EPropertyKind::Bool:
        if (!In.is_boolean()) return false;
        *static_cast<bool*>(Value) = In.get<bool>();
        return true;
    case EPropertyKind::Byte:
    case EPropertyKind::Int:
    case EPropertyKind::Int64:
    {
        int64 Min = Type->Kind == EPropertyKind::Byte ? 0 : Type->Kind == EPropertyKind::Int ? INT32_MIN : INT64_MIN;
        int64 Max = Type->Kind == EPropertyKind::Byte ? 255 : Type->Kind == EPropertyKind::Int ? INT32_MAX : INT64_MAX;
        int64 V = 0;
        if (!ToInteger(In, Min, Max, V)) return false;
        Type->WriteInteger(Value, V);
        return true;
    }
    case EPropertyKind::Float:
    {
        // Doubles just past FLT_MAX still round to it (the shortest text of FLT_MAX is one);
        // from half an ulp past it they would round to infinity.
        double D = 0.0;
        // FLT_MAX is 2^128 - 2^104 and its last place is worth 2^104. Half of that above it is
        // 2^128 - 2^103, the first value refused.
        const double Overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        if (!ToDouble(In, D) || std::fabs(D) >= Overflow) return false;
        // Values between FLT_MAX and the limit are clamped by hand, as they lie outside the range
        // a float can hold.
        float F = D > FLT_MAX ? FLT_MAX : D < -FLT_MAX ? -FLT_MAX : static_cast<float>(D);
        *static_cast<float*>(Value) = F;
        return true;
    }
    case EPropertyKind::Double:
    {
        double D = 0.0;
        if (!ToDouble(In, D)) return false;
        *static_cast<double*>(Value) = D;
        return true;
    }
    case EPropertyKind::Name:
    case EPropertyKind::Str:
    case EPropertyKind::Text:
    {
        // Any scalar reads as its text, as the engine's string fields do.
        FString Text;
        // The number 5 reads as "5" and true as "true"; arrays and objects are refused.
        if (!ScalarToText(In, Text)) return false;
        if (Type->Kind == EPropertyKind::Name) *static_cast<FName*>(Value) = FName(Text);
        else if (Type->Kind == EPropertyKind::Str) *static_cast<FString*>(Value) = std::move(Text);
        else *static_cast<FText*>(Value) = FText::FromString(Text);
        return true;
    }
    case EPropertyKind::Enum:
    {
        // Names only: a number is not a value name, and _MAX is never one.
        int64 V = 0;
        if (!In.is_string() || !Type->GetEnum()->TryParseValueName(In.get_ref<const std::string&>(), V)) return false;
        Type->WriteInteger(Value, V);
        return true;
    }
    case EPropertyKind::Struct: return In.is_object() && ReadMembers(In, Type->GetStruct(), Value, Keys);
    case EPropertyKind::Object:
        // A path cannot be turned back into a live object here: the reference is kept.
        return In.is_string();
    case EPropertyKind::Class:
    {
        if (!In.is_string()) return false;
        UClass* C = FindClassByPath(In.get_ref<const std::string&>());
        // An unknown class path fails the read and leaves the old class in place.
        if (!C) return false;
        *static_cast<UClass**>(Value) = C;
        return true;
    }
    case EPropertyKind::Array: return ReadArray(In, Type, Value, Keys);
    case EPropertyKind::Map: return ReadMap(In, Type, Value, Keys);
    case EPropertyKind::Delegate:
    // The input is accepted and ignored, so the binding in memory stays.
    case EPropertyKind::MulticastDelegate: return true;
    }
    return false;
}

bool ReadValueWhole(const FJson& In, const FTypeInfo* Type, void* Value, EKeys Keys)
{
    Reflection::FHeapValue Copy(Type);
    // Starts from the current value and not an empty one, because nulls and absent fields mean
    // "keep what is there".
    Type->Copy(Copy.Get(), Value);
    if (!ReadValue(In, Type, Copy.Get(), Keys)) return false;
    Type->Copy(Value, Copy.Get());
    return true;
}

bool ReadMembers(const FJson& Object, const UStruct* Struct, void* Container, EKeys Keys)
{
    if (!Object.is_object()) return false;
    for (const FProperty* P : Struct->GetAllProperties())
    {
        if (!IsEncoded(P)) continue;
        // A field missing from the input keeps its value, and input fields that match no property
        // are ignored.
        const FJson* V = FindField(Object, KeyFor(P, Keys));
        if (V && !ReadValue(*V, P->Type, P->ContainerPtrToValuePtr(Container), Keys)) return false;
    }
    return true;
}

// Finds a member by exact name, or else the first that differs only in ASCII case. An exact match
// wins even when it comes later: looking up "Name" in {"name":1,"Name":2} gives 2. The search is
// linear, and the pointer is good only until the object changes.
const FJson* FindField(const FJson& Object, std::string_view Key)
{
    if (!Object.is_object()) return nullptr;
    const FJson* Loose = nullptr;
    for (const auto& [K, V] : Object.items())
    {
        ++GKeyComparisons;
        if (K == Key) return &V;
        if (!Loose && AsciiEqualsIgnoreCase(K, Key)) Loose = &V;
    }
    return Loose;
}

// Does not check for an equal key, which keeps building an object cheap; the caller must run
// SettleDuplicateKeys after the last member.
void AppendMember(FJson& Object, std::string Key, FJson Value)
{
    MembersOf(Object).emplace_back(std::move(Key), std::move(Value));
}

// Leaves one member per key, at the place of the first and with the value of the last:
// {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}. Members may move, so pointers into the object must
// not be used afterwards.
void SettleDuplicateKeys(FJson& Object)
{
    FMembers& Members = MembersOf(Object);
    const size_t Count = Members.size();
    if (Count < 2) return;
    // Eight members need at most 28 comparisons. If a duplicate turns up, the general path below
    // does the merging.
    if (Count <= 8)
    {
        // Few members, as a struct has: a glance at each pair costs less than sorting.
        bool bDuplicate = false;
        for (size_t I = 0; I < Count && !bDuplicate; ++I)
            for (size_t J = I + 1; J < Count && !bDuplicate; ++J)
            {
                ++GKeyComparisons;
                bDuplicate = Members[I].first == Members[J].first;
            }
        if (!bDuplicate) return;
    }
    // Positions ordered by key, then by place: each run of one key starts at its first place.
    std::vector<uint32> Order(Count);
    for (size_t I = 0; I < Count; ++I) Order[I] = static_cast<uint32>(I);
    std::sort(Order.begin(), Order.end(), [&](uint32 A, uint32 B) {
        ++GKeyComparisons;
        const int C = Members[A].first.compare(Members[B].first);
        // std::sort is not stable, so equal keys are ordered by position; the merge below needs
        // the first and last of each run.
        return C < 0 || (C == 0 && A < B);
    });
    std::vector<bool> Dropped(Count, false);
    bool bAny = false;
    for (size_t I = 0; I + 1 < Count;)
    {
        size_t End = I + 1;
        while (End < Count && Members[Order[End]].first == Members[Order[I]].first) ++End;
        if (End - I > 1)
        {
            bAny = true;
            // For keys a, b, a the order is 0, 2, 1. The run of a covers 0 and 2, so member 0
            // takes the value of member 2, which is then dropped.
            Members[Order[I]].second = std::move(Members[Order[End - 1]].second);
            for (size_t J = I + 1; J < End; ++J) Dropped[Order[J]] = true;
        }
        I = End;
    }
    if (!bAny) return;
    // Moves the survivors over in one pass, which keeps their order and avoids shifting the tail
    // for each removed member.
    FMembers Kept;
    Kept.reserve(Count);
    for (size_t I = 0; I < Count; ++I)
        if (!Dropped[I]) Kept.emplace_back(std::move(Members[I]));
    Members.swap(Kept);
}

uint64 KeyComparisonsOnThisThread() { return GKeyComparisons; }

bool Parse(std::string_view Text, FJson& Out)
{
    try
    {
        FJson J;
        FDocumentBuilder Builder(J);
        if (!FJson::sax_parse(Text.begin(), Text.end(), &Builder)) return false;
        // Out is replaced only after the whole text has parsed, so a failed parse leaves it
        // unchanged.
        Out = std::move(J);
        return true;
    }
    catch (const std::exception&)
    {
        return false; // out of memory on a huge document
    }
}

namespace
{
FString DumpWith(const FJson& Value, int Indent, char IndentChar)
{
    // The false keeps non-ASCII characters as they are instead of escaping them. With the replace
    // handler, invalid UTF-8 becomes the replacement character and dump does not throw.
    return FString(Value.dump(Indent, IndentChar, false, FJson::error_handler_t::replace));
}
} // namespace

// Needs room for 32 characters at First and a finite value. Returns the end of the digits and adds
// no terminator.
char* WriteDouble(char* First, double Value)
{
    // The document writer's own digits: its shortest form is not always the standard
    // library's.
    return nlohmann::detail::to_chars(First, First + 32, Value);
}

// Pretty output indents by one tab per level; an indent of -1 puts everything on one line without
// spaces.
FString Dump(const FJson& Value, bool bPretty) { return bPretty ? DumpWith(Value, 1, '\t') : DumpWith(Value, -1, ' '); }

FString DumpIndented(const FJson& Value, int Spaces) { return DumpWith(Value, Spaces, ' '); }

bool ScalarToText(const FJson& Value, FString& Out)
{
    if (Value.is_string()) Out = Value.get_ref<const std::string&>();
    else if (Value.is_boolean()) Out = Value.get<bool>() ? "true" : "false";
    else if (Value.is_number_unsigned()) Out = std::to_string(Value.get<uint64>());
    else if (Value.is_number_integer()) Out = std::to_string(Value.get<int64>());
    else if (Value.is_number_float() && std::isfinite(Value.get<double>())) Out = Value.dump();
    else return false;
    return true;
}
} // namespace JsonCodec
