/*
 * Gathers the program's settings from environment variables and command-line arguments, and checks
 * them before use. Host values pass through ResolveHost, which turns names into numeric addresses,
 * so a bad name is reported with its setting rather than at connection time. FTarnSettings::Read
 * fills an object for its caller, while ApplyServiceSettings reads the environment itself and sets
 * process-wide values for the room service and the chat. Functions that can fail return false with
 * the reason in Error.
 */
#include "Settings.h"

#include <array>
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
bool ResolveHost(const char* Setting, const FString& Value, const std::string& Host, EHostKind Kind, std::string& Out,
                 FString& Error)
{
    // Returns false itself, so that a failing branch can set the message and leave in one
    // statement.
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
        if (Kind == EHostKind::IPv4Only)
            return Fail("an IPv6 address does not serve here; give an IPv4 address or a host name");
        Out = Host;
        return true;
    }
    // Refuses what belongs to a port, a URL or a bracketed address before any lookup is made:
    // "myhost:80" stops here at the colon.
    if (Host.empty() || Host.find_first_of(" \t\r\n/:[]@") != std::string::npos)
        return Fail("not a host name or an IP address");
    addrinfo Hints{};
    Hints.ai_family = AF_INET;
    // Naming one socket type keeps the lookup from listing the same address once for each type.
    Hints.ai_socktype = SOCK_STREAM;
    addrinfo* Found = nullptr;
    if (const int Code = ::getaddrinfo(Host.c_str(), nullptr, &Hints, &Found); Code != 0 || !Found)
        return Fail(std::string("cannot resolve the host name: ") + ::gai_strerror(Code));
    // The address is copied out as text because the list it lies in is freed right after.
    char Text[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(Found->ai_addr)->sin_addr, Text, sizeof(Text));
    ::freeaddrinfo(Found);
    Out = Text;
    return true;
}

// One value for the process: ApplyServiceSettings writes it and ChatServerAddressSetting hands out
// a copy. Being local to the function, it is built on first use.
FString& ChatServerAddress()
{
    static FString Address = "127.0.0.1";
    return Address;
}

struct FSettingDoc
{
    const char* Name;
    const char* What;
};
// In the order of ESetting.
constexpr std::array<FSettingDoc, static_cast<size_t>(ESetting::Count)> Settings = {{
    {"TARN_SAVE_DIR", "the folder of the options slot (default Saved/SaveGames)"},
    {"TARN_ROOT_DIR", "the engine's root folder, where downloads land (default: a new temporary folder)"},
    {"TARN_VERSION_HOST", "the version service's host, port 10001 (default 127.0.0.1)"},
    {"TARN_VERSION_CDN", "the cdn of the version record served (default 1: this build is the newest)"},
    {"TARN_VERSION_URL", "the url of the version record served (default the service's own address)"},
    {"TARN_PHOTON_SERVER", "the room service, HOST:PORT (default 127.0.0.1:5058)"},
    {"TARN_PHOTON_APP_ID", "the realtime application id (default a development id)"},
    {"TARN_CHAT_SERVER", "the chat server's host, port 10111 (default 127.0.0.1)"},
}};

// A variable set to nothing counts as not set, so the default stays in force.
const char* Env(ESetting Setting)
{
    const char* Value = std::getenv(SettingName(Setting));
    return Value && *Value ? Value : nullptr;
}

// A room service address, "host:port", with its host resolved; IPv6 in brackets.
bool ResolveServerAddress(const char* Setting, const FString& Value, FString& Out, FString& Error)
{
    std::string Host, Resolved;
    std::uint16_t Port = 0;
    if (!TarnPhoton::splitServerAddress(Value, Host, Port))
    {
        Error = std::string(Setting) + " \"" + Value + "\": not HOST:PORT with a port from 1 to 65535";
        return false;
    }
    if (!ResolveHost(Setting, Value, Host, EHostKind::AnyFamily, Resolved, Error)) return false;
    // The resolved host is numeric, so a colon can only mean IPv6, which needs its brackets back
    // to keep the port apart: "::1" with 5058 becomes "[::1]:5058".
    const bool bV6 = Resolved.find(':') != std::string::npos;
    Out = (bV6 ? "[" + Resolved + "]" : Resolved) + ":" + std::to_string(Port);
    return true;
}
} // namespace

const char* SettingName(ESetting Setting) { return Settings[static_cast<size_t>(Setting)].Name; }

FString SettingsHelp(std::initializer_list<ESetting> Read)
{
    FString Text = "Settings (environment variables) read:";
    for (const ESetting S : Read)
        Text += FString::Printf("\n  %-20s %s", Settings[static_cast<size_t>(S)].Name,
                                Settings[static_cast<size_t>(S)].What);
    return Text;
}

FString SaveDirectorySetting()
{
    const char* Dir = Env(ESetting::SaveDir);
    return Dir ? FString(Dir) : FString(FSaveGameSystem::DefaultSaveDirectory);
}

// The whole value is the host, hence it is passed twice, once for the message and once to resolve.
// Out is left alone on failure.
bool ResolveVersionHost(const char* Setting, const FString& Value, FString& Out, FString& Error)
{
    std::string Host;
    if (!ResolveHost(Setting, Value, Value, EHostKind::IPv4Only, Host, Error)) return false;
    Out = Host;
    return true;
}

// Variables that are not set leave their fields as they were. Reading stops at the first bad
// value, with the fields read before it already changed.
bool FTarnSettings::ReadEnvironment(FString& Error)
{
    auto Read = [](ESetting Setting, FString& Out) {
        if (const char* Value = Env(Setting)) Out = Value;
    };
    Read(ESetting::SaveDir, SaveDirectory);
    if (const char* Host = Env(ESetting::VersionHost))
        if (!ResolveVersionHost(SettingName(ESetting::VersionHost), Host, VersionHost, Error)) return false;
    Read(ESetting::VersionUrl, VersionUrl);
    Read(ESetting::RootDir, RootDirectory);
    if (const char* Address = Env(ESetting::PhotonServer))
        if (!ResolveServerAddress(SettingName(ESetting::PhotonServer), Address, RoomService, Error)) return false;
    FString Cdn;
    Read(ESetting::VersionCdn, Cdn);
    if (!Cdn.empty())
    {
        // The number must take up the whole text: "12" passes, "12a" stops at the letter and is
        // refused, and so is " 3", since from_chars skips no spaces.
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

bool FTarnSettings::Read(const FTarnArguments& Given, FString& Error)
{
    // The environment goes first so that arguments can replace it. A bad variable fails the call
    // even if an argument would have replaced it.
    if (!ReadEnvironment(Error)) return false;
    if (!Given.SaveDirectory.empty()) SaveDirectory = Given.SaveDirectory;
    if (!Given.RootDirectory.empty()) RootDirectory = Given.RootDirectory;
    if (!Given.VersionHost.empty() && !ResolveVersionHost("--version-host", Given.VersionHost, VersionHost, Error))
        return false;
    if (!Given.RoomService.empty() && !ResolveServerAddress("--room-service", Given.RoomService, RoomService, Error))
        return false;
    return true;
}

// Must run before the game connects. Takes only the environment, not the fields or arguments of
// FTarnSettings, and may have set the room service already when a bad chat setting makes it fail.
bool ApplyServiceSettings(FString& Error)
{
    if (const char* Address = Env(ESetting::PhotonServer))
    {
        FString Resolved;
        if (!ResolveServerAddress(SettingName(ESetting::PhotonServer), Address, Resolved, Error)) return false;
        TarnPhoton::setDefaultServerAddress(Resolved);
    }
    if (const char* AppId = Env(ESetting::PhotonAppId)) TarnPhoton::setApplicationId(AppId);
    if (const char* Address = Env(ESetting::ChatServer))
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
