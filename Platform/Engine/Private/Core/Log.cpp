/*
 * Writes warnings to stderr and keeps the latest 64 in a queue guarded by one mutex, from which
 * they can be copied out or cleared.
 */
#include "Core/Log.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace
{
constexpr std::size_t KeptWarnings = 64;
std::mutex GMutex;
// A function-local static is built on first use, so a warning raised during static initialisation
// finds a live queue.
std::deque<FString>& Recent()
{
    static std::deque<FString> Lines;
    return Lines;
}
} // namespace

namespace FLog
{
void Warning(const FString& Category, const FString& Text)
{
    const FString Line = Category + ": " + Text;
    {
        std::lock_guard<std::mutex> Lock(GMutex);
        Recent().push_back(Line);
        if (Recent().size() > KeptWarnings) Recent().pop_front();
    }
    std::fprintf(stderr, "%s\n", Line.c_str());
}

TArray<FString> RecentWarnings()
{
    std::lock_guard<std::mutex> Lock(GMutex);
    TArray<FString> Lines;
    for (const FString& L : Recent()) Lines.Add(L);
    return Lines;
}

void ClearRecentWarnings()
{
    std::lock_guard<std::mutex> Lock(GMutex);
    Recent().clear();
}
} // namespace FLog
