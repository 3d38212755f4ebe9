#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

#include "Demo.h"
#include "Play.h"
#include "Engine/Engine.h"
#include "FunapiChatClient.h"
#include "Settings.h"
#include "TarnChat/ChatServer.h"
#include "TarnContent/ContentService.h"
#include "TarnPhoton/Settings.h"
#include "TarnRoom/RoomService.h"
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
    {"content-service", "--dir DIR [--bind ADDRESS] [--threads N] [--max-connections N] [--max-connections-per-address N]"
                        " [--header-deadline-ms N] [--min-bytes-per-second N] [--rate-window-ms N]",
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

// A service command's own --help: its options on standard output.
int PrintCommandHelp(const std::string& Help)
{
    std::fputs(Help.c_str(), stdout);
    return 0;
}

int RunRoomService(int Argc, char** Argv)
{
    // Defaults meet the clients' defaults: the same address and application id settings. The
    // built-in address always has a port, so one that does not came from the setting.
    TarnPhoton::RoomServiceConfig Config;
    std::string Host, Error, Help;
    std::uint16_t Port = 0;
    const std::string Address = TarnPhoton::defaultServerAddress();
    if (!TarnPhoton::splitServerAddress(Address, Host, Port))
    {
        std::fprintf(stderr, "tarn: room-service: TARN_PHOTON_SERVER must be HOST:PORT with a port from 1 to 65535, not \"%s\"\n",
                     Address.c_str());
        return 1;
    }
    Config.bindAddress = Host;
    Config.port = Port;
    Config.appId = TarnPhoton::applicationId();
    if (!TarnPhoton::parseRoomServiceArguments(std::vector<std::string>(Argv + 2, Argv + Argc), Config, Error, &Help))
        return Misuse(Error);
    if (!Help.empty()) return PrintCommandHelp(Help);
    return TarnPhoton::runRoomServiceUntilSignalled(Config, STDOUT_FILENO);
}

int RunChatServer(int Argc, char** Argv)
{
    TarnChat::ChatServerConfig Config;
    Config.bindAddress = ChatServerAddressSetting();
    std::string Error, Help;
    if (!TarnChat::parseChatServerArguments(std::vector<std::string>(Argv + 2, Argv + Argc), Config, Error, &Help))
        return Misuse(Error);
    if (!Help.empty()) return PrintCommandHelp(Help);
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
    std::string ArgError, Help;
    if (!TarnContent::parseContentServiceArguments(std::vector<std::string>(Argv + 2, Argv + Argc), Config, ArgError, &Help))
        return Misuse(ArgError);
    if (!Help.empty()) return PrintCommandHelp(Help);
    return TarnContent::runContentServiceUntilSignalled(Config, STDOUT_FILENO);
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
    if (FString Error; !ApplyServiceSettings(Error))
    {
        std::fprintf(stderr, "tarn: %s\n", Error.c_str());
        return 2;
    }
    for (const FCommand& C : Commands)
        if (Command == C.Name) return C.Run(Argc, Argv);
    return Misuse("unknown command " + std::string(Command));
}
