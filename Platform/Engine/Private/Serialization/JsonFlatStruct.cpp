#include "Serialization/JsonFlatStruct.h"

#include <atomic>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

// Flat structs (members of whole numbers, bools, floats and enumerations, and structs of those)
// are written and read here without a document in between: they are the frequent messages. The
// text is, byte for byte, what the document path makes of the same struct (key rule, number
// forms, pretty layout), and reading accepts and refuses exactly what the document path does.

namespace JsonFlatStruct
{
namespace
{
std::atomic<bool> GEnabled{true};

// ---- the plan of a struct ---------------------------------------------------------------------

struct FFlatMember
{
    FString Key;
    EPropertyKind Kind;
    const FTypeInfo* Type;
    const FProperty* Property;
    // What the writer puts before the value: the separator, the line's tabs and the key.
    FString Lead;
    // Where the value is in its container (structs keep their members at offsets).
    size_t Offset = 0;
    // Enumerations: each listed value with its short name, in the enumeration's order; the
    // qualified names beside them, and the _MAX value.
    std::vector<std::pair<int64, FString>> Names;
    std::vector<FString> Qualified;
    // Short names that spell "None", which name the none name.
    std::vector<bool> ShortIsNone;
    int64 MaxValue = 0;
    // Structs: their members, [First, First + Count) of the plan's inner list.
    int32 First = 0, Count = 0;
};

struct FFlatPlan
{
    const UScriptStruct* Struct = nullptr;
    bool bFlat = false;
    std::vector<FFlatMember> Top;
    std::vector<FFlatMember> Inner;
};

bool IsScalar(EPropertyKind Kind)
{
    return Kind == EPropertyKind::Bool || Kind == EPropertyKind::Byte || Kind == EPropertyKind::Int ||
           Kind == EPropertyKind::Int64 || Kind == EPropertyKind::Float || Kind == EPropertyKind::Enum;
}

// A text that JSON writes as it is: printable ASCII without quote or backslash.
bool IsPlainText(std::string_view Text)
{
    for (char C : Text)
        if (static_cast<uint8>(C) < 0x20 || static_cast<uint8>(C) >= 0x80 || C == '"' || C == '\\') return false;
    return true;
}

// The encoded members of Struct as plan members; false when one is not a scalar (or, at the
// top, a struct of scalars), when two share a key, or when a key or name needs escaping.
bool PlanMembers(const UStruct* Struct, bool bTop, FFlatPlan& Plan, std::vector<FFlatMember>& Out)
{
    const size_t Start = Out.size();
    for (const FProperty* P : Struct->GetAllProperties())
    {
        if (!JsonCodec::IsEncoded(P)) continue;
        const EPropertyKind Kind = P->GetKind();
        if (!IsScalar(Kind) && !(bTop && Kind == EPropertyKind::Struct)) return false;
        if (P->ObjectAccessor || P->Offset < 0) return false;
        FFlatMember M{JsonCodec::KeyFor(P, JsonCodec::EKeys::Payload),
                      Kind,
                      P->Type,
                      P,
                      {},
                      static_cast<size_t>(P->Offset),
                      {},
                      {},
                      {},
                      0,
                      0,
                      0};
        if (!IsPlainText(M.Key)) return false;
        if (Kind == EPropertyKind::Enum && P->Type->Size != 1 && P->Type->Size != 4 && P->Type->Size != 8) return false;
        M.Lead = FString(Out.size() == Start ? "\n" : ",\n") + FString(bTop ? 1 : 2, '\t') + '"' + M.Key + "\": ";
        for (size_t I = Start; I < Out.size(); ++I)
            if (Out[I].Key == M.Key) return false;
        if (Kind == EPropertyKind::Enum)
        {
            const UEnum* Enum = P->Type->GetEnum();
            if (!Enum) return false;
            for (int32 I = 0; I < Enum->NumEnums(); ++I)
            {
                FString Name = Enum->GetNameStringByIndex(I);
                if (!IsPlainText(Name)) return false;
                M.Names.emplace_back(Enum->GetValueByIndex(I), std::move(Name));
                M.Qualified.push_back(Enum->GetNameByIndex(I).GetPlainText());
                M.ShortIsNone.push_back(AsciiEqualsIgnoreCase(M.Names.back().second, "None"));
            }
            M.MaxValue = Enum->GetMaxEnumValue();
        }
        if (Kind == EPropertyKind::Struct)
        {
            const UScriptStruct* Nested = P->Type->GetStruct();
            if (!Nested) return false;
            M.First = static_cast<int32>(Plan.Inner.size());
            if (!PlanMembers(Nested, false, Plan, Plan.Inner)) return false;
            M.Count = static_cast<int32>(Plan.Inner.size()) - M.First;
            // The document writes an empty object in one piece.
            if (M.Count == 0) return false;
        }
        Out.push_back(std::move(M));
    }
    return Out.size() > Start;
}

// Made once per struct (a struct's members do not change once it is registered) and kept for
// the process; looked up without a lock, added under one.
constexpr size_t MaxPlans = 256;
std::atomic<const FFlatPlan*> GPlans[MaxPlans];
std::atomic<size_t> GPlanCount{0};
std::mutex GPlanLock;

const FFlatPlan* PlanOf(const UScriptStruct* Struct)
{
    auto Find = [Struct]() -> const FFlatPlan* {
        const size_t Count = GPlanCount.load(std::memory_order_acquire);
        for (size_t I = 0; I < Count; ++I)
        {
            const FFlatPlan* Plan = GPlans[I].load(std::memory_order_acquire);
            if (Plan->Struct == Struct) return Plan;
        }
        return nullptr;
    };
    if (const FFlatPlan* Plan = Find()) return Plan;
    std::lock_guard<std::mutex> Lock(GPlanLock);
    if (const FFlatPlan* Plan = Find()) return Plan;
    const size_t Count = GPlanCount.load(std::memory_order_relaxed);
    // Past the table's room a struct simply keeps the document path.
    if (Count == MaxPlans) return nullptr;
    static std::vector<std::unique_ptr<FFlatPlan>> Owned;
    auto Plan = std::make_unique<FFlatPlan>();
    Plan->Struct = Struct;
    Plan->bFlat = PlanMembers(Struct, true, *Plan, Plan->Top);
    if (!Plan->bFlat)
    {
        Plan->Top.clear();
        Plan->Inner.clear();
    }
    Owned.push_back(std::move(Plan));
    GPlans[Count].store(Owned.back().get(), std::memory_order_release);
    GPlanCount.store(Count + 1, std::memory_order_release);
    return Owned.back().get();
}

int64 ReadWhole(const FFlatMember& M, const void* Value)
{
    switch (M.Kind)
    {
    case EPropertyKind::Byte: return *static_cast<const uint8*>(Value);
    case EPropertyKind::Int: return *static_cast<const int32*>(Value);
    case EPropertyKind::Int64: return *static_cast<const int64*>(Value);
    default: return M.Type->ReadInteger(Value);
    }
}

void WriteWhole(const FFlatMember& M, void* Value, int64 V)
{
    switch (M.Kind)
    {
    case EPropertyKind::Byte: *static_cast<uint8*>(Value) = static_cast<uint8>(V); return;
    case EPropertyKind::Int: *static_cast<int32*>(Value) = static_cast<int32>(V); return;
    case EPropertyKind::Int64: *static_cast<int64*>(Value) = V; return;
    default: M.Type->WriteInteger(Value, V); return;
    }
}

// ---- writing --------------------------------------------------------------------------------

// The document writer's number layout of the digits D[0, Count) times 10^Exponent: plain
// decimals from 1e-4 up to below 1e15 (a whole number ends in ".0"), else d.ddde+xx.
char* LayOutDigits(char* D, int32 Count, int32 Exponent)
{
    const int32 N = Count + Exponent; // the decimal point's place after the first digit
    if (Count <= N && N <= 15)
    {
        std::memset(D + Count, '0', static_cast<size_t>(N - Count));
        D[N] = '.';
        D[N + 1] = '0';
        return D + N + 2;
    }
    if (0 < N && N <= 15)
    {
        std::memmove(D + N + 1, D + N, static_cast<size_t>(Count - N));
        D[N] = '.';
        return D + Count + 1;
    }
    if (-4 < N && N <= 0)
    {
        std::memmove(D + 2 - N, D, static_cast<size_t>(Count));
        D[0] = '0';
        D[1] = '.';
        std::memset(D + 2, '0', static_cast<size_t>(-N));
        return D + 2 - N + Count;
    }
    if (Count > 1)
    {
        std::memmove(D + 2, D + 1, static_cast<size_t>(Count - 1));
        D[1] = '.';
        D += Count + 1;
    }
    else
    {
        D += 1;
    }
    *D++ = 'e';
    int32 E = N - 1;
    *D++ = E < 0 ? '-' : '+';
    if (E < 0) E = -E;
    if (E >= 100)
    {
        *D++ = static_cast<char>('0' + E / 100);
        E %= 100;
        *D++ = static_cast<char>('0' + E / 10);
    }
    else
    {
        *D++ = static_cast<char>('0' + E / 10);
    }
    *D++ = static_cast<char>('0' + E % 10);
    return D;
}

// A float's shortest digits in the document writer's layout.
void AppendShortest(FString& Out, float Value)
{
    char Scientific[40];
    const auto Written =
        std::to_chars(Scientific, Scientific + sizeof(Scientific), Value, std::chars_format::scientific);
    const char* P = Scientific;
    char Buffer[64];
    int32 Length = 0;
    if (*P == '-') Buffer[Length++] = *P++;
    char* Digits = Buffer + Length;
    int32 Count = 0;
    for (; P != Written.ptr && *P != 'e'; ++P)
        if (*P != '.') Digits[Count++] = *P;
    int32 Exponent = 0;
    std::from_chars(P + 1 + (P[1] == '+'), Written.ptr, Exponent);
    Out.append(Buffer, LayOutDigits(Digits, Count, Exponent - (Count - 1)));
}

// As the document path writes a float: its shortest digits taken as a double when they narrow
// back to the same float, else the float's exact value; that double in the document writer's
// form; null when not finite.
void AppendFloat(FString& Out, float F)
{
    if (!std::isfinite(F))
    {
        Out += "null";
        return;
    }
    if (F == 0.f)
    {
        Out += std::signbit(F) ? "-0.0" : "0.0";
        return;
    }
    // From 2^8 to 2^25 (where world coordinates live) the writer's digits of that double are the
    // float's shortest digits, for every float of the range. Elsewhere they can differ (the
    // writer's shortest form is not always the standard library's, and whole numbers past 2^25
    // keep their exact digits), and the writer's own form is taken.
    const float Magnitude = std::fabs(F);
    if (Magnitude >= 256.f && Magnitude < 33554432.f)
    {
        AppendShortest(Out, F);
        return;
    }
    char Buffer[64];
    const auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof(Buffer), F);
    double D = static_cast<double>(F);
    if (Ec == std::errc())
    {
        double Shortest = 0.0;
        const auto Parsed = std::from_chars(Buffer, End, Shortest);
        if (Parsed.ec == std::errc() && static_cast<float>(Shortest) == F) D = Shortest;
    }
    Out.append(Buffer, JsonCodec::WriteDouble(Buffer, D));
}

void AppendInteger(FString& Out, int64 Value)
{
    char Buffer[24];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
    Out.append(Buffer, Result.ptr);
}

void AppendScalar(FString& Out, const FFlatMember& M, const void* Value)
{
    switch (M.Kind)
    {
    case EPropertyKind::Bool: Out += *static_cast<const bool*>(Value) ? "true" : "false"; return;
    case EPropertyKind::Float: AppendFloat(Out, *static_cast<const float*>(Value)); return;
    case EPropertyKind::Enum:
    {
        // The short name of the first entry of that value; empty for a value without one.
        const int64 V = ReadWhole(M, Value);
        Out += '"';
        for (const auto& [Listed, Name] : M.Names)
            if (Listed == V)
            {
                Out += Name;
                break;
            }
        Out += '"';
        return;
    }
    default: AppendInteger(Out, ReadWhole(M, Value)); return;
    }
}

void AppendMembers(FString& Out, const FFlatPlan& Plan, const FFlatMember* Members, int32 Count, const void* Container,
                   int32 Depth)
{
    Out += '{';
    for (int32 I = 0; I < Count; ++I)
    {
        const FFlatMember& M = Members[I];
        Out += M.Lead;
        const void* Value = static_cast<const uint8*>(Container) + M.Offset;
        if (M.Kind == EPropertyKind::Struct)
            AppendMembers(Out, Plan, Plan.Inner.data() + M.First, M.Count, Value, Depth + 1);
        else AppendScalar(Out, M, Value);
    }
    Out += Depth == 0 ? "\n}" : "\n\t}";
}

// ---- reading --------------------------------------------------------------------------------

// A value of the text: scalars with their contents, objects and arrays by kind. The members of
// the top object are kept, and those of objects directly inside it; deeper values are only
// checked by the parser.
struct FJsonValue
{
    enum class EKind : uint8
    {
        Null,
        Bool,
        Unsigned,
        Integer,
        Float,
        String,
        Object,
        Array,
    };
    EKind Kind = EKind::Null;
    bool B = false;
    uint64 U = 0;
    int64 I = 0;
    double D = 0.0;
    FString S;
    // Object members as an index range into the member list of the next level.
    int32 First = 0, Count = 0;
};

struct FJsonMember
{
    FString Key;
    FJsonValue Value;
};

// The kept part of a text: the members of its top object, and those of objects directly inside
// it. A repeated key keeps its first place and takes the last value, as the engine's document
// does.
struct FPayloadDoc
{
    std::vector<FJsonMember> Top;
    std::vector<FJsonMember> Inner;
    FString Key;

    void Clear()
    {
        Top.clear();
        Inner.clear();
    }
};

// Accepts exactly the texts the engine's JSON parser accepts (RFC 8259, an optional UTF-8 byte
// order mark, no comments, strings of well-formed UTF-8, numbers that fit a double) and keeps
// what FPayloadDoc holds. Nesting is followed on a stack of its own, so depth costs no recursion.
class FPayloadParser
{
public:
    FPayloadParser(std::string_view Text, FPayloadDoc& InDoc)
        : P(Text.data()), End(Text.data() + Text.size()), Doc(InDoc)
    {
    }

    // True for one JSON object followed by nothing but white space.
    [[gnu::noinline]] bool Parse()
    {
        Doc.Clear();
        Stack.clear();
        if (P != End && static_cast<uint8>(*P) == 0xEF)
        {
            if (End - P < 3 || static_cast<uint8>(P[1]) != 0xBB || static_cast<uint8>(P[2]) != 0xBF) return false;
            P += 3;
        }
        SkipSpace();
        if (P == End || *P != '{') return false;
        if (!Value(FSlot{})) return false;
        while (!Stack.empty())
        {
            SkipSpace();
            if (P == End) return false;
            FFrame& Frame = Stack.back();
            if (*P == (Frame.bObject ? '}' : ']'))
            {
                ++P;
                Stack.pop_back();
                continue;
            }
            if (!Frame.bFirst)
            {
                if (*P != ',') return false;
                ++P;
                SkipSpace();
                if (P == End) return false;
            }
            Frame.bFirst = false;
            FSlot Slot;
            if (Frame.bObject)
            {
                const bool bKeep = Stack.size() == 1 || Frame.Owner >= 0;
                if (*P != '"' || !String(bKeep ? &Doc.Key : nullptr)) return false;
                SkipSpace();
                if (P == End || *P != ':') return false;
                ++P;
                SkipSpace();
                if (Stack.size() == 1) Slot = {&Doc.Top, Place(Doc.Top, 0, static_cast<int32>(Doc.Top.size()))};
                else if (Frame.Owner >= 0)
                {
                    FJsonValue& Parent = Doc.Top[static_cast<size_t>(Frame.Owner)].Value;
                    Slot = {&Doc.Inner, Place(Doc.Inner, Parent.First, Parent.Count)};
                    Parent.Count = static_cast<int32>(Doc.Inner.size()) - Parent.First;
                }
            }
            if (P == End || !Value(Slot)) return false;
        }
        SkipSpace();
        return P == End;
    }

private:
    // Where a value goes: a member of one of the lists, or nowhere.
    struct FSlot
    {
        std::vector<FJsonMember>* List = nullptr;
        int32 Index = -1;
        FJsonValue* Get() const { return List ? &(*List)[static_cast<size_t>(Index)].Value : nullptr; }
    };
    struct FFrame
    {
        bool bObject;
        bool bFirst;
        // For an object directly inside the top one: the top member it is the value of.
        int32 Owner;
    };

    void SkipSpace()
    {
        while (P != End && (*P == ' ' || *P == '\n' || *P == '\r' || *P == '\t')) ++P;
    }

    // The member of Doc.Key among List[First, First + Count), else a new one at the end.
    int32 Place(std::vector<FJsonMember>& List, int32 First, int32 Count)
    {
        for (int32 I = First; I < First + Count; ++I)
            if (List[static_cast<size_t>(I)].Key == Doc.Key) return I;
        List.push_back({Doc.Key, FJsonValue()});
        return static_cast<int32>(List.size()) - 1;
    }

    // One value at P. Scalars are read whole; a container's opening is read and its frame
    // pushed.
    bool Value(FSlot Slot)
    {
        FJsonValue* V = Slot.Get();
        if (V) *V = FJsonValue();
        switch (*P)
        {
        case '{':
        case '[':
        {
            const bool bObject = *P == '{';
            ++P;
            int32 Owner = -1;
            if (V)
            {
                V->Kind = bObject ? FJsonValue::EKind::Object : FJsonValue::EKind::Array;
                V->First = static_cast<int32>(Doc.Inner.size());
                if (bObject && Slot.List == &Doc.Top) Owner = Slot.Index;
            }
            Stack.push_back({bObject, true, Owner});
            return true;
        }
        case '"':
            if (V) V->Kind = FJsonValue::EKind::String;
            return String(V ? &V->S : nullptr);
        case 't': return Literal("true", V, FJsonValue::EKind::Bool, true);
        case 'f': return Literal("false", V, FJsonValue::EKind::Bool, false);
        case 'n': return Literal("null", V, FJsonValue::EKind::Null, false);
        default: return Number(V);
        }
    }

    bool Literal(std::string_view Word, FJsonValue* V, FJsonValue::EKind Kind, bool bValue)
    {
        if (static_cast<size_t>(End - P) < Word.size() || std::string_view(P, Word.size()) != Word) return false;
        P += Word.size();
        if (V)
        {
            V->Kind = Kind;
            V->B = bValue;
        }
        return true;
    }

    static int32 Hex(char C)
    {
        if (C >= '0' && C <= '9') return C - '0';
        if (C >= 'a' && C <= 'f') return C - 'a' + 10;
        if (C >= 'A' && C <= 'F') return C - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\u".
    bool CodeUnit(uint32& Out)
    {
        if (End - P < 4) return false;
        Out = 0;
        for (int32 I = 0; I < 4; ++I)
        {
            const int32 D = Hex(P[I]);
            if (D < 0) return false;
            Out = Out * 16 + static_cast<uint32>(D);
        }
        P += 4;
        return true;
    }

    static void AppendUtf8(FString& Out, uint32 C)
    {
        if (C < 0x80) Out += static_cast<char>(C);
        else if (C < 0x800)
        {
            Out += static_cast<char>(0xC0 | (C >> 6));
            Out += static_cast<char>(0x80 | (C & 0x3F));
        }
        else if (C < 0x10000)
        {
            Out += static_cast<char>(0xE0 | (C >> 12));
            Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (C & 0x3F));
        }
        else
        {
            Out += static_cast<char>(0xF0 | (C >> 18));
            Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
            Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (C & 0x3F));
        }
    }

    // The byte count of the well-formed UTF-8 sequence at P (its first byte 0x80 or above), or 0.
    size_t Utf8Length() const
    {
        const auto B = [this](ptrdiff_t I) { return static_cast<uint8>(P[I]); };
        const auto In = [](uint8 C, uint8 Lo, uint8 Hi) { return C >= Lo && C <= Hi; };
        const ptrdiff_t Left = End - P;
        const uint8 C = B(0);
        if (In(C, 0xC2, 0xDF)) return Left >= 2 && In(B(1), 0x80, 0xBF) ? 2 : 0;
        if (In(C, 0xE0, 0xEF))
        {
            if (Left < 3) return 0;
            const uint8 Lo = C == 0xE0 ? 0xA0 : 0x80, Hi = C == 0xED ? 0x9F : 0xBF;
            return In(B(1), Lo, Hi) && In(B(2), 0x80, 0xBF) ? 3 : 0;
        }
        if (In(C, 0xF0, 0xF4))
        {
            if (Left < 4) return 0;
            const uint8 Lo = C == 0xF0 ? 0x90 : 0x80, Hi = C == 0xF4 ? 0x8F : 0xBF;
            return In(B(1), Lo, Hi) && In(B(2), 0x80, 0xBF) && In(B(3), 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    // A string at P (its opening quote), decoded into Out when given.
    bool String(FString* Out)
    {
        if (Out) Out->clear();
        ++P;
        for (;;)
        {
            const char* Run = P;
            while (P != End && *P != '"' && *P != '\\' && static_cast<uint8>(*P) >= 0x20 &&
                   static_cast<uint8>(*P) < 0x80)
                ++P;
            if (Out) Out->append(Run, P);
            if (P == End) return false;
            const auto C = static_cast<uint8>(*P);
            if (C == '"')
            {
                ++P;
                return true;
            }
            if (C < 0x20) return false;
            if (C >= 0x80)
            {
                const size_t N = Utf8Length();
                if (N == 0) return false;
                if (Out) Out->append(P, N);
                P += static_cast<ptrdiff_t>(N);
                continue;
            }
            // An escape.
            if (++P == End) return false;
            const char E = *P++;
            char Plain = 0;
            switch (E)
            {
            case '"': Plain = '"'; break;
            case '\\': Plain = '\\'; break;
            case '/': Plain = '/'; break;
            case 'b': Plain = '\b'; break;
            case 'f': Plain = '\f'; break;
            case 'n': Plain = '\n'; break;
            case 'r': Plain = '\r'; break;
            case 't': Plain = '\t'; break;
            case 'u':
            {
                uint32 Unit = 0;
                if (!CodeUnit(Unit)) return false;
                if (Unit >= 0xDC00 && Unit <= 0xDFFF) return false;
                if (Unit >= 0xD800 && Unit <= 0xDBFF)
                {
                    uint32 Low = 0;
                    if (End - P < 2 || P[0] != '\\' || P[1] != 'u') return false;
                    P += 2;
                    if (!CodeUnit(Low) || Low < 0xDC00 || Low > 0xDFFF) return false;
                    Unit = 0x10000 + ((Unit - 0xD800) << 10) + (Low - 0xDC00);
                }
                if (Out) AppendUtf8(*Out, Unit);
                continue;
            }
            default: return false;
            }
            if (Out) *Out += Plain;
        }
    }

    static bool IsDigit(char C) { return C >= '0' && C <= '9'; }

    // A number at P: integers exactly when they fit 64 bits, else as a double; a number beyond
    // the double range refuses the whole text.
    bool Number(FJsonValue* V)
    {
        const char* Start = P;
        const bool bNegative = *P == '-';
        if (bNegative) ++P;
        if (P == End || !IsDigit(*P)) return false;
        if (*P == '0') ++P;
        else
            while (P != End && IsDigit(*P)) ++P;
        bool bFloat = false;
        if (P != End && *P == '.')
        {
            ++P;
            if (P == End || !IsDigit(*P)) return false;
            while (P != End && IsDigit(*P)) ++P;
            bFloat = true;
        }
        if (P != End && (*P == 'e' || *P == 'E'))
        {
            ++P;
            if (P != End && (*P == '+' || *P == '-')) ++P;
            if (P == End || !IsDigit(*P)) return false;
            while (P != End && IsDigit(*P)) ++P;
            bFloat = true;
        }
        if (!bFloat)
        {
            // Accumulated as a magnitude; a carry past 64 bits falls back to a double.
            uint64 Magnitude = 0;
            bool bFits = true;
            for (const char* D = Start + (bNegative ? 1 : 0); D != P && bFits; ++D)
            {
                const auto Digit = static_cast<uint64>(*D - '0');
                if (Magnitude > (UINT64_MAX - Digit) / 10) bFits = false;
                else Magnitude = Magnitude * 10 + Digit;
            }
            if (bFits && !bNegative)
            {
                if (V)
                {
                    V->Kind = FJsonValue::EKind::Unsigned;
                    V->U = Magnitude;
                }
                return true;
            }
            if (bFits && Magnitude <= static_cast<uint64>(INT64_MAX) + 1)
            {
                if (V)
                {
                    V->Kind = FJsonValue::EKind::Integer;
                    V->I = Magnitude == static_cast<uint64>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64>(Magnitude);
                }
                return true;
            }
        }
        double D = 0.0;
        const auto [Stop, Ec] = std::from_chars(Start, P, D);
        if (Ec != std::errc() || Stop != P)
        {
            // Out of range: the C library's reading decides, as it does for the engine's
            // parser, which takes a result below the range and refuses one above it.
            const FString Token(Start, P);
            D = std::strtod(Token.c_str(), nullptr);
        }
        if (!std::isfinite(D)) return false;
        if (V)
        {
            V->Kind = FJsonValue::EKind::Float;
            V->D = D;
        }
        return true;
    }

    const char* P;
    const char* End;
    FPayloadDoc& Doc;
    std::vector<FFrame> Stack;
};

// The text's members as the converter finds them: an exact key first, else the first equal
// ignoring ASCII case.
const FJsonValue* FindMember(const FJsonMember* Members, int32 Count, std::string_view Key)
{
    const FJsonValue* Loose = nullptr;
    for (int32 I = 0; I < Count; ++I)
    {
        if (Members[I].Key == Key) return &Members[I].Value;
        if (!Loose && AsciiEqualsIgnoreCase(Members[I].Key, Key)) Loose = &Members[I].Value;
    }
    return Loose;
}

// The converter's reading of one member: null keeps the value; a value of another kind is
// refused (false), which ends the reading.
bool ToDouble(const FJsonValue& V, double& Out)
{
    double D = 0.0;
    if (V.Kind == FJsonValue::EKind::Unsigned) D = static_cast<double>(V.U);
    else if (V.Kind == FJsonValue::EKind::Integer) D = static_cast<double>(V.I);
    else if (V.Kind == FJsonValue::EKind::Float) D = V.D;
    else return false;
    if (!std::isfinite(D)) return false;
    Out = D;
    return true;
}

bool ReadInteger(const FJsonValue& V, int64 Min, int64 Max, int64& Out)
{
    int64 Value = 0;
    if (V.Kind == FJsonValue::EKind::Unsigned)
    {
        if (V.U > static_cast<uint64>(INT64_MAX)) return false;
        Value = static_cast<int64>(V.U);
    }
    else if (V.Kind == FJsonValue::EKind::Integer)
    {
        Value = V.I;
    }
    else if (V.Kind == FJsonValue::EKind::Float)
    {
        // Whole numbers only, and only where a double still tells them apart.
        constexpr double ExactLimit = 9007199254740992.0;
        if (!std::isfinite(V.D) || V.D != std::trunc(V.D) || std::fabs(V.D) > ExactLimit) return false;
        Value = static_cast<int64>(V.D);
    }
    else
    {
        return false;
    }
    if (Value < Min || Value > Max) return false;
    Out = Value;
    return true;
}

bool ReadFloatValue(const FJsonValue& V, float& Out)
{
    // Doubles just past FLT_MAX still round to it; from half an ulp past it they would not.
    const double Overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    double D = 0.0;
    if (!ToDouble(V, D) || std::fabs(D) >= Overflow) return false;
    Out = D > FLT_MAX ? FLT_MAX : D < -FLT_MAX ? -FLT_MAX : static_cast<float>(D);
    return true;
}

// As UEnum::TryParseValueName: the first entry whose qualified or short name the text spells,
// ignoring ASCII case ("None" being the none name), and only a listed value below _MAX.
bool ReadEnum(const FJsonValue& V, const FFlatMember& M, void* Value)
{
    if (V.Kind != FJsonValue::EKind::String || V.S.empty()) return false;
    const std::string_view Wanted = AsciiEqualsIgnoreCase(V.S, "None") ? std::string_view() : std::string_view(V.S);
    for (size_t I = 0; I < M.Names.size(); ++I)
    {
        if (AsciiEqualsIgnoreCase(M.Qualified[I], Wanted) ||
            (M.ShortIsNone[I] ? Wanted.empty() : AsciiEqualsIgnoreCase(M.Names[I].second, Wanted)))
        {
            const int64 Parsed = M.Names[I].first;
            if (Parsed < 0 || Parsed >= M.MaxValue) return false;
            WriteWhole(M, Value, Parsed);
            return true;
        }
    }
    return false;
}

// One scalar member; null keeps the value, a value of another kind is refused.
[[gnu::always_inline]] inline bool ReadScalar(const FJsonValue& V, const FFlatMember& M, void* Value)
{
    if (V.Kind == FJsonValue::EKind::Null) return true;
    switch (M.Kind)
    {
    case EPropertyKind::Bool:
        if (V.Kind != FJsonValue::EKind::Bool) return false;
        *static_cast<bool*>(Value) = V.B;
        return true;
    case EPropertyKind::Float: return ReadFloatValue(V, *static_cast<float*>(Value));
    case EPropertyKind::Enum: return ReadEnum(V, M, Value);
    default:
    {
        const int64 Min = M.Kind == EPropertyKind::Byte ? 0 : M.Kind == EPropertyKind::Int ? INT32_MIN : INT64_MIN;
        const int64 Max = M.Kind == EPropertyKind::Byte ? 255 : M.Kind == EPropertyKind::Int ? INT32_MAX : INT64_MAX;
        int64 Parsed = 0;
        if (!ReadInteger(V, Min, Max, Parsed)) return false;
        WriteWhole(M, Value, Parsed);
        return true;
    }
    }
}

// Each member in declaration order, stopping at the first of a wrong kind; a nested struct
// reads in place under the same rule.
bool ReadMembers(const FPayloadDoc& Doc, const FFlatPlan& Plan, void* Container)
{
    const FJsonMember* Top = Doc.Top.data();
    const auto TopCount = static_cast<int32>(Doc.Top.size());
    for (const FFlatMember& M : Plan.Top)
    {
        const FJsonValue* V = FindMember(Top, TopCount, M.Key);
        if (!V) continue;
        void* Value = static_cast<uint8*>(Container) + M.Offset;
        if (M.Kind != EPropertyKind::Struct)
        {
            if (!ReadScalar(*V, M, Value)) return false;
            continue;
        }
        if (V->Kind == FJsonValue::EKind::Null) continue;
        if (V->Kind != FJsonValue::EKind::Object) return false;
        const FJsonMember* Inner = Doc.Inner.data() + V->First;
        for (int32 I = 0; I < M.Count; ++I)
        {
            const FFlatMember& N = Plan.Inner[static_cast<size_t>(M.First + I)];
            const FJsonValue* NV = FindMember(Inner, V->Count, N.Key);
            if (NV && !ReadScalar(*NV, N, static_cast<uint8*>(Value) + N.Offset)) return false;
        }
    }
    return true;
}
} // namespace

bool Write(const UScriptStruct* Struct, const void* Data, FString& Out)
{
    if (!GEnabled.load(std::memory_order_relaxed)) return false;
    const FFlatPlan* Plan = PlanOf(Struct);
    if (!Plan || !Plan->bFlat) return false;
    FString Json;
    Json.reserve(384);
    AppendMembers(Json, *Plan, Plan->Top.data(), static_cast<int32>(Plan->Top.size()), Data, 0);
    Out = std::move(Json);
    return true;
}

std::optional<bool> Read(const FString& Json, const UScriptStruct* Struct, void* Data)
{
    if (!GEnabled.load(std::memory_order_relaxed)) return std::nullopt;
    const FFlatPlan* Plan = PlanOf(Struct);
    if (!Plan || !Plan->bFlat) return std::nullopt;
    // Kept per thread: the lists keep their room from one text to the next.
    thread_local FPayloadDoc Doc;
    FPayloadDoc& Kept = Doc;
    if (!FPayloadParser(Json, Kept).Parse()) return false;
    return ReadMembers(Kept, *Plan, Data);
}

void SetEnabled(bool bEnabled) { GEnabled.store(bEnabled, std::memory_order_relaxed); }
} // namespace JsonFlatStruct
