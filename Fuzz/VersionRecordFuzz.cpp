// The version client's reading of an answer body, whatever the service (or whoever answers on
// its address) sends: the record changes only for a JSON object, and then holds its "cdn" and
// "url" as the reader gives them.
#include <cmath>

#include "FuzzSupport.h"
#include "ResponseText.h"
#include "RestApi.h"
#include "Serialization/JsonReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::vector<uint8> Body(Data, Data + Size);
    const FString Text = ResponseBodyText(Body);
    TarnFuzz::Check(Text.size() <= Size && Text.find('\0') == FString::npos, "the text runs past the first zero byte");
    FVersion Record;
    Record.CDN = 7;
    Record.URL = "before";
    const bool bRead = URestApi::ReadVersionRecord(Text, Record);
    TSharedPtr<FJsonObject> Json = FJsonObject::Parse(Text);
    TarnFuzz::Check(bRead == (Json != nullptr), "read a record from no JSON object, or refused one");
    if (!bRead)
    {
        TarnFuzz::Check(Record.CDN == 7 && Record.URL == "before", "an unreadable answer changed the record");
        return 0;
    }
    TarnFuzz::Check(Record.URL == Json->GetStringField("url"), "the address is not the answer's");
    double Cdn = 0;
    // A whole number within int32 is taken as it is.
    if (Json->TryGetNumberField("cdn", Cdn) && Cdn == std::trunc(Cdn) && std::abs(Cdn) <= 2147483647.0)
        TarnFuzz::Check(Record.CDN == static_cast<int32>(Cdn), "a whole cdn was not taken as it is");
    return 0;
}
