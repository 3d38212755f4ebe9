// USingleton::Login: the account profile JSON the content hands over from the login page.
#include "Engine/Engine.h"
#include "FuzzSupport.h"
#include "Serialization/JsonReader.h"
#include "Singleton.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitReflection();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static USingleton* Singleton = NewObject<USingleton>();
    // The object is shared by all inputs, so the session goes back to its defaults first; a
    // platform set by an earlier input would otherwise fail the check below.
    Singleton->UserSession = FUserSession();
    const FString Json(reinterpret_cast<const char*>(Data), Size);
    Singleton->Login(Json);
    // Parsed here a second time, apart from Login, to know which outcome the platform must show.
    const bool bParsed = FJsonObject::Parse(Json) != nullptr;
    TarnFuzz::Check((Singleton->UserSession.Account.Platform == "Kakao") == bParsed,
                    "the platform changed without a profile, or stayed with one");
    TarnFuzz::Check(Singleton->UserSession.Player.Gold == 10000, "the login touched the player document");
    return 0;
}
