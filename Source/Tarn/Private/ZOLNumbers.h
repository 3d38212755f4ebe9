// Conversions to int32 of numbers that come from outside (a listed size, a version, a byte
// count): a value beyond int32 saturates at its limit instead of overflowing.
#pragma once

#include <cmath>
#include <limits>

#include "Core/CoreTypes.h"

// Truncates toward zero; not-a-number gives 0.
inline int32 TruncToInt32Saturating(double Value)
{
    if (std::isnan(Value)) return 0;
    if (Value >= static_cast<double>(std::numeric_limits<int32>::max())) return std::numeric_limits<int32>::max();
    if (Value <= static_cast<double>(std::numeric_limits<int32>::min())) return std::numeric_limits<int32>::min();
    return static_cast<int32>(Value);
}

inline int32 ClampToInt32(int64 Value)
{
    return static_cast<int32>(
        std::clamp<int64>(Value, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()));
}
