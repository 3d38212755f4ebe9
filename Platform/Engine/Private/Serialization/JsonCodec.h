// Engine-internal JSON encoding of reflected values, shared by the object converter, the plain
// reader and save games. Kept out of the public headers so nlohmann stays private to the engine.
#pragma once

#include "UObject/ClassPath.h"

#include <nlohmann/json.hpp>

#include "UObject/Object.h"

namespace JsonCodec
{
// Ordered, so members are written in declaration order and documents keep their key order.
using FJson = nlohmann::ordered_json;

enum class EKeys : uint8
{
    Payload,    // first letter lowered, then "ID" -> "Id"
    MemberName, // the member name as registered
};

FString StandardizeCase(const FString& MemberName);
FString KeyFor(const FProperty* Property, EKeys Keys);

// Members that take part in the encoding: not transient, not deprecated, not delegates.
bool IsEncoded(const FProperty* Property);

// Writing fails only for map keys of a kind that has no text form.
bool WriteValue(const FTypeInfo* Type, const void* Value, EKeys Keys, FJson& Out);
bool WriteMembers(const UStruct* Struct, const void* Container, EKeys Keys, FJson& Out);

// Reading: null keeps the value; a value of the wrong kind gives false. Arrays and maps are
// replaced only when every element reads; a struct is read in place, so members before a
// wrong-kind one stay changed.
bool ReadValue(const FJson& In, const FTypeInfo* Type, void* Value, EKeys Keys);
// Like ReadValue, but on false the value is exactly as it was.
bool ReadValueWhole(const FJson& In, const FTypeInfo* Type, void* Value, EKeys Keys);
// Each encoded member in declaration order; stops at the first wrong kind.
bool ReadMembers(const FJson& Object, const UStruct* Struct, void* Container, EKeys Keys);

// The member of Object under Key: an exact match, else the first one equal ignoring ASCII case.
const FJson* FindField(const FJson& Object, std::string_view Key);

// Objects are built by appending members, never by searching the members per insert; a key
// given twice is settled once the object is complete: its last value at its first place, as
// the document's reader and the writers' assignment both would have it.
void AppendMember(FJson& Object, std::string Key, FJson Value);
void SettleDuplicateKeys(FJson& Object);

// Nesting deeper than this is refused by Parse: the document's consumers recurse.
inline constexpr size_t MaxParseDepth = 256;

// Parses one JSON document; false (Out untouched) on any syntax error. Never throws.
bool Parse(std::string_view Text, FJson& Out);

// Key comparisons made on this thread by object building and field look-ups, for tests that
// bound the work of a decode without timing it.
uint64 KeyComparisonsOnThisThread();
// Pretty: line breaks and tab indentation. Invalid UTF-8 in strings is written as U+FFFD.
FString Dump(const FJson& Value, bool bPretty);
// The same with line breaks and Spaces spaces per level (the reflection dump's layout).
FString DumpIndented(const FJson& Value, int Spaces);

// The text the document writes for a finite double, at First (at most 32 bytes); returns its end.
char* WriteDouble(char* First, double Value);

// A number as a double: false unless finite.
bool ToDouble(const FJson& Value, double& Out);
// A number as an integer in [Min, Max]: integers exactly, floats only when whole.
bool ToInteger(const FJson& Value, int64 Min, int64 Max, int64& Out);

// A scalar as text: strings as themselves, integers exactly, floats in shortest round-trip
// form, bools as "true"/"false". False for null, arrays, objects and non-finite numbers.
bool ScalarToText(const FJson& Value, FString& Out);
} // namespace JsonCodec
