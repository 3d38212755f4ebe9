// The minimal relays' command line: [--bind ADDRESS] [--port PORT].
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

struct FRelayOptions
{
    std::string Bind = "127.0.0.1";
    unsigned short Port = 0;

    FRelayOptions(int Argc, char** Argv)
    {
        for (int I = 1; I + 1 < Argc; I += 2)
        {
            if (std::strcmp(Argv[I], "--port") == 0) Port = static_cast<unsigned short>(std::atoi(Argv[I + 1]));
            else if (std::strcmp(Argv[I], "--bind") == 0) Bind = Argv[I + 1];
        }
    }
};
