/*
 * Stores save-game objects as JSON files, one per slot, and builds them again on loading. Saving
 * encodes the object's properties under a header of magic, format version and class path, then
 * replaces the slot file in one step. Loading reads the file within a size limit, checks the
 * header, creates an object of the stored class and fills in its properties. Save failures go to a
 * handler shared by the whole process, while loading just returns null. The directory and the
 * handler are unguarded statics.
 */
#include "GameFramework/SaveGame.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EnginePackages.h"
#include "GameFramework/SaveGameInternal.h"
#include "Serialization/JsonCodec.h"

IMPLEMENT_CLASS(USaveGame, EnginePackage)
void USaveGame::StaticRegisterNatives(FClassBuilder&) {}

using JsonCodec::FJson;

namespace
{
constexpr const char* SaveMagic = "TarnSaveGame";
constexpr int64 SaveFormatVersion = 1;

// A function-local static is built on first use, so it also works when called from another file's
// static initialisers.
FString& ConfiguredDirectory()
{
    static FString Directory;
    return Directory;
}

FSaveGameSystem::FSaveFailureHandler& FailureHandler()
{
    static FSaveGameSystem::FSaveFailureHandler Handler;
    return Handler;
}

// Returns false so that a caller can report and fail in a single return statement.
bool Failed(const FString& SlotName, const FString& Why)
{
    if (FailureHandler()) FailureHandler()(SlotName, Why);
    return false;
}

FString SlotPath(const FString& SlotName) { return FSaveGameSystem::GetSaveDirectory() + "/" + SlotName + ".sav"; }

bool WriteAll(int Fd, const char* Data, size_t Size)
{
    while (Size > 0)
    {
        // write may take only part of the data: if 4 of 10 bytes go, the loop comes back for the
        // other 6. An interrupted call is simply repeated.
        ssize_t N = ::write(Fd, Data, Size);
        if (N < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        Data += N;
        Size -= static_cast<size_t>(N);
    }
    return true;
}

// Write aside, flush, then rename over the slot: a reader sees the old file or the new one,
// never a half-written one. Empty on success, else what failed.
FString ReplaceFile(const FString& Directory, const FString& Path, const FString& Bytes)
{
    // Reads errno, so it must run before any other call that could change it.
    auto Error = [](const char* Step) { return FString(Step) + ": " + std::strerror(errno); };
    // The temporary file sits in the slot's own directory because rename cannot cross file
    // systems. mkostemp replaces the X's in place, so Temp then holds the real name.
    std::string Temp = Directory + "/.savetmp.XXXXXX";
    int Fd = ::mkostemp(Temp.data(), O_CLOEXEC);
    if (Fd < 0) return Error(("cannot create a file in " + Directory).c_str());
    FString Why;
    // The data must reach the disk before the rename; otherwise a crash could leave the slot's
    // name on an incomplete file.
    if (!WriteAll(Fd, Bytes.data(), Bytes.size()) || ::fsync(Fd) != 0) Why = Error("cannot write");
    // close can still report a write error, but an earlier reason is kept.
    if (::close(Fd) != 0 && Why.empty()) Why = Error("cannot write");
    if (Why.empty() && ::rename(Temp.c_str(), Path.c_str()) == 0)
    {
        // Make the rename itself durable; a failure here does not undo the save.
        int DirFd = ::open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DirFd >= 0)
        {
            ::fsync(DirFd);
            ::close(DirFd);
        }
        return FString();
    }
    // No reason so far means that the rename itself failed.
    if (Why.empty()) Why = Error(("cannot replace " + Path).c_str());
    ::unlink(Temp.c_str());
    return Why;
}

// Regular files only (a FIFO would block the open or the read), at most MaxSaveFileSize bytes
// even if the file grows while it is read.
bool ReadSlotFile(const FString& Path, std::string& Out)
{
    int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Fd < 0) return false;
    struct stat St;
    // Checked on the open descriptor and not on the path, so the file examined is the one that is
    // read.
    bool bOk = ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && St.st_size <= FSaveGameSystem::MaxSaveFileSize;
    std::string Bytes;
    char Chunk[65536];
    while (bOk)
    {
        ssize_t N = ::read(Fd, Chunk, sizeof(Chunk));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0)
        {
            // 0 is the end of the file; a negative count is a read error and discards everything.
            bOk = N == 0;
            break;
        }
        if (Bytes.size() + static_cast<size_t>(N) > static_cast<size_t>(FSaveGameSystem::MaxSaveFileSize)) bOk = false;
        else Bytes.append(Chunk, static_cast<size_t>(N));
    }
    ::close(Fd);
    // Out is left untouched on failure.
    if (bOk) Out = std::move(Bytes);
    return bOk;
}

// The stored class, when the document is a save file of a known save-game class.
UClass* SavedClass(const FJson& Document, const FJson*& OutProperties)
{
    if (!Document.is_object()) return nullptr;
    auto Magic = Document.find("magic");
    auto Version = Document.find("version");
    auto ClassPath = Document.find("class");
    auto Properties = Document.find("properties");
    if (Magic == Document.end() || *Magic != SaveMagic) return nullptr;
    // The type is tested as well as the value, so a version written as 1.0 is refused.
    if (Version == Document.end() || !Version->is_number_integer() || *Version != SaveFormatVersion) return nullptr;
    if (ClassPath == Document.end() || !ClassPath->is_string()) return nullptr;
    if (Properties == Document.end() || !Properties->is_object()) return nullptr;
    UClass* Class = FindClassByPath(ClassPath->get_ref<const std::string&>());
    // The file chooses the class, so anything that is not a save-game class is refused before an
    // object is made.
    if (!Class || !Class->IsChildOf(USaveGame::StaticClass())) return nullptr;
    OutProperties = &*Properties;
    return Class;
}
} // namespace

void FSaveGameSystem::SetSaveDirectory(const FString& Directory) { ConfiguredDirectory() = Directory; }

FString FSaveGameSystem::GetSaveDirectory()
{
    return ConfiguredDirectory().empty() ? FString(DefaultSaveDirectory) : ConfiguredDirectory();
}

bool FSaveGameSystem::IsValidSlotName(const FString& SlotName)
{
    // The name becomes part of a path, so names that are directories or contain separators are
    // refused: "slot 1" passes, "../a" does not.
    if (SlotName.empty() || SlotName == "." || SlotName == "..") return false;
    // As unsigned char, the bytes of UTF-8 text are 0x80 and above and pass; as signed char they
    // would be negative and fail the control-character test.
    for (unsigned char C : SlotName)
        if (C == '/' || C == '\\' || C < 0x20 || C == 0x7F) return false;
    return true;
}

USaveGame* FSaveGameSystem::CreateSaveGameObject(UClass* Class)
{
    if (!Class || !Class->IsChildOf(USaveGame::StaticClass())) return nullptr;
    return NewObject<USaveGame>(nullptr, Class);
}

void FSaveGameSystem::SetSaveFailureHandler(FSaveFailureHandler Handler) { FailureHandler() = std::move(Handler); }

// The user index is ignored: a slot name means the same file for every user.
bool FSaveGameSystem::SaveGameToSlot(USaveGame* SaveGameObject, const FString& SlotName, int32 /*UserIndex*/)
{
    if (!SaveGameObject || !SaveGameObject->GetClass()) return Failed(SlotName, "no save-game object");
    if (!IsValidSlotName(SlotName)) return Failed(SlotName, "not a slot name");
    try
    {
        FJson Properties;
        if (!JsonCodec::WriteMembers(SaveGameObject->GetClass(), SaveGameObject, JsonCodec::EKeys::MemberName,
                                     Properties))
            return Failed(SlotName, "its properties cannot be written");
        FJson Document = FJson::object();
        Document["magic"] = SaveMagic;
        Document["version"] = SaveFormatVersion;
        Document["class"] = static_cast<const std::string&>(SaveGameObject->GetClass()->GetPathName());
        Document["properties"] = std::move(Properties);
        FString Bytes = JsonCodec::Dump(Document, true) + "\n";
        // A file the load would refuse is not worth replacing a good one with.
        if (static_cast<int64>(Bytes.size()) > MaxSaveFileSize) return Failed(SlotName, "larger than a slot holds");

        FString Directory = GetSaveDirectory();
        std::error_code Ignored;
        // An error here is not lost: if the directory is unusable, creating the temporary file
        // fails and that reason is reported.
        std::filesystem::create_directories(std::filesystem::path(static_cast<const std::string&>(Directory)), Ignored);
        const FString Why = ReplaceFile(Directory, SlotPath(SlotName), Bytes);
        // An empty reason is success and gives true; otherwise Failed reports it and gives false.
        return Why.empty() || Failed(SlotName, Why);
    }
    catch (const std::exception& E)
    {
        return Failed(SlotName, E.what());
    }
}

USaveGame* FSaveGameSystem::LoadGameFromSlot(const FString& SlotName, int32 /*UserIndex*/)
{
    if (!IsValidSlotName(SlotName)) return nullptr;
    std::string Bytes;
    if (!ReadSlotFile(SlotPath(SlotName), Bytes)) return nullptr;
    return SaveGameInternal::LoadFromBytes(std::move(Bytes));
}

USaveGame* SaveGameInternal::LoadFromBytes(std::string Bytes)
{
    if (static_cast<int64>(Bytes.size()) > FSaveGameSystem::MaxSaveFileSize) return nullptr;
    // Declared outside the try so that the handler below can still reach a half-filled object.
    USaveGame* Object = nullptr;
    try
    {
        FJson Document;
        if (!JsonCodec::Parse(Bytes, Document)) return nullptr;
        // Frees the text before the object is built, so that a large save is not held both as text
        // and as a document.
        Bytes = std::string();
        const FJson* Properties = nullptr;
        UClass* Class = SavedClass(Document, Properties);
        Object = Class ? FSaveGameSystem::CreateSaveGameObject(Class) : nullptr;
        if (!Object) return nullptr;
        // The class drives the loop, not the file: names the class lacks are ignored, and
        // properties missing from the file keep their defaults.
        for (const FProperty* P : Class->GetAllProperties())
        {
            if (!JsonCodec::IsEncoded(P)) continue;
            const FJson* Value = JsonCodec::FindField(*Properties, P->GetName());
            // A value of the wrong kind is dropped whole: the default stays.
            if (Value)
                JsonCodec::ReadValueWhole(*Value, P->Type, P->ContainerPtrToValuePtr(Object),
                                          JsonCodec::EKeys::MemberName);
        }
        return Object;
    }
    catch (const std::exception&)
    {
        // Nobody else will receive this object, so it is left to the garbage collector.
        if (Object) Object->MarkPendingKill();
        return nullptr;
    }
}

bool FSaveGameSystem::DoesSaveGameExist(const FString& SlotName, int32 /*UserIndex*/)
{
    struct stat St;
    // Only looks for a regular file; its content may still be refused by a load.
    return IsValidSlotName(SlotName) && ::stat(SlotPath(SlotName).c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool FSaveGameSystem::DeleteGameInSlot(const FString& SlotName, int32 /*UserIndex*/)
{
    // Also false when the slot has no file.
    return IsValidSlotName(SlotName) && ::unlink(SlotPath(SlotName).c_str()) == 0;
}
