// The update downloader's reading of a downloaded file list, as the file source (or whoever
// answers on its address) sends it. The list read before stays for text that is no JSON
// object or a list past the bounds; otherwise it has one entry per element of "filelist", and
// the parts the content keeps in an entry it had already are not touched.
#include "AppUpdateComponent.h"
#include "FuzzSupport.h"
#include "ResponseText.h"
#include "Serialization/JsonReader.h"

namespace
{
// The list as the content might hold it before a new one arrives.
FUpdateFileList Before()
{
    FUpdateFileList List;
    List.Version = 7;
    List.AppName = "before";
    List.TotalSize = 99;
    for (int32 I = 0; I < 3; ++I)
    {
        FUpdateFile Entry;
        Entry.Size = I + 1;
        Entry.MD5 = "md5";
        Entry.FileName = "f" + std::to_string(I);
        Entry.PathPart = "path" + std::to_string(I);
        Entry.FilenamePart = "name";
        Entry.ExtensionPart = "ext";
        List.File.Add(Entry);
    }
    return List;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static const FUpdateFileList Old = Before();
    FUpdateFileList List = Old;
    const FString Text = ResponseBodyText(std::vector<uint8>(Data, Data + Size));
    const bool bRead = UAppUpdateComponent::ReadUpdateFileList(Text, List);
    TSharedPtr<FJsonObject> Json = Text.size() <= static_cast<size_t>(UAppUpdateComponent::MaxUpdateListBytes)
                                       ? FJsonObject::Parse(Text)
                                       : nullptr;
    const bool bWithinBounds = Json && Json->GetArrayField("filelist").Num() <= UAppUpdateComponent::MaxUpdateListFiles;
    TarnFuzz::Check(bRead == bWithinBounds, "read a list that is no JSON object or past the bounds, or refused one");
    TarnFuzz::Check(List.TotalSize == Old.TotalSize, "the list's total size was written");
    if (!bRead)
    {
        TarnFuzz::Check(List.Version == Old.Version && List.AppName == Old.AppName && List.File.Num() == Old.File.Num(),
                        "unreadable text changed the list");
        return 0;
    }
    TarnFuzz::Check(List.File.Num() == Json->GetArrayField("filelist").Num(), "not one entry per listed element");
    for (int32 I = 0; I < List.File.Num(); ++I)
    {
        const FUpdateFile& Entry = List.File[I];
        const bool bKept = I < Old.File.Num();
        TarnFuzz::Check(Entry.PathPart == (bKept ? Old.File[I].PathPart : FString()) &&
                            Entry.FilenamePart == (bKept ? Old.File[I].FilenamePart : FString()) &&
                            Entry.ExtensionPart == (bKept ? Old.File[I].ExtensionPart : FString()),
                        "the content's parts of an entry were touched");
    }
    return 0;
}
