// The object converter into each payload struct, as other players' JSON reaches it. The first
// byte picks the struct; whatever reads writes back and reads again to the same text, and the
// flat structs read and write as they do through the converter's document path.
#include "Engine/Engine.h"
#include "FuzzSupport.h"
#include "Serialization/JsonObjectConverter.h"
#include "ZOLPayload.h"

namespace
{
template <typename T, typename FromJson, typename ToJson>
void RoundTrip(const FString& Text, FromJson From, ToJson To)
{
    T Value;
    From(Value, Text);
    const FString Written = To(Value);
    T Again;
    From(Again, Written);
    TarnFuzz::Check(To(Again) == Written, "a payload does not read back as it was written");
}

template <typename T, typename FromJson, typename ToJson>
void SameAsDocument(const FString& Text, FromJson From, ToJson To)
{
    T Fast;
    From(Fast, Text);
    FJsonObjectConverter::SetFlatStructFastPath(false);
    T Slow;
    From(Slow, Text);
    const FString SlowText = To(Slow);
    FJsonObjectConverter::SetFlatStructFastPath(true);
    TarnFuzz::Check(To(Fast) == SlowText, "the flat-struct path reads or writes otherwise than the document");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitReflection();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    TarnFuzz::FInput In(Data, Size);
    const std::uint8_t Which = In.Byte() % 4;
    const FString Text(In.Rest());
    switch (Which)
    {
    case 0:
        RoundTrip<FHit>(Text, JsonToHit, HitToJson);
        SameAsDocument<FHit>(Text, JsonToHit, HitToJson);
        break;
    case 1:
        RoundTrip<FHitReturn>(Text, JsonToHitReturn, HitReturnToJson);
        SameAsDocument<FHitReturn>(Text, JsonToHitReturn, HitReturnToJson);
        break;
    case 2:
        RoundTrip<FUserMovement>(Text, JsonToUserMovement, UserMovementToJson);
        SameAsDocument<FUserMovement>(Text, JsonToUserMovement, UserMovementToJson);
        break;
    default: RoundTrip<FUserSession>(Text, JsonToUserSession, UserSessionToJson); break;
    }
    return 0;
}
