// Paths the engine knows: its root directory and the splitting of a path into its parts.
#pragma once

#include "Core/CoreTypes.h"

struct FPaths
{
    // The directory that holds the installation, ending with '/'. A setting of the program
    // (tests and the demo give a temporary folder); until one is given, the process's working
    // directory.
    static FString RootDir();
    // An empty directory goes back to the working directory.
    static void SetRootDir(const FString& Directory);

    // Splits at the last '/': the folder before it (without the separator), the file's base
    // name, and its extension after the base name's last '.' (without the dot).
    static void Split(const FString& InPath, FString& PathPart, FString& FilenamePart, FString& ExtensionPart);
    static FString GetPath(const FString& InPath);

    // A name in Directory that no file has yet: Directory/Prefix<random>Extension. Empty when
    // none was found.
    static FString CreateTempFilename(const FString& Directory, const FString& Prefix, const FString& Extension);
};
