#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "Demo.h"
#include "Engine/Engine.h"
#include "Settings.h"
#include "TarnPhoton/RoomService.h"
#include "TarnPhoton/Settings.h"
#include "UObject/ReflectionDump.h"

namespace
{
int Usage()
{
    std::fprintf(stderr,
                 "usage: tarn demo [--save-dir DIR]   play the game's road with scripted content\n"
                 "       tarn types                   print the reflected package /Script/Tarn as JSON\n"
                 "       tarn room-service [--port N] [--bind ADDRESS] [--app-id ID] [--regions a,b]\n"
                 "                         [--max-clients N] [--max-rooms N] [--hello-deadline-ms N]\n"
                 "                                    run the local realtime room service until interrupted\n");
    return 2;
}
} // namespace

int main(int Argc, char** Argv)
{
    if (Argc < 2) return Usage();
    std::string_view Command(Argv[1]);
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
        return TarnPhoton::runRoomServiceUntilSignalled(Config, STDOUT_FILENO);
    }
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
