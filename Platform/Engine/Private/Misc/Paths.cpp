/*
 * Works on file paths as plain strings with forward slashes and keeps one process-wide root
 * directory. SetRootDir stores an override that RootDir prefers over the current working
 * directory.
 */
#include "Misc/Paths.h"

#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
FString& ConfiguredRoot()
{
    static FString Root;
    return Root;
}

FString WithSlash(FString Directory)
{
    if (Directory.empty() || Directory.back() != '/') Directory += '/';
    return Directory;
}
} // namespace

FString FPaths::RootDir()
{
    // Read on each call, so without an override the result follows later changes of the working
    // directory.
    if (!ConfiguredRoot().empty()) return ConfiguredRoot();
    char Buffer[4096];
    return WithSlash(::getcwd(Buffer, sizeof(Buffer)) ? FString(Buffer) : FString("."));
}

void FPaths::SetRootDir(const FString& Directory)
{
    // Empty clears the override. It must bypass WithSlash, which would turn it into "/".
    ConfiguredRoot() = Directory.empty() ? FString() : WithSlash(Directory);
}

void FPaths::Split(const FString& InPath, FString& PathPart, FString& FilenamePart, FString& ExtensionPart)
{
    const size_t Slash = InPath.rfind('/');
    PathPart = Slash == FString::npos ? FString() : FString(InPath.substr(0, Slash));
    // The dot is searched for after the last slash only, so dots in directory names do not count:
    // "a.b/c.tar.gz" splits into "a.b", "c.tar" and "gz".
    FString Name = Slash == FString::npos ? InPath : FString(InPath.substr(Slash + 1));
    const size_t Dot = Name.rfind('.');
    FilenamePart = Dot == FString::npos ? Name : FString(Name.substr(0, Dot));
    ExtensionPart = Dot == FString::npos ? FString() : FString(Name.substr(Dot + 1));
}

FString FPaths::GetPath(const FString& InPath)
{
    FString PathPart, FilenamePart, ExtensionPart;
    Split(InPath, PathPart, FilenamePart, ExtensionPart);
    return PathPart;
}

FString FPaths::CreateTempFilename(const FString& Directory, const FString& Prefix, const FString& Extension)
{
    static std::mt19937_64 Random{std::random_device{}()};
    for (int Attempt = 0; Attempt < 16; ++Attempt)
    {
        FString Candidate = WithSlash(Directory) + Prefix +
                            FString::Printf("%016llx", static_cast<unsigned long long>(Random())) + Extension;
        struct stat Info;
        // lstat does not follow links, so a dangling link counts as taken. Other errors, such as
        // denied access, do not prove the name free.
        if (::lstat(Candidate.c_str(), &Info) != 0 && errno == ENOENT) return Candidate;
    }
    // Empty means that 16 attempts found no free name.
    return FString();
}
