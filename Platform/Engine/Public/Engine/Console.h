// Console commands and console variables. Commands are recorded in order; variables keep
// their text value so tests can read back what a command set.
#pragma once

#include "Core/CoreTypes.h"

class UWorld;

class FConsoleManager
{
public:
    static FConsoleManager& Get();

    void RegisterVariable(const FString& Name, const FString& DefaultValue);
    bool HasVariable(const FString& Name) const;
    FString GetString(const FString& Name) const;
    int32 GetInt(const FString& Name) const;
    float GetFloat(const FString& Name) const;

    // "name value" sets a variable; "name" alone reads it. False for an unknown command.
    bool Exec(UWorld* World, const FString& Command);

    struct FRecord
    {
        FString World;
        FString Command;
    };
    const TArray<FRecord>& GetHistory() const { return History; }
    void ClearHistory() { History.Empty(); }
    // Back to the registered defaults (between runs of a test).
    void ResetVariables();

private:
    FConsoleManager();
    struct FVariable
    {
        FString Value;
        FString Default;
    };
    TMap<FString, FVariable> Variables; // names are case-insensitive: stored lower-case
    TArray<FRecord> History;
};
