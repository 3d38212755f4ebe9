// Converts reflected structs to and from JSON text, member by member.
//
// Keys: the member name with its first ASCII letter lowered, then every "ID" replaced by "Id"
// ("ID" -> "iD", "MeshID" -> "meshId"). Transient, deprecated and delegate members are left out.
// Values: integers and floats as numbers (a float is written so that it reads back as the same
// float; NaN and infinities as null), bools, strings and texts as strings, names as their text
// (the none name as "None"), enumerations as the short value name, arrays as arrays, maps as
// objects keyed by the key's text (enumeration keys by short name), nested structs as nested
// objects under the same key rule, object references as the object's outer chain of names
// joined by '.', class references as their registered path ("/Script/Engine.SaveGame"), none
// as null.
//
// Reading looks each member up by its key ignoring case (an exact match wins). An absent key or
// null keeps the member's value. A value of the wrong kind ends the reading with false: members
// before it stay changed, members after it keep their values; a nested struct reads in place
// under the same rule, while an array or map is replaced only when all of its elements read.
// Wrong kinds: for an integer a non-number, a fraction or a number out of range (a number
// written with a fraction or exponent counts only up to 2^53, where it is still exact); for a
// float a non-number or one beyond the float range; for a bool a non-bool; for an enumeration
// anything but a string naming a listed value (short or qualified, never _MAX); for a struct or
// map a non-object; for an array a non-array; for a string, name or text an array or object
// (numbers and bools read as their text). Object references are not resolved from text: a
// string keeps the reference as it was.
//
// Flat structs (whole numbers, bools, floats, enumerations, and structs of only those) take a
// fast path without a document in between: the same text, the same reading.
#pragma once

#include "UObject/Object.h"

class FJsonObjectConverter
{
public:
    // The payload key of a member name.
    static FString StandardizeCase(const FString& MemberName);

    // Test seam: off, flat structs go through the document as every other struct does.
    static void SetFlatStructFastPath(bool bEnabled);

    // False when Struct or Data is null, or a map's key type has no text form.
    static bool UStructToJsonObjectString(const UScriptStruct* Struct, const void* Data, FString& OutJson,
                                          bool bPretty = true);
    template <class T>
    static bool UStructToJsonObjectString(const T& Value, FString& OutJson, bool bPretty = true)
    {
        return UStructToJsonObjectString(T::StaticStruct(), &Value, OutJson, bPretty);
    }

    // False, with Data untouched, when the text is not one JSON object; false after a wrong-kind
    // value as described above; true when every member read.
    static bool JsonObjectStringToUStruct(const FString& Json, const UScriptStruct* Struct, void* Data);
    template <class T>
    static bool JsonObjectStringToUStruct(const FString& Json, T* OutValue)
    {
        return OutValue && JsonObjectStringToUStruct(Json, T::StaticStruct(), OutValue);
    }
};
