#include "Settings.h"

#include <cstdlib>

bool FTarnSettings::Parse(int Argc, char** Argv, int First, FString& Error)
{
    if (const char* Dir = std::getenv("TARN_SAVE_DIR"); Dir && *Dir) SaveDirectory = Dir;
    for (int I = First; I < Argc; ++I)
    {
        std::string_view Arg(Argv[I]);
        auto Value = [&](FString& Out) {
            if (I + 1 >= Argc) return false;
            Out = Argv[++I];
            return true;
        };
        if (Arg == "--save-dir")
        {
            if (!Value(SaveDirectory))
            {
                Error = "--save-dir needs a directory";
                return false;
            }
        }
        else
        {
            Error = "unknown option " + FString(Arg);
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
