// Warnings of the engine and of the game: one line each on standard error, and the most recent
// ones kept so tests can read them back.
#pragma once

#include "Core/CoreTypes.h"

namespace FLog
{
void Warning(const FString& Category, const FString& Text);
// "Category: Text", oldest first; at most the last 64.
TArray<FString> RecentWarnings();
void ClearRecentWarnings();
} // namespace FLog
