#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ExitGames::Common
{
// Declared ahead because JString names them as return types while their base needs the complete
// JString.
class UTF8String;
class ANSIString;

// The SDK's string. Holds UTF-8; wide literals are converted on construction.
class JString
{
public:
    JString() = default;
    JString(const char* utf8);
    JString(const char* utf8, std::size_t byteCount);
    JString(std::string utf8);
    JString(std::string_view utf8);
    JString(const wchar_t* wide);

    const char* cstr() const { return mText.c_str(); }
    // Length in bytes of the UTF-8 text.
    std::size_t length() const { return mText.size(); }
    std::size_t size() const { return mText.size(); }
    bool empty() const { return mText.empty(); }
    const std::string& str() const { return mText; }

    UTF8String UTF8Representation() const;
    // Same bytes as UTF8Representation(): this stand-in's narrow strings are UTF-8.
    ANSIString ANSIRepresentation() const;
    JString toString() const { return *this; }

    JString& operator+=(const JString& other);
    friend JString operator+(JString left, const JString& right) { return left += right; }
    friend bool operator==(const JString& a, const JString& b) { return a.mText == b.mText; }
    friend bool operator!=(const JString& a, const JString& b) { return a.mText != b.mText; }
    friend bool operator<(const JString& a, const JString& b) { return a.mText < b.mText; }

private:
    std::string mText;
};

namespace detail
{
class ByteString
{
public:
    ByteString() = default;
    ByteString(const char* text) : mText(text ? text : "") {}
    ByteString(const JString& text) : mText(text.str()) {}
    const char* cstr() const { return mText.c_str(); }
    std::size_t size() const { return mText.size(); }
    std::size_t length() const { return mText.size(); }
    JString JStringRepresentation() const { return JString(mText); }

private:
    std::string mText;
};
} // namespace detail

class UTF8String : public detail::ByteString
{
    using ByteString::ByteString;
};

class ANSIString : public detail::ByteString
{
    using ByteString::ByteString;
};
} // namespace ExitGames::Common
