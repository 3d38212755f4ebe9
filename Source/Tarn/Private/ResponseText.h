// The text of an HTTP response body, as the version client and the update downloader read it.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "Core/CoreTypes.h"

// The bytes up to the first zero byte (all of them when there is none), taken as UTF-8.
inline FString ResponseBodyText(const std::vector<uint8>& Body)
{
    const auto End = std::find(Body.begin(), Body.end(), uint8(0));
    return UTF8_TO_TCHAR_String(std::string_view(reinterpret_cast<const char*>(Body.data()), End - Body.begin()));
}
