#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include <unistd.h>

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
int RunTypes(int Argc, char** Argv);
int RunDemoCommand(int Argc, char** Argv);
int RunPlayCommand(int Argc, char** Argv);
int RunRoomService(int Argc, char** Argv);
int RunChatServer(int Argc, char** Argv);
int RunContentService(int Argc, char** Argv);

// Every command once: its name, its options and what it does. The usage is made from this.
struct FCommand
{
    const char* Name;
    const char* Options;
    const char* What;
    int (*Run)(int Argc, char** Argv);
};
constexpr FCommand Commands[] = {
    {"demo", "[--save-dir DIR] [--root-dir DIR] [--version-host HOST]", "play the game's road with scripted content",
     &RunDemoCommand},
    {"types", "", "print the reflected package /Script/Tarn as JSON", &RunTypes},
    {"play", "--name NAME --room ROOM (--create | --join) [--seconds S] [--json] [--save-dir DIR]",
     "one player's game process in a realtime room", &RunPlayCommand},
    {"room-service", "[--port N] [--bind ADDRESS] [--app-id ID] [--regions a,b] [--max-clients N] [--max-rooms N]"
                     " [--hello-deadline-ms N]",
     "run the local realtime room service until interrupted", &RunRoomService},
    {"chat-server", "[--bind ADDRESS] [--max-clients N] [--max-clients-per-address N] [--drain-deadline-ms N]"
                    " [--frame-deadline-ms N]",
     "run the local chat server on ADDRESS:10111 until interrupted", &RunChatServer},
    {"content-service", "--dir DIR [--bind ADDRESS]",
     "serve the version record and the files under DIR until interrupted", &RunContentService},
};

void PrintUsage(std::FILE* To)
{
    std::fprintf(To, "usage: tarn COMMAND [OPTIONS]\n       tarn --help\n\ncommands:\n");
    for (const FCommand& C : Commands)
        std::fprintf(To, "  %s%s%s\n      %s\n", C.Name, *C.Options ? " " : "", C.Options, C.What);
}

// A wrong use: what was wrong, then the usage, on standard error.
int Misuse(const std::string& Error)
{
    if (!Error.empty()) std::fprintf(stderr, "tarn: %s\n", Error.c_str());
    PrintUsage(stderr);
    return 2;
}

int RunTypes(int Argc, char**)
{
    if (Argc > 2) return Misuse("types takes no options");
    InitReflection();
    FString Json = DumpPackageToJson("/Script/Tarn");
    if (Json.empty()) return 1;
    std::printf("%s\n", Json.c_str());
    return 0;
}

int RunDemoCommand(int Argc, char** Argv)
{
    FTarnSettings Settings;
    FString Error;
    if (!Settings.Parse(Argc, Argv, 2, Error)) return Misuse(Error);
    return RunDemo(Settings);
}

int RunPlayCommand(int Argc, char** Argv)
{
    FPlayOptions Options;
    FString Error;
    if (const char* Dir = std::getenv("TARN_SAVE_DIR"); Dir && *Dir) Options.SaveDirectory = Dir;
    if (!Options.Parse(Argc, Argv, 2, Error)) return Misuse(Error);
    return RunPlay(Options);
}

int RunRoomService(int Argc, char** Argv)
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
        return Misuse(Error);
    return TarnPhoton::runRoomServiceUntilSignalled(Config, STDOUT_FILENO);
}

int RunChatServer(int Argc, char** Argv)
{
    TarnChat::ChatServerConfig Config;
    Config.bindAddress = ChatServerAddressSetting();
    std::string Error;
    if (!TarnChat::parseChatServerArguments(std::vector<std::string>(Argv + 2, Argv + Argc), Config, Error))
        return Misuse(Error);
    return TarnChat::runChatServerUntilSignalled(Config, STDOUT_FILENO);
}

int RunContentService(int Argc, char** Argv)
{
    // Defaults meet the version client's: the same host setting.
    FTarnSettings Settings;
    FString Error;
    if (!Settings.ReadEnvironment(Error)) return Misuse(Error);
    TarnContent::ContentServiceConfig Config;
    Config.bindAddress = Settings.VersionHost;
    Config.cdn = Settings.VersionCdn;
    Config.url = Settings.VersionUrl;
    std::string ArgError;
    if (!TarnContent::parseContentServiceArguments(std::vector<std::string>(Argv + 2, Argv + Argc), Config, ArgError))
        return Misuse(ArgError);
    return TarnContent::runContentServiceUntilSignalled(Config, std::cout);
}
} // namespace

int main(int Argc, char** Argv)
{
    if (Argc < 2) return Misuse("");
    const std::string_view Command(Argv[1]);
    if (Command == "--help" || Command == "-h" || Command == "help")
    {
        PrintUsage(stdout);
        return 0;
    }
    // The services are met where the settings say; every command that plays needs them.
    ApplyServiceSettings();
    for (const FCommand& C : Commands)
        if (Command == C.Name) return C.Run(Argc, Argv);
    return Misuse("unknown command " + std::string(Command));
}
