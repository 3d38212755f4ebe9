/*
 * Keeps one process-wide table of console variables as text, parsed into numbers when read. Names
 * are lowered both on registration and on look-up, so their case doesn't matter. Exec records each
 * command in History before looking it up, so unknown ones are kept too.
 */
#include "Engine/Console.h"

#include "Engine/World.h"

FConsoleManager& FConsoleManager::Get()
{
    static FConsoleManager Manager;
    return Manager;
}

FConsoleManager::FConsoleManager()
{
    RegisterVariable("r.screenpercentage", "100");
    RegisterVariable("r.shadow.virtual.enable", "1");
    RegisterVariable("r.mipmaplodbias", "0");
}

void FConsoleManager::RegisterVariable(const FString& Name, const FString& DefaultValue)
{
    // Value and Default start equal; Exec changes only Value, which lets ResetVariables go back.
    Variables.Add(Name.ToLower(), FVariable{DefaultValue, DefaultValue});
}

bool FConsoleManager::HasVariable(const FString& Name) const { return Variables.Contains(Name.ToLower()); }

FString FConsoleManager::GetString(const FString& Name) const
{
    const FVariable* V = Variables.Find(Name.ToLower());
    return V ? V->Value : FString();
}

// An unknown name reads as an empty string, which parses to 0; HasVariable tells that from a real
// zero.
int32 FConsoleManager::GetInt(const FString& Name) const { return std::atoi(GetString(Name).c_str()); }
float FConsoleManager::GetFloat(const FString& Name) const { return std::strtof(GetString(Name).c_str(), nullptr); }

bool FConsoleManager::Exec(UWorld* World, const FString& Command)
{
    History.Add({World ? World->GetMapName() : FString(), Command});
    std::string_view S(Command);
    while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
    // Without a space this is npos, and substr then takes the whole remainder as the name.
    size_t Space = S.find(' ');
    FString Name = FString(S.substr(0, Space)).ToLower();
    FVariable* V = Variables.Find(Name);
    if (!V) return false;
    if (Space != std::string_view::npos)
    {
        std::string_view Value = S.substr(Space + 1);
        while (!Value.empty() && Value.front() == ' ') Value.remove_prefix(1);
        while (!Value.empty() && Value.back() == ' ') Value.remove_suffix(1);
        // "r.ScreenPercentage  50 " stores "50". A name alone, or one followed only by spaces,
        // changes nothing but still returns true if the variable exists.
        if (!Value.empty()) V->Value = FString(Value);
    }
    return true;
}

void FConsoleManager::ResetVariables()
{
    for (auto& [Name, V] : Variables) V.Value = V.Default;
}
