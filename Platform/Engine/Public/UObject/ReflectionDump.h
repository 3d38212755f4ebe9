#pragma once

#include "UObject/Object.h"

// The reflected surface of a package as JSON, for content authors and tools: classes with
// their functions, events and properties, structs with their members, enumerations with their
// values, delegate types with their parameters. Empty when there is no such package.
FString DumpPackageToJson(const FName& PackageName);

TArray<FString> DescribeClassFlags(uint32 Flags);
TArray<FString> DescribeFunctionFlags(uint32 Flags);
TArray<FString> DescribePropertyFlags(uint64 Flags);
