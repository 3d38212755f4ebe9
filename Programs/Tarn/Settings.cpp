#include "Settings.h"

#include <charconv>
#include <cstdlib>

#include "FunapiChatClient.h"
#include "PhotonGameMode.h"
#include "TarnPhoton/Settings.h"

bool FTarnSettings::ReadEnvironment(FString& Error)
{
    auto Read = [](const char* Name, FString& Out) {
        if (const char* Value = std::getenv(Name); Value && *Value) Out = Value;
    };
    Read("TARN_SAVE_DIR", SaveDirectory);
    Read("TARN_VERSION_HOST", VersionHost);
    Read("TARN_VERSION_URL", VersionUrl);
    Read("TARN_ROOT_DIR", RootDirectory);
    FString Cdn;
    Read("TARN_VERSION_CDN", Cdn);
    if (!Cdn.empty())
    {
        auto [End, Code] = std::from_chars(Cdn.data(), Cdn.data() + Cdn.size(), VersionCdn);
        if (Code != std::errc() || End != Cdn.data() + Cdn.size())
        {
            Error = "TARN_VERSION_CDN is no whole number: " + Cdn;
            return false;
        }
    }
    return true;
}

FString ChatServerAddressSetting()
{
    const char* Address = std::getenv("TARN_CHAT_SERVER");
    return Address && *Address ? FString(Address) : FString("127.0.0.1");
}

bool FTarnSettings::Parse(int Argc, char** Argv, int First, FString& Error)
{
    if (!ReadEnvironment(Error)) return false;
    for (int I = First; I < Argc; ++I)
    {
        std::string_view Arg(Argv[I]);
        FString* Target = Arg == "--save-dir" ? &SaveDirectory
                          : Arg == "--root-dir" ? &RootDirectory
                          : Arg == "--version-host" ? &VersionHost
                                                    : nullptr;
        if (!Target)
        {
            Error = "unknown option " + FString(Arg);
            return false;
        }
        if (I + 1 >= Argc || !*Argv[I + 1])
        {
            Error = FString(Arg) + " needs a value";
            return false;
        }
        *Target = Argv[++I];
    }
    return true;
}

void ApplyServiceSettings()
{
    if (const char* Address = std::getenv("TARN_PHOTON_SERVER"); Address && *Address)
        TarnPhoton::setDefaultServerAddress(Address);
    if (const char* AppId = std::getenv("TARN_PHOTON_APP_ID"); AppId && *AppId) TarnPhoton::setApplicationId(AppId);
    // The game connects with the id the room service is given.
    APhotonGameMode::SetApplicationId(TarnPhoton::applicationId());
    FChatClient::SetServerAddress(ChatServerAddressSetting());
}
