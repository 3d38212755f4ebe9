/*
 * Converts whole structs to JSON text and back through the codec, using payload keys, and reports
 * null arguments and exceptions as false.
 */
#include "Serialization/JsonObjectConverter.h"

#include "Serialization/JsonCodec.h"

FString FJsonObjectConverter::StandardizeCase(const FString& MemberName) { return JsonCodec::StandardizeCase(MemberName); }

bool FJsonObjectConverter::UStructToJsonObjectString(const UScriptStruct* Struct, const void* Data, FString& OutJson,
                                                     bool bPretty)
{
    if (!Struct || !Data) return false;
    try
    {
        JsonCodec::FJson Object;
        if (!JsonCodec::WriteMembers(Struct, Data, JsonCodec::EKeys::Payload, Object)) return false;
        // Assigned only after every member was written, so a failed write leaves OutJson alone.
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
    JsonCodec::FJson Object;
    if (!JsonCodec::Parse(Json, Object) || !Object.is_object()) return false;
    try
    {
        // Data is filled in place, so a false from here, unlike one from Parse, may leave earlier
        // members changed.
        return JsonCodec::ReadMembers(Object, Struct, Data, JsonCodec::EKeys::Payload);
    }
    catch (const std::exception&)
    {
        return false; // out of memory while building a container
    }
}
