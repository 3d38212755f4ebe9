/*
 * Gives read-only access to parsed JSON through small value and object wrappers. Parse builds one
 * document, and each wrapper made from it carries shared ownership of that document plus a pointer
 * to its own node, so a child stays usable after its parent wrapper is gone. Nodes are pointed at,
 * not copied. The TryGet calls report failure with false, while the plain getters turn it into an
 * empty, zero, false or null result.
 */
#include "Serialization/JsonReader.h"

#include <limits>

#include "Serialization/JsonCodec.h"

using JsonCodec::FJson;

// Value points into the tree that Document owns, so the two must travel together. The tree is
// const because changing a container could move its elements and leave Value dangling.
struct FJsonNodeRef
{
    std::shared_ptr<const FJson> Document;
    const FJson* Value = nullptr;
};

namespace
{
// Value must be a node inside From's document, since its address is kept; a reference to a
// temporary or a copy would dangle. From is dereferenced unchecked and must not be null.
std::shared_ptr<const FJsonNodeRef> RefTo(const std::shared_ptr<const FJsonNodeRef>& From, const FJson& Value)
{
    return std::make_shared<const FJsonNodeRef>(FJsonNodeRef{From->Document, &Value});
}

const FJson& NullJson()
{
    // Static, so the reference handed out stays valid after the call.
    static const FJson Null;
    return Null;
}

const FJson& Of(const std::shared_ptr<const FJsonNodeRef>& Node)
{
    // An empty node reads as JSON null, which lets the accessors below skip their own pointer
    // checks.
    return Node && Node->Value ? *Node->Value : NullJson();
}
} // namespace

// ---------------------------------------------------------------------------------------------

EJson FJsonValue::GetType() const
{
    const FJson& J = Of(Node);
    if (J.is_string()) return EJson::String;
    if (J.is_number()) return EJson::Number;
    if (J.is_boolean()) return EJson::Boolean;
    if (J.is_array()) return EJson::Array;
    if (J.is_object()) return EJson::Object;
    // Reached for an explicit null and also for a wrapper with no node, so the two look the same
    // to callers.
    return EJson::Null;
}

bool FJsonValue::TryGetString(FString& Out) const { return JsonCodec::ScalarToText(Of(Node), Out); }

FString FJsonValue::AsString() const
{
    FString S;
    return TryGetString(S) ? S : FString();
}

bool FJsonValue::TryGetNumber(double& Out) const { return JsonCodec::ToDouble(Of(Node), Out); }

bool FJsonValue::TryGetNumber(int64& Out) const
{
    return JsonCodec::ToInteger(Of(Node), std::numeric_limits<int64>::min(), std::numeric_limits<int64>::max(), Out);
}

bool FJsonValue::TryGetNumber(int32& Out) const
{
    int64 V = 0;
    // The int32 limits are applied while the value is still 64 bits wide, which makes the cast
    // below lossless. For example, 3000000000 is above 2147483647 and is refused instead of
    // wrapping to -1294967296.
    if (!JsonCodec::ToInteger(Of(Node), std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max(), V))
        return false;
    Out = static_cast<int32>(V);
    return true;
}

double FJsonValue::AsNumber() const
{
    double D = 0.0;
    return TryGetNumber(D) ? D : 0.0;
}

bool FJsonValue::TryGetBool(bool& Out) const
{
    const FJson& J = Of(Node);
    // No conversion is attempted: the number 1 or the string "true" returns false and leaves Out
    // as it was.
    if (!J.is_boolean()) return false;
    Out = J.get<bool>();
    return true;
}

bool FJsonValue::AsBool() const
{
    bool B = false;
    return TryGetBool(B) && B;
}

TSharedPtr<FJsonObject> FJsonValue::AsObject() const
{
    // The new object shares this value's node, so no part of the document is copied.
    return Of(Node).is_object() ? MakeShared<FJsonObject>(Node) : nullptr;
}

TArray<TSharedPtr<FJsonValue>> FJsonValue::AsArray() const
{
    TArray<TSharedPtr<FJsonValue>> Items;
    const FJson& J = Of(Node);
    if (!J.is_array()) return Items;
    Items.reserve(J.size());
    // Item has to be bound by reference, because RefTo stores its address and a loop copy would be
    // gone after each pass.
    for (const FJson& Item : J) Items.Add(MakeShared<FJsonValue>(RefTo(Node, Item)));
    return Items;
}

// ---------------------------------------------------------------------------------------------

TSharedPtr<FJsonObject> FJsonObject::Parse(const FString& Text)
{
    auto Document = std::make_shared<FJson>();
    if (!JsonCodec::Parse(Text, *Document) || !Document->is_object()) return nullptr;
    // Taken before Document is moved from in the next statement. Moving the shared pointer
    // transfers ownership without relocating the tree, so Root stays valid.
    const FJson* Root = Document.get();
    return MakeShared<FJsonObject>(std::make_shared<const FJsonNodeRef>(FJsonNodeRef{std::move(Document), Root}));
}

TArray<FString> FJsonObject::GetKeys() const
{
    TArray<FString> Keys;
    const FJson& J = Of(Node);
    if (!J.is_object()) return Keys;
    for (const auto& [K, V] : J.items()) Keys.Add(FString(K));
    return Keys;
}

bool FJsonObject::HasField(const FString& Name) const { return JsonCodec::FindField(Of(Node), Name) != nullptr; }

TSharedPtr<FJsonValue> FJsonObject::TryGetField(const FString& Name) const
{
    const FJson* Field = JsonCodec::FindField(Of(Node), Name);
    return Field ? MakeShared<FJsonValue>(RefTo(Node, *Field)) : nullptr;
}

FString FJsonObject::GetStringField(const FString& Name) const
{
    TSharedPtr<FJsonValue> V = TryGetField(Name);
    return V ? V->AsString() : FString();
}

bool FJsonObject::TryGetStringField(const FString& Name, FString& Out) const
{
    TSharedPtr<FJsonValue> V = TryGetField(Name);
    // False covers both a missing field and one whose value has no text form; the numeric and
    // boolean variants below work the same way.
    return V && V->TryGetString(Out);
}

bool FJsonObject::TryGetNumberField(const FString& Name, double& Out) const
{
    TSharedPtr<FJsonValue> V = TryGetField(Name);
    return V && V->TryGetNumber(Out);
}

bool FJsonObject::TryGetNumberField(const FString& Name, int64& Out) const
{
    TSharedPtr<FJsonValue> V = TryGetField(Name);
    return V && V->TryGetNumber(Out);
}

bool FJsonObject::TryGetNumberField(const FString& Name, int32& Out) const
{
    TSharedPtr<FJsonValue> V = TryGetField(Name);
    return V && V->TryGetNumber(Out);
}

double FJsonObject::GetNumberField(const FString& Name) const
{
    double D = 0.0;
    // A stored 0 and a missing or non-numeric field both give 0.0; use TryGetNumberField where the
    // difference matters.
    return TryGetNumberField(Name, D) ? D : 0.0;
}

bool FJsonObject::TryGetBoolField(const FString& Name, bool& Out) const
{
    TSharedPtr<FJsonValue> V = TryGetField(Name);
    return V && V->TryGetBool(Out);
}

bool FJsonObject::GetBoolField(const FString& Name) const
{
    bool B = false;
    return TryGetBoolField(Name, B) && B;
}

TSharedPtr<FJsonObject> FJsonObject::GetObjectField(const FString& Name) const
{
    TSharedPtr<FJsonValue> V = TryGetField(Name);
    return V ? V->AsObject() : nullptr;
}

bool FJsonObject::TryGetArrayField(const FString& Name, TArray<TSharedPtr<FJsonValue>>& Out) const
{
    TSharedPtr<FJsonValue> V = TryGetField(Name);
    // AsArray returns an empty list for non-arrays too, so the type is checked first: [] gives
    // true with an empty Out, while 5 gives false and leaves Out unchanged.
    if (!V || V->GetType() != EJson::Array) return false;
    Out = V->AsArray();
    return true;
}

TArray<TSharedPtr<FJsonValue>> FJsonObject::GetArrayField(const FString& Name) const
{
    TArray<TSharedPtr<FJsonValue>> Items;
    // The result can be ignored because Items stays empty on failure.
    TryGetArrayField(Name, Items);
    return Items;
}
