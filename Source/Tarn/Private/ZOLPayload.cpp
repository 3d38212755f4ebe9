#include "ZOLPayload.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "Serialization/JsonObjectConverter.h"

// The action payloads (hit, hit answer, movement) are written and read here directly, without
// a document in between: they are the frequent messages. Their text is, byte for byte, what the
// engine's JSON object converter makes of the same structs (key rule, number forms, pretty
// layout), and reading accepts and refuses exactly what the converter does. The session payload
// is rare and stays with the converter.

namespace
{
// ---- writing --------------------------------------------------------------------------------

// The pretty layout of the engine's writer: "{", a line per member indented by tabs,
// `"key": value`, members separated by ",", the closing brace on its own line.
class FPayloadWriter
{
public:
    explicit FPayloadWriter(FString& InOut) : Out(InOut) {}

    void Begin()
    {
        Out += '{';
        ++Depth;
        bFirst = true;
    }
    void End()
    {
        --Depth;
        Out += '\n';
        Out.append(static_cast<size_t>(Depth), '\t');
        Out += '}';
        bFirst = false;
    }
    void Key(std::string_view Name)
    {
        Out += bFirst ? "\n" : ",\n";
        bFirst = false;
        Out.append(static_cast<size_t>(Depth), '\t');
        Out += '"';
        Out += Name;
        Out += "\": ";
    }
    void Int(std::string_view Name, int32 Value)
    {
        Key(Name);
        char Buffer[16];
        const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
        Out.append(Buffer, Result.ptr);
    }
    void Bool(std::string_view Name, bool Value)
    {
        Key(Name);
        Out += Value ? "true" : "false";
    }
    void Float(std::string_view Name, float Value)
    {
        Key(Name);
        AppendFloat(Value);
    }
    // Enumerator names are identifiers: nothing in them needs escaping.
    void Identifier(std::string_view Name, std::string_view Text)
    {
        Key(Name);
        Out += '"';
        Out += Text;
        Out += '"';
    }
    void Vector(std::string_view Name, const FVector& V)
    {
        Key(Name);
        Begin();
        Float("x", V.X);
        Float("y", V.Y);
        Float("z", V.Z);
        End();
    }
    void Rotator(std::string_view Name, const FRotator& R)
    {
        Key(Name);
        Begin();
        Float("pitch", R.Pitch);
        Float("yaw", R.Yaw);
        Float("roll", R.Roll);
        End();
    }

private:
    // As the engine writes a float: its shortest digits taken as a double when they narrow
    // back to the same float, else the float's exact value; that double in the JSON writer's
    // number form; null when not finite.
    void AppendFloat(float F)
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
        // From 2^8 to 2^25 (where world coordinates live) the float's shortest digits are the
        // writer's digits of that double, for every float of the range: they are laid out
        // directly. Elsewhere the writer's digits can be longer, and the double is written.
        const float Magnitude = std::fabs(F);
        if (Magnitude >= 256.f && Magnitude < 33554432.f)
        {
            AppendShortestDigits(F);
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
        char* Written = nlohmann::detail::to_chars(Buffer, Buffer + sizeof(Buffer), D);
        Out.append(Buffer, Written);
    }

    // The float's shortest digits ("d.ddde+x" from the standard library) in the JSON writer's
    // layout.
    void AppendShortestDigits(float F)
    {
        char Scientific[32];
        const auto Written = std::to_chars(Scientific, Scientific + sizeof(Scientific), F, std::chars_format::scientific);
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
        char* End = nlohmann::detail::dtoa_impl::format_buffer(Digits, Count, Exponent - (Count - 1), -4, 15);
        Out.append(Buffer, End);
    }

    FString& Out;
    int32 Depth = 0;
    bool bFirst = true;
};

// The names and values of EItem as reflection lists them, the engine-added _MAX entry last.
struct FItemNames
{
    struct FEntry
    {
        FString Qualified, Short;
        int64 Value;
    };
    std::vector<FEntry> Entries;
    int64 MaxValue = 0;

    static const FItemNames& Get()
    {
        static const FItemNames Names = [] {
            FItemNames N;
            const UEnum* Enum = StaticEnum<EItem>();
            for (int32 I = 0; I < Enum->NumEnums(); ++I)
                N.Entries.push_back({Enum->GetNameByIndex(I).GetPlainText(), Enum->GetNameStringByIndex(I),
                                     Enum->GetValueByIndex(I)});
            N.MaxValue = Enum->GetMaxEnumValue();
            return N;
        }();
        return Names;
    }

    // The short name of a value; empty for a value without one.
    std::string_view NameOf(EItem Item) const
    {
        const auto Value = static_cast<int64>(Item);
        for (const FEntry& E : Entries)
            if (E.Value == Value) return E.Short;
        return {};
    }

    // A listed value (never _MAX) named by its short or qualified name, ignoring ASCII case.
    bool Parse(std::string_view Text, int64& Out) const
    {
        // "None" in any case is the none name, which names nothing.
        if (Text.empty() || AsciiEqualsIgnoreCase(Text, "None")) return false;
        for (const FEntry& E : Entries)
            if (AsciiEqualsIgnoreCase(Text, E.Qualified) || AsciiEqualsIgnoreCase(Text, E.Short))
            {
                if (E.Value < 0 || E.Value >= MaxValue) return false;
                Out = E.Value;
                return true;
            }
        return false;
    }
};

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
    bool Parse()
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
            while (P != End && *P != '"' && *P != '\\' && static_cast<uint8>(*P) >= 0x20 && static_cast<uint8>(*P) < 0x80)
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

bool ReadInt32(const FJsonValue& V, int32& Out)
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
    if (Value < INT32_MIN || Value > INT32_MAX) return false;
    Out = static_cast<int32>(Value);
    return true;
}

bool ReadBool(const FJsonValue& V, bool& Out)
{
    if (V.Kind != FJsonValue::EKind::Bool) return false;
    Out = V.B;
    return true;
}

bool ReadFloat(const FJsonValue& V, float& Out)
{
    // Doubles just past FLT_MAX still round to it; from half an ulp past it they would not.
    const double Overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    double D = 0.0;
    if (!ToDouble(V, D) || std::fabs(D) >= Overflow) return false;
    Out = D > FLT_MAX ? FLT_MAX : D < -FLT_MAX ? -FLT_MAX : static_cast<float>(D);
    return true;
}

bool ReadItem(const FJsonValue& V, EItem& Out)
{
    int64 Value = 0;
    if (V.Kind != FJsonValue::EKind::String || !FItemNames::Get().Parse(V.S, Value)) return false;
    Out = static_cast<EItem>(Value);
    return true;
}

// Reads a member of Members[0, Count) with Read, keeping the value when absent or null.
template <typename T, typename Fn>
bool Member(const FJsonMember* Members, int32 Count, std::string_view Key, T& Value, Fn&& Read)
{
    const FJsonValue* V = FindMember(Members, Count, Key);
    return !V || V->Kind == FJsonValue::EKind::Null || Read(*V, Value);
}

// A nested struct reads in place, member by member, stopping at the first wrong kind.
template <typename Fn>
bool Nested(const FPayloadDoc& Doc, std::string_view Key, Fn&& ReadMembers)
{
    const FJsonValue* V = FindMember(Doc.Top.data(), static_cast<int32>(Doc.Top.size()), Key);
    if (!V || V->Kind == FJsonValue::EKind::Null) return true;
    if (V->Kind != FJsonValue::EKind::Object) return false;
    return ReadMembers(Doc.Inner.data() + V->First, V->Count);
}

bool ReadVector(const FPayloadDoc& Doc, std::string_view Key, FVector& Out)
{
    return Nested(Doc, Key, [&Out](const FJsonMember* M, int32 N) {
        return Member(M, N, "x", Out.X, ReadFloat) && Member(M, N, "y", Out.Y, ReadFloat) &&
               Member(M, N, "z", Out.Z, ReadFloat);
    });
}

bool ReadRotator(const FPayloadDoc& Doc, std::string_view Key, FRotator& Out)
{
    return Nested(Doc, Key, [&Out](const FJsonMember* M, int32 N) {
        return Member(M, N, "pitch", Out.Pitch, ReadFloat) && Member(M, N, "yaw", Out.Yaw, ReadFloat) &&
               Member(M, N, "roll", Out.Roll, ReadFloat);
    });
}

// Reads the struct's members in declaration order with Read(Doc, Top, Count); a text that is
// not one JSON object changes nothing.
template <typename Fn>
void ReadPayload(const FString& Json, Fn&& Read)
{
    // Kept per thread: the lists keep their room from one message to the next.
    thread_local FPayloadDoc Doc;
    if (!FPayloadParser(Json, Doc).Parse()) return;
    // A partial read is the documented outcome, so where it stopped is not needed.
    (void)Read(Doc, Doc.Top.data(), static_cast<int32>(Doc.Top.size()));
}

// ---- zlib -----------------------------------------------------------------------------------

constexpr uInt ChunkBytes = 32768;

FPayloadZlibAlloc GAlloc = nullptr;
FPayloadZlibFree GFree = nullptr;

std::string ZlibFailure(const char* What, int Code, const char* Message)
{
    // zlib leaves the message null for some returns (a buffer error, say).
    return std::string("Exception during zlib ") + What + ": (" + std::to_string(Code) + ") " +
           (Message ? Message : "");
}

void SetError(std::string* OutError, std::string Text)
{
    if (OutError) *OutError = std::move(Text);
}

// One zlib stream per thread and direction, made on first use and reset between uses: a
// stream's state is a few hundred kilobytes, and making it anew for every sample cost more
// than the compression. Made again when the allocator seam changes.
class FZlibStream
{
public:
    explicit FZlibStream(bool bInDeflate) : bDeflate(bInDeflate) {}
    ~FZlibStream() { Release(); }
    FZlibStream(const FZlibStream&) = delete;
    FZlibStream& operator=(const FZlibStream&) = delete;

    // The stream, ready for a new input; null when it cannot be made.
    z_stream* Acquire()
    {
        if (bReady && (Alloc != GAlloc || Free != GFree)) Release();
        if (bReady)
        {
            if ((bDeflate ? deflateReset(&Stream) : inflateReset(&Stream)) == Z_OK) return &Stream;
            Release();
        }
        Stream = z_stream{};
        Stream.zalloc = Alloc = GAlloc;
        Stream.zfree = Free = GFree;
        Stream.opaque = Z_NULL;
        if ((bDeflate ? deflateInit(&Stream, Z_BEST_COMPRESSION) : inflateInit(&Stream)) != Z_OK) return nullptr;
        bReady = true;
        return &Stream;
    }

private:
    void Release()
    {
        if (!bReady) return;
        if (bDeflate) deflateEnd(&Stream);
        else inflateEnd(&Stream);
        bReady = false;
    }

    bool bDeflate;
    bool bReady = false;
    z_stream Stream{};
    FPayloadZlibAlloc Alloc = nullptr;
    FPayloadZlibFree Free = nullptr;
};

thread_local FZlibStream GDeflater(true);
thread_local FZlibStream GInflater(false);
} // namespace

namespace
{
// One payload object; Members writes what is in it.
template <typename Fn>
FString WritePayload(Fn&& Members)
{
    FString Json;
    Json.reserve(384);
    FPayloadWriter W(Json);
    W.Begin();
    Members(W);
    W.End();
    return Json;
}
} // namespace

FString HitToJson(const FHit& Hit)
{
    return WritePayload([&Hit](FPayloadWriter& W) {
        W.Int("damagePoint", Hit.DamagePoint);
        W.Float("radius", Hit.Radius);
        W.Vector("location", Hit.Location);
        W.Int("causerPhotonNr", Hit.CauserPhotonNr);
    });
}

FString HitReturnToJson(const FHitReturn& HitReturn)
{
    return WritePayload([&HitReturn](FPayloadWriter& W) {
        W.Int("overlapedPhotonNr", HitReturn.OverlapedPhotonNr);
        W.Int("causerPhotonNr", HitReturn.CauserPhotonNr);
    });
}

FString UserMovementToJson(const FUserMovement& UserMovement)
{
    return WritePayload([&UserMovement](FPayloadWriter& W) {
        W.Int("count", UserMovement.Count);
        W.Bool("jump", UserMovement.Jump);
        W.Bool("riding", UserMovement.Riding);
        W.Identifier("item", FItemNames::Get().NameOf(UserMovement.Item));
        W.Vector("goal", UserMovement.Goal);
        W.Vector("location", UserMovement.Location);
        W.Rotator("direction", UserMovement.Direction);
    });
}

FString UserSessionToJson(const FUserSession& UserSession)
{
    FString Json;
    if (!FJsonObjectConverter::UStructToJsonObjectString(UserSession, Json)) return FString();
    return Json;
}

void JsonToHit(FHit& Hit, const FString& Json)
{
    ReadPayload(Json, [&Hit](const FPayloadDoc& Doc, const FJsonMember* M, int32 N) {
        return Member(M, N, "damagePoint", Hit.DamagePoint, ReadInt32) && Member(M, N, "radius", Hit.Radius, ReadFloat) &&
               ReadVector(Doc, "location", Hit.Location) && Member(M, N, "causerPhotonNr", Hit.CauserPhotonNr, ReadInt32);
    });
}

void JsonToHitReturn(FHitReturn& HitReturn, const FString& Json)
{
    ReadPayload(Json, [&HitReturn](const FPayloadDoc&, const FJsonMember* M, int32 N) {
        return Member(M, N, "overlapedPhotonNr", HitReturn.OverlapedPhotonNr, ReadInt32) &&
               Member(M, N, "causerPhotonNr", HitReturn.CauserPhotonNr, ReadInt32);
    });
}

void JsonToUserMovement(FUserMovement& UserMovement, const FString& Json)
{
    ReadPayload(Json, [&UserMovement](const FPayloadDoc& Doc, const FJsonMember* M, int32 N) {
        return Member(M, N, "count", UserMovement.Count, ReadInt32) && Member(M, N, "jump", UserMovement.Jump, ReadBool) &&
               Member(M, N, "riding", UserMovement.Riding, ReadBool) && Member(M, N, "item", UserMovement.Item, ReadItem) &&
               ReadVector(Doc, "goal", UserMovement.Goal) && ReadVector(Doc, "location", UserMovement.Location) &&
               ReadRotator(Doc, "direction", UserMovement.Direction);
    });
}

void JsonToUserSession(FUserSession& UserSession, const FString& Json)
{
    // A partial read is the documented outcome, so the result is not needed.
    (void)FJsonObjectConverter::JsonObjectStringToUStruct(Json, &UserSession);
}

void SetPayloadZlibAllocator(FPayloadZlibAlloc Alloc, FPayloadZlibFree Free)
{
    // zlib needs both or neither.
    GAlloc = Alloc && Free ? Alloc : nullptr;
    GFree = Alloc && Free ? Free : nullptr;
}

std::string CompressString(const std::string& Input, std::string* OutError)
{
    if (OutError) OutError->clear();
    z_stream* Stream = GDeflater.Acquire();
    if (!Stream)
    {
        SetError(OutError, "deflateInit failed while compressing.");
        return std::string();
    }
    if (Input.size() > UINT_MAX)
    {
        SetError(OutError, ZlibFailure("compression", Z_BUF_ERROR, "input too large"));
        return std::string();
    }

    Stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.data()));
    Stream->avail_in = static_cast<uInt>(Input.size());
    // Room for the whole stream: one call finishes it, and the bytes are the same however the
    // output is offered.
    std::string Output(deflateBound(Stream, static_cast<uLong>(Input.size())), '\0');
    std::size_t Produced = 0;
    int Result = Z_OK;
    do
    {
        if (Produced == Output.size()) Output.resize(Output.size() + ChunkBytes);
        const std::size_t Room = Output.size() - Produced;
        const uInt Offer = Room > UINT_MAX ? UINT_MAX : static_cast<uInt>(Room);
        Stream->next_out = reinterpret_cast<Bytef*>(Output.data() + Produced);
        Stream->avail_out = Offer;
        Result = deflate(Stream, Z_FINISH);
        Produced += Offer - Stream->avail_out;
    } while (Result == Z_OK);

    if (Result != Z_STREAM_END)
    {
        SetError(OutError, ZlibFailure("compression", Result, Stream->msg));
        return std::string();
    }
    Output.resize(Produced);
    return Output;
}

std::string DecompressString(const std::string& Input, std::string* OutError, std::size_t MaxBytes)
{
    if (OutError) OutError->clear();
    z_stream* Stream = GInflater.Acquire();
    if (!Stream)
    {
        SetError(OutError, "inflateInit failed while decompressing.");
        return std::string();
    }
    if (Input.size() > UINT_MAX)
    {
        SetError(OutError, ZlibFailure("decompression", Z_BUF_ERROR, "input too large"));
        return std::string();
    }

    Stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.data()));
    Stream->avail_in = static_cast<uInt>(Input.size());
    // A movement text is a few times its stream; the buffer grows when it is more.
    // Offered at most one byte past the limit: enough to see it crossed, never more.
    const std::size_t Ceiling = MaxBytes < SIZE_MAX ? MaxBytes + 1 : MaxBytes;
    std::string Output;
    std::size_t Produced = 0;
    int Result = Z_OK;
    bool bOverLimit = false;
    do
    {
        if (Produced == Output.size())
        {
            const std::size_t Grown = std::max<std::size_t>(1024, std::max(Output.size() * 2, Input.size() * 4));
            Output.resize(std::min(Grown, Ceiling));
        }
        const std::size_t Room = std::min<std::size_t>(Output.size() - Produced, ChunkBytes);
        const uInt Offer = static_cast<uInt>(Room);
        Stream->next_out = reinterpret_cast<Bytef*>(Output.data() + Produced);
        Stream->avail_out = Offer;
        Result = inflate(Stream, Z_NO_FLUSH);
        Produced += Offer - Stream->avail_out;
        bOverLimit = Produced > MaxBytes;
    } while (Result == Z_OK && !bOverLimit);

    if (bOverLimit)
    {
        SetError(OutError, "Inflated payload exceeds " + std::to_string(MaxBytes) + " bytes.");
        return std::string();
    }
    if (Result != Z_STREAM_END)
    {
        SetError(OutError, ZlibFailure("decompression", Result, Stream->msg));
        return std::string();
    }
    Output.resize(Produced);
    return Output;
}
