// A reader for plain JSON documents: parse a text into an object, then read its fields.
//
// Field names are matched exactly first, then ignoring ASCII case, as the engine's field maps
// do. Reads never fail loudly: a missing field or one of another kind gives the stated empty
// result. Values and objects share the parsed document, which lives while any of them does.
#pragma once

#include "Core/CoreTypes.h"

class FJsonObject;
struct FJsonNodeRef; // engine-internal: the shared document and one node in it

enum class EJson : uint8
{
    Null,
    String,
    Number,
    Boolean,
    Array,
    Object,
};

class FJsonValue
{
public:
    explicit FJsonValue(std::shared_ptr<const FJsonNodeRef> InNode) : Node(std::move(InNode)) {}

    EJson GetType() const;
    bool IsNull() const { return GetType() == EJson::Null; }

    // Strings as themselves, integers exactly ("1234567890123456789"), other numbers in shortest
    // round-trip form, bools as "true"/"false"; false for null, arrays and objects.
    bool TryGetString(FString& Out) const;
    FString AsString() const; // empty when TryGetString fails
    // Numbers only. The integer forms read integer literals exactly and take other whole
    // numbers (5.0, 1e3) only up to 2^53; out of range or fractional: false.
    bool TryGetNumber(double& Out) const;
    bool TryGetNumber(int64& Out) const;
    bool TryGetNumber(int32& Out) const;
    double AsNumber() const; // 0 when not a number
    bool TryGetBool(bool& Out) const;
    bool AsBool() const;                            // false when not a bool
    TSharedPtr<FJsonObject> AsObject() const;       // null when not an object
    TArray<TSharedPtr<FJsonValue>> AsArray() const; // empty when not an array

private:
    std::shared_ptr<const FJsonNodeRef> Node;
};

class FJsonObject
{
public:
    explicit FJsonObject(std::shared_ptr<const FJsonNodeRef> InNode) : Node(std::move(InNode)) {}

    // Null unless the whole text is one JSON object.
    static TSharedPtr<FJsonObject> Parse(const FString& Text);

    // Keys in document order.
    TArray<FString> GetKeys() const;
    bool HasField(const FString& Name) const; // a null field counts
    TSharedPtr<FJsonValue> TryGetField(const FString& Name) const;

    // Missing or not a scalar: empty; numbers as their decimal text, bools as "true"/"false".
    FString GetStringField(const FString& Name) const;
    bool TryGetStringField(const FString& Name, FString& Out) const;
    bool TryGetNumberField(const FString& Name, double& Out) const;
    bool TryGetNumberField(const FString& Name, int64& Out) const;
    bool TryGetNumberField(const FString& Name, int32& Out) const;
    double GetNumberField(const FString& Name) const; // 0 when missing or not a number
    bool TryGetBoolField(const FString& Name, bool& Out) const;
    bool GetBoolField(const FString& Name) const;                      // false when missing or not a bool
    TSharedPtr<FJsonObject> GetObjectField(const FString& Name) const; // null when missing or not an object
    bool TryGetArrayField(const FString& Name, TArray<TSharedPtr<FJsonValue>>& Out) const;
    TArray<TSharedPtr<FJsonValue>> GetArrayField(const FString& Name) const; // empty when missing or not an array

private:
    std::shared_ptr<const FJsonNodeRef> Node;
};
