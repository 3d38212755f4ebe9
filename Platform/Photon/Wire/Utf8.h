/*
 * Walks the text once, letting the lead byte fix both the sequence length and the range allowed
 * for the byte after it; empty text passes.
 */
#pragma once

#include <string_view>

namespace TarnPhoton
{
// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
inline bool isUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end)
    {
        const unsigned char c = *p++;
        if (c < 0x80) continue;
        int more = 0;
        // E0 raises low to A0, so E0 80 80, an overlong zero, fails.
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            more = 2;
            if (c == 0xE0) low = 0xA0;
            else if (c == 0xED) high = 0x9F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            more = 3;
            if (c == 0xF0) low = 0x90;
            else if (c == 0xF4) high = 0x8F;
        }
        else return false;
        // The length test runs first, so a cut-off sequence is refused before its second byte is
        // read.
        if (end - p < more || *p < low || *p > high) return false;
        ++p;
        for (int i = 1; i < more; ++i, ++p)
            if (*p < 0x80 || *p > 0xBF) return false;
    }
    return true;
}
} // namespace TarnPhoton
