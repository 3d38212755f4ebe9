#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "Demo.h"
#include "Play.h"
#include "Engine/Engine.h"
#include "FunapiChatClient.h"
#include "Settings.h"
#include "TarnChat/ChatServer.h"
#include "TarnContent/ContentService.h"
#include "TarnPhoton/RoomService.h"
#include "TarnPhoton/Settings.h"
#include "UObject/ReflectionDump.h"

namespace
{
int Usage()
{
    std::fprintf(stderr,
                 "usage: tarn demo [--save-dir DIR] [--root-dir DIR] [--version-host HOST]\n"
                 "                                    play the game's road with scripted content\n"
                 "       tarn types                   print the reflected package /Script/Tarn as JSON\n"
                 "       tarn play --name NAME --room ROOM (--create | --join) [--seconds S] [--json]\n"
                 "                 [--save-dir DIR]   one player's game process in a realtime room\n"
                 "       tarn room-service [--port N] [--bind ADDRESS] [--app-id ID] [--regions a,b]\n"
                 "                         [--max-clients N] [--max-rooms N]\n"
                 "                                    run the local realtime room service until interrupted\n"
                 "       tarn chat-server [--bind ADDRESS]\n"
                 "                                    run the local chat server on ADDRESS:10111 until interrupted\n"
                 "       tarn content-service --dir DIR [--bind ADDRESS]\n"
                 "                                    serve the version record and the files under DIR until interrupted\n");
    return 2;
}

int RunContentService(int Argc, char** Argv)
{
    // Defaults meet the version client's: the same host setting.
    FTarnSettings Settings;
    FString Error;
    if (!Settings.ReadEnvironment(Error))
    {
        std::fprintf(stderr, "tarn: %s\n", Error.c_str());
        return Usage();
    }
    TarnContent::ContentServiceConfig Config;
    Config.bindAddress = Settings.VersionHost;
    Config.cdn = Settings.VersionCdn;
    Config.url = Settings.VersionUrl;
    std::string ArgError;
    if (!TarnContent::parseContentServiceArguments(std::vector<std::string>(Argv + 2, Argv + Argc), Config, ArgError))
    {
        std::fprintf(stderr, "tarn: %s\n", ArgError.c_str());
        return Usage();
    }
    return TarnContent::runContentServiceUntilSignalled(Config, std::cout);
}
} // namespace

int main(int Argc, char** Argv)
{
    if (Argc < 2) return Usage();
    std::string_view Command(Argv[1]);
    FChatClient::SetServerAddress(ChatServerAddressSetting());
    if (Command == "types")
    {
        InitReflection();
        FString Json = DumpPackageToJson("/Script/Tarn");
        if (Json.empty()) return 1;
        std::printf("%s\n", Json.c_str());
        return 0;
    }
    if (Command == "room-service")
    {
        // Defaults meet the clients' defaults: the same address and application id settings.
        TarnPhoton::RoomServiceConfig Config;
        std::string Host, Error;
        std::uint16_t Port = 0;
        if (TarnPhoton::splitServerAddress(TarnPhoton::defaultServerAddress(), Host, Port))
        {
            Config.bindAddress = Host;
            Config.port = Port;
        }
        Config.appId = TarnPhoton::applicationId();
        if (!TarnPhoton::parseRoomServiceArguments(std::vector<std::string>(Argv + 2, Argv + Argc), Config, Error))
        {
            std::fprintf(stderr, "tarn: %s\n", Error.c_str());
            return Usage();
        }
        return TarnPhoton::runRoomServiceUntilSignalled(Config, std::cout);
    }
    if (Command == "play")
    {
        FPlayOptions Options;
        FString Error;
        if (const char* Dir = std::getenv("TARN_SAVE_DIR"); Dir && *Dir) Options.SaveDirectory = Dir;
        if (!Options.Parse(Argc, Argv, 2, Error))
        {
            std::fprintf(stderr, "tarn: %s\n", Error.c_str());
            return Usage();
        }
        return RunPlay(Options);
    }
    if (Command == "chat-server")
    {
        TarnChat::ChatServerConfig Config;
        Config.bindAddress = ChatServerAddressSetting();
        std::string Error;
        if (!TarnChat::parseChatServerArguments(std::vector<std::string>(Argv + 2, Argv + Argc), Config, Error))
        {
            std::fprintf(stderr, "tarn: %s\n", Error.c_str());
            return Usage();
        }
        return TarnChat::runChatServerUntilSignalled(Config, std::cout);
    }
    if (Command == "content-service") return RunContentService(Argc, Argv);
    if (Command == "demo")
    {
        FTarnSettings Settings;
        FString Error;
        if (!Settings.Parse(Argc, Argv, 2, Error))
        {
            std::fprintf(stderr, "tarn: %s\n", Error.c_str());
            return Usage();
        }
        return RunDemo(Settings);
    }
    return Usage();
}
