#include "Settings.h"

#include <charconv>
#include <cstdlib>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "FunapiChatClient.h"
#include "PhotonGameMode.h"
#include "TarnPhoton/Settings.h"

namespace
{
enum class EHostKind
{
    AnyFamily, // an IPv6 literal serves too
    IPv4Only,
};

// A host as the services take it: a numeric address, a name resolved here to its first IPv4
// address. False with a reason that names the setting and the value.
bool ResolveHost(const char* Setting, const FString& Value, const std::string& Host, EHostKind Kind,
                 std::string& Out, FString& Error)
{
    auto Fail = [&](const std::string& Why) {
        Error = std::string(Setting) + " \"" + Value + "\": " + Why;
        return false;
    };
    in_addr V4;
    in6_addr V6;
    if (::inet_pton(AF_INET, Host.c_str(), &V4) == 1)
    {
        Out = Host;
        return true;
    }
    if (::inet_pton(AF_INET6, Host.c_str(), &V6) == 1)
    {
        if (Kind == EHostKind::IPv4Only) return Fail("an IPv6 address does not serve here; give an IPv4 address or a host name");
        Out = Host;
        return true;
    }
    if (Host.empty() || Host.find_first_of(" \t\r\n/:[]@") != std::string::npos)
        return Fail("not a host name or an IP address");
    addrinfo Hints{};
    Hints.ai_family = AF_INET;
    Hints.ai_socktype = SOCK_STREAM;
    addrinfo* Found = nullptr;
    if (const int Code = ::getaddrinfo(Host.c_str(), nullptr, &Hints, &Found); Code != 0 || !Found)
        return Fail(std::string("cannot resolve the host name: ") + ::gai_strerror(Code));
    char Text[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(Found->ai_addr)->sin_addr, Text, sizeof(Text));
    ::freeaddrinfo(Found);
    Out = Text;
    return true;
}

FString& ChatServerAddress()
{
    static FString Address = "127.0.0.1";
    return Address;
}
} // namespace

bool ResolveVersionHost(const char* Setting, const FString& Value, FString& Out, FString& Error)
{
    std::string Host;
    if (!ResolveHost(Setting, Value, Value, EHostKind::IPv4Only, Host, Error)) return false;
    Out = Host;
    return true;
}

bool FTarnSettings::ReadEnvironment(FString& Error)
{
    auto Read = [](const char* Name, FString& Out) {
        if (const char* Value = std::getenv(Name); Value && *Value) Out = Value;
    };
    Read("TARN_SAVE_DIR", SaveDirectory);
    if (const char* Host = std::getenv("TARN_VERSION_HOST"); Host && *Host)
        if (!ResolveVersionHost("TARN_VERSION_HOST", Host, VersionHost, Error)) return false;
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

FString ChatServerAddressSetting() { return ChatServerAddress(); }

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
        if (Target == &VersionHost && !ResolveVersionHost("--version-host", VersionHost, VersionHost, Error)) return false;
    }
    return true;
}

bool ApplyServiceSettings(FString& Error)
{
    if (const char* Address = std::getenv("TARN_PHOTON_SERVER"); Address && *Address)
    {
        std::string Host, Resolved;
        std::uint16_t Port = 0;
        if (!TarnPhoton::splitServerAddress(Address, Host, Port))
        {
            Error = "TARN_PHOTON_SERVER \"" + FString(Address) + "\": not HOST:PORT with a port from 1 to 65535";
            return false;
        }
        if (!ResolveHost("TARN_PHOTON_SERVER", Address, Host, EHostKind::AnyFamily, Resolved, Error)) return false;
        const bool bV6 = Resolved.find(':') != std::string::npos;
        TarnPhoton::setDefaultServerAddress((bV6 ? "[" + Resolved + "]" : Resolved) + ":" + std::to_string(Port));
    }
    if (const char* AppId = std::getenv("TARN_PHOTON_APP_ID"); AppId && *AppId) TarnPhoton::setApplicationId(AppId);
    if (const char* Address = std::getenv("TARN_CHAT_SERVER"); Address && *Address)
    {
        // The chat's port is its protocol's: the setting is a host alone.
        std::string Resolved;
        in6_addr V6;
        if (std::string_view(Address).find(':') != std::string_view::npos && ::inet_pton(AF_INET6, Address, &V6) != 1)
        {
            Error = "TARN_CHAT_SERVER \"" + FString(Address) + "\": a host alone; the chat server's port is always " +
                    std::to_string(FChatClient::ChatPort);
            return false;
        }
        if (!ResolveHost("TARN_CHAT_SERVER", Address, Address, EHostKind::AnyFamily, Resolved, Error)) return false;
        ChatServerAddress() = Resolved;
    }
    // The game connects with the id the room service is given.
    APhotonGameMode::SetApplicationId(TarnPhoton::applicationId());
    FChatClient::SetServerAddress(ChatServerAddress());
    return true;
}
