// The JSON object converter's fast path for flat structs: those whose members are whole numbers,
// bools, floats, enumerations, or structs of only those. Each is written and read without a
// document, to the byte what the document path writes and exactly as it reads.
#pragma once

#include <optional>

#include "Serialization/JsonCodec.h"

namespace JsonFlatStruct
{
// The pretty text of Struct's value at Data; false (Out untouched) for a struct that is not flat.
bool Write(const UScriptStruct* Struct, const void* Data, FString& Out);
// The converter's reading of Json into Data; none for a struct that is not flat.
std::optional<bool> Read(const FString& Json, const UScriptStruct* Struct, void* Data);
// Off: every struct goes through the document (the converter's test seam).
void SetEnabled(bool bEnabled);
} // namespace JsonFlatStruct
