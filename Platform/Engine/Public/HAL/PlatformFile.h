// The platform file layer: files opened for reading or writing, directory trees, moves.
// Paths are given whole (the engine's root directory followed by a relative path).
#pragma once

#include "Core/CoreTypes.h"

class IFileHandle
{
public:
    virtual ~IFileHandle() = default; // closes the file
    // Reads exactly BytesToRead bytes; false when fewer are there.
    virtual bool Read(uint8* Destination, int64 BytesToRead) = 0;
    // Writes all BytesToWrite bytes; false when the disk takes fewer.
    virtual bool Write(const uint8* Source, int64 BytesToWrite) = 0;
    // Hands what was written to the system; a full flush waits until it is on the disk.
    virtual bool Flush(bool bFullFlush = false) = 0;
    virtual int64 Size() = 0;
};

class IPlatformFile
{
public:
    virtual ~IPlatformFile() = default;
    // Regular files only, so a FIFO or a device never blocks the reader. None when the file
    // cannot be opened.
    virtual TUniquePtr<IFileHandle> OpenRead(const FString& Filename) = 0;
    // Creates the file or empties it (appends with bAppend). None when it cannot be opened.
    virtual TUniquePtr<IFileHandle> OpenWrite(const FString& Filename, bool bAppend = false) = 0;
    // Creates Directory and every missing parent; true when the directory exists afterwards.
    virtual bool CreateDirectoryTree(const FString& Directory) = 0;
    // Renames From over To in one step (both in the same file system).
    virtual bool MoveFile(const FString& To, const FString& From) = 0;
    virtual bool DeleteFile(const FString& Filename) = 0;
    virtual bool FileExists(const FString& Filename) = 0;
    virtual bool DirectoryExists(const FString& Directory) = 0;
    // -1 when there is no regular file of that name.
    virtual int64 FileSize(const FString& Filename) = 0;
};

class FPlatformFileManager
{
public:
    static FPlatformFileManager& Get();
    IPlatformFile& GetPlatformFile();
};
