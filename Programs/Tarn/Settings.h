#pragma once

#include <initializer_list>

#include "Core/CoreTypes.h"
#include "GameFramework/SaveGame.h"

// The environment variables the program reads, each named once here and described for the
// commands' help.
enum class ESetting : uint8
{
    SaveDir,
    RootDir,
    VersionHost,
    VersionCdn,
    VersionUrl,
    PhotonServer,
    PhotonAppId,
    ChatServer,
    Count,
};
const char* SettingName(ESetting Setting);
// A command's help footer: the settings it reads, a line each with what it is.
FString SettingsHelp(std::initializer_list<ESetting> Read);

// What a command line gave the demo; an empty value was not given.
struct FTarnArguments
{
    FString SaveDirectory;
    FString RootDirectory;
    FString VersionHost;
    FString RoomService;
};

// Settings of this build: command-line flags first, then environment variables, then local
// defaults. No key or id is written into the source.
struct FTarnSettings
{
    FString SaveDirectory = FSaveGameSystem::DefaultSaveDirectory;
    // The version service's host (its port is the service's own); the demo's local content
    // service listens there.
    FString VersionHost = "127.0.0.1";
    // The version record the local content service answers; an empty URL is its own address.
    int32 VersionCdn = 1;
    FString VersionUrl;
    // The engine's root directory, where downloads land; empty: the demo makes a temporary one.
    FString RootDirectory;
    // Where the demo's room service listens, "host:port" resolved; empty: 127.0.0.1 on a free
    // port.
    FString RoomService;

    // Reads TARN_SAVE_DIR, TARN_VERSION_HOST, TARN_VERSION_CDN, TARN_VERSION_URL, TARN_ROOT_DIR
    // and TARN_PHOTON_SERVER. False when one of them cannot be used.
    bool ReadEnvironment(FString& Error);
    // The environment, then what the command line gave over it, checked like the settings.
    bool Read(const FTarnArguments& Given, FString& Error);
};

// The save folder of `tarn play`: TARN_SAVE_DIR, else the engine's default.
FString SaveDirectorySetting();

// The chat server's address (TARN_CHAT_SERVER, default 127.0.0.1) as ApplyServiceSettings
// resolved it: where the chat client connects and where `tarn chat-server` listens unless told
// otherwise.
FString ChatServerAddressSetting();

// The realtime service's address (TARN_PHOTON_SERVER, "host:port") and application id
// (TARN_PHOTON_APP_ID), and the chat server's address (TARN_CHAT_SERVER, a host): read here,
// host names resolved, and handed to the layers that use them, once at start. Unset ones leave
// the layers' defaults. False, with a reason naming the setting and its value, for a value that
// cannot be used; nothing falls back to a default then.
bool ApplyServiceSettings(FString& Error);

// A version-service host (TARN_VERSION_HOST or --version-host, named by Setting) as the
// version client and the content service take it: an IPv4 address, a host name resolved to one.
bool ResolveVersionHost(const char* Setting, const FString& Value, FString& Out, FString& Error);
