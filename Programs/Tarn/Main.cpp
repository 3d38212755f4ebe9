#include <cstdio>

#include "Demo.h"
#include "Engine/Engine.h"
#include "Settings.h"
#include "UObject/ReflectionDump.h"

namespace
{
int Usage()
{
    std::fprintf(stderr,
                 "usage: tarn demo [--save-dir DIR]   play the game's road with scripted content\n"
                 "       tarn types                   print the reflected package /Script/Tarn as JSON\n");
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
