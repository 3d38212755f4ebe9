#pragma once

#include "Core/CoreTypes.h"

// Settings of this build: command-line flags first, then environment variables, then local
// defaults. No key or id is written into the source.
struct FTarnSettings
{
    FString SaveDirectory = "Saved/SaveGames";

    // Reads "--save-dir DIR" (or TARN_SAVE_DIR). Unknown flags are an error.
    bool Parse(int Argc, char** Argv, int First, FString& Error);
};

// The chat server's address (TARN_CHAT_SERVER, default 127.0.0.1): where the chat client
// connects and where `tarn chat-server` listens unless told otherwise.
FString ChatServerAddressSetting();
