/*
 * Converts a reflected struct to JSON text and back. Each direction tries the flat-struct path
 * first and falls back to building a JsonCodec document, with a false return for a null struct,
 * null data or a failed conversion.
 */
#include "Serialization/JsonObjectConverter.h"

#include "Serialization/JsonCodec.h"
#include "Serialization/JsonFlatStruct.h"

FString FJsonObjectConverter::StandardizeCase(const FString& MemberName)
{
    return JsonCodec::StandardizeCase(MemberName);
}

void FJsonObjectConverter::SetFlatStructFastPath(bool bEnabled) { JsonFlatStruct::SetEnabled(bEnabled); }

bool FJsonObjectConverter::UStructToJsonObjectString(const UScriptStruct* Struct, const void* Data, FString& OutJson,
                                                     bool bPretty)
{
    if (!Struct || !Data) return false;
    try
    {
        // Only pretty output can take this path; compact text is left to the document. A false
        // here leaves OutJson untouched, so falling through is harmless.
        if (bPretty && JsonFlatStruct::Write(Struct, Data, OutJson)) return true;
        JsonCodec::FJson Object;
        if (!JsonCodec::WriteMembers(Struct, Data, JsonCodec::EKeys::Payload, Object)) return false;
        OutJson = JsonCodec::Dump(Object, bPretty);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool FJsonObjectConverter::JsonObjectStringToUStruct(const FString& Json, const UScriptStruct* Struct, void* Data)
{
    if (!Struct || !Data) return false;
    try
    {
        // An engaged optional is final even when it holds false; only an empty one, meaning the
        // struct is not flat, reaches the document below.
        if (const std::optional<bool> Flat = JsonFlatStruct::Read(Json, Struct, Data)) return *Flat;
    }
    catch (const std::exception&)
    {
        return false;
    }
    JsonCodec::FJson Object;
    // The root must be an object: [1] parses, yet returns false before the document path writes to
    // Data.
    if (!JsonCodec::Parse(Json, Object) || !Object.is_object()) return false;
    try
    {
        return JsonCodec::ReadMembers(Object, Struct, Data, JsonCodec::EKeys::Payload);
    }
    catch (const std::exception&)
    {
        return false; // out of memory while building a container
    }
}
