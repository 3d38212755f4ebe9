/*
 * Implements file access directly on POSIX calls. The platform file opens, inspects, moves and
 * deletes files, and hands out handles that each own one descriptor and close it when destroyed.
 * Reads and writes advance the descriptor's own position, so successive calls continue where the
 * last one stopped. Failures come back as null, false or -1.
 */
#include "HAL/PlatformFile.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class FPosixFileHandle final : public IFileHandle
{
public:
    explicit FPosixFileHandle(int InFd) : Fd(InFd) {}
    ~FPosixFileHandle() override { ::close(Fd); }

    bool Read(uint8* Destination, int64 BytesToRead) override
    {
        while (BytesToRead > 0)
        {
            const ssize_t N = ::read(Fd, Destination, static_cast<size_t>(BytesToRead));
            if (N < 0 && errno == EINTR) continue;
            // Zero means the file ended before the requested count was reached. That is a failure
            // too, although the bytes read so far are already in the destination.
            if (N <= 0) return false;
            Destination += N;
            BytesToRead -= N;
        }
        return true;
    }
    bool Write(const uint8* Source, int64 BytesToWrite) override
    {
        while (BytesToWrite > 0)
        {
            // The system may accept only part of the data: if 60 of 100 bytes are taken, the next
            // round offers the remaining 40.
            const ssize_t N = ::write(Fd, Source, static_cast<size_t>(BytesToWrite));
            if (N < 0 && errno == EINTR) continue;
            if (N <= 0) return false;
            Source += N;
            BytesToWrite -= N;
        }
        return true;
    }
    // Writes go to the system at once, so only a full flush has anything to do.
    bool Flush(bool bFullFlush) override { return !bFullFlush || ::fsync(Fd) == 0; }
    int64 Size() override
    {
        struct stat Info;
        return ::fstat(Fd, &Info) == 0 ? static_cast<int64>(Info.st_size) : -1;
    }

private:
    int Fd;
};

class FPosixPlatformFile final : public IPlatformFile
{
public:
    TUniquePtr<IFileHandle> OpenRead(const FString& Filename) override
    {
        // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the check below
        // then turns away whatever is not a regular file.
        const int Fd = ::open(Filename.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (Fd < 0) return nullptr;
        struct stat Info;
        if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
        {
            ::close(Fd);
            return nullptr;
        }
        return std::make_unique<FPosixFileHandle>(Fd);
    }
    TUniquePtr<IFileHandle> OpenWrite(const FString& Filename, bool bAppend) override
    {
        const int Fd = ::open(Filename.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (bAppend ? O_APPEND : O_TRUNC), 0644);
        return Fd < 0 ? nullptr : std::make_unique<FPosixFileHandle>(Fd);
    }
    bool CreateDirectoryTree(const FString& Directory) override
    {
        std::error_code Error;
        std::filesystem::create_directories(std::filesystem::path(static_cast<const std::string&>(Directory)), Error);
        // The directory is tested instead of the call's result, because create_directories also
        // returns false when the directory already exists.
        return DirectoryExists(Directory);
    }
    // The arguments are destination first, the reverse of rename. An existing destination file is
    // replaced, and a move across file systems fails.
    bool MoveFile(const FString& To, const FString& From) override { return ::rename(From.c_str(), To.c_str()) == 0; }
    bool DeleteFile(const FString& Filename) override { return ::unlink(Filename.c_str()) == 0; }
    bool FileExists(const FString& Filename) override { return FileSize(Filename) >= 0; }
    bool DirectoryExists(const FString& Directory) override
    {
        struct stat Info;
        return ::stat(Directory.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
    }
    int64 FileSize(const FString& Filename) override
    {
        struct stat Info;
        // An empty file gives 0 and a directory gives -1, which is why FileExists can test for
        // zero or more.
        return ::stat(Filename.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) ? static_cast<int64>(Info.st_size) : -1;
    }
};
} // namespace

FPlatformFileManager& FPlatformFileManager::Get()
{
    static FPlatformFileManager Manager;
    return Manager;
}

IPlatformFile& FPlatformFileManager::GetPlatformFile()
{
    static FPosixPlatformFile Physical;
    return Physical;
}
