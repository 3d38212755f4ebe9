/*
 * Finds a class by path, split at the last dot into package and class; a bare name searches all
 * packages.
 */
#include "UObject/ClassPath.h"

UClass* FindClassByPath(const FString& Path)
{
    if (Path.empty()) return nullptr;
    const size_t Dot = Path.rfind('.');
    if (Dot == FString::npos) return FReflectionRegistry::Get().FindClass(FName(Path));
    UPackage* Package = FReflectionRegistry::Get().FindPackage(FName(Path.substr(0, Dot)));
    return Package ? Package->FindClass(FName(Path.substr(Dot + 1))) : nullptr;
}
