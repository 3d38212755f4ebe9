/*
 * Builds a JString from narrow, counted or wide text and keeps it as UTF-8. Narrow input is stored
 * as given, without checking; wide input is encoded one code point at a time. A null pointer gives
 * an empty string.
 */
#include "ExitGames/Common/JString.h"

namespace ExitGames::Common
{
namespace
{
void appendUtf8(std::string& out, char32_t cp)
{
    // Surrogates and values past the Unicode range have no valid UTF-8 form, so 0xD800 becomes
    // U+FFFD, stored as EF BF BD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        // The lead byte carries the top four bits and each following byte six more: 0x20AC becomes
        // E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
} // namespace

JString::JString(const char* utf8) : mText(utf8 ? utf8 : "") {}

// Takes exactly byteCount bytes, zero bytes included, where the constructor above stops at the
// first zero.
JString::JString(const char* utf8, std::size_t byteCount) : mText(utf8 ? std::string(utf8, byteCount) : std::string())
{
}

JString::JString(std::string utf8) : mText(std::move(utf8)) {}

JString::JString(std::string_view utf8) : mText(utf8) {}

JString::JString(const wchar_t* wide)
{
    if (!wide) return;
    // wchar_t holds UTF-32 here; the text is kept as UTF-8.
    for (; *wide; ++wide) appendUtf8(mText, static_cast<char32_t>(*wide));
}

UTF8String JString::UTF8Representation() const { return UTF8String(*this); }

ANSIString JString::ANSIRepresentation() const { return ANSIString(*this); }

JString& JString::operator+=(const JString& other)
{
    mText += other.mText;
    return *this;
}
} // namespace ExitGames::Common
