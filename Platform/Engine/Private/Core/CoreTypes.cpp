/*
 * Supplies ASCII-only text helpers. Two byte-level folding functions underlie the comparisons,
 * FString's case changes and the FName hash, so these agree on which letters match. Bytes outside
 * A-Z and a-z pass unchanged, whatever the locale.
 */
#include "Core/CoreTypes.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace
{
char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }
char UpperAscii(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }
} // namespace

bool AsciiEqualsIgnoreCase(std::string_view A, std::string_view B)
{
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (LowerAscii(A[I]) != LowerAscii(B[I])) return false;
    return true;
}

int AsciiCompareIgnoreCase(std::string_view A, std::string_view B)
{
    size_t N = std::min(A.size(), B.size());
    for (size_t I = 0; I < N; ++I)
    {
        char X = LowerAscii(A[I]), Y = LowerAscii(B[I]);
        // Compared as unsigned, since plain char may be signed and bytes from 0x80 up would then
        // sort before the letters.
        if (X != Y) return static_cast<unsigned char>(X) < static_cast<unsigned char>(Y) ? -1 : 1;
    }
    // With an equal prefix the shorter text sorts first: "Map" against "Map2" gives -1.
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool FString::Equals(const FString& Other, bool bIgnoreCase) const
{
    return bIgnoreCase ? AsciiEqualsIgnoreCase(*this, Other) : *this == Other;
}

FString FString::ToLower() const
{
    FString R = *this;
    for (char& C : R) C = LowerAscii(C);
    return R;
}

FString FString::ToUpper() const
{
    FString R = *this;
    for (char& C : R) C = UpperAscii(C);
    return R;
}

FString FString::Replace(std::string_view From, std::string_view To) const
{
    // An empty From would match at Pos without advancing it, so the loop would not end.
    if (From.empty()) return *this;
    FString R;
    size_t Pos = 0;
    while (true)
    {
        size_t Hit = find(From, Pos);
        if (Hit == npos) break;
        R.append(*this, Pos, Hit - Pos);
        R.append(To);
        // Resumes after the match, so inserted text is not searched again: "aaa" with "aa"
        // replaced by "b" gives "ba".
        Pos = Hit + From.size();
    }
    R.append(*this, Pos, npos);
    return R;
}

FString FString::Printf(const char* Format, ...)
{
    va_list Args;
    va_start(Args, Format);
    va_list Copy;
    va_copy(Copy, Args);
    // The measuring pass uses up its argument list, hence the copy; Args stays fresh for the
    // writing pass. A zero or negative N yields an empty string.
    int N = std::vsnprintf(nullptr, 0, Format, Copy);
    va_end(Copy);
    FString R;
    if (N > 0)
    {
        R.resize(static_cast<size_t>(N));
        std::vsnprintf(R.data(), R.size() + 1, Format, Args);
    }
    va_end(Args);
    return R;
}

FName::FName(std::string_view InText)
{
    // "None" in any letter case leaves Text as it was default-constructed.
    if (!AsciiEqualsIgnoreCase(InText, "None")) Text = FString(InText);
}

size_t std::hash<FName>::operator()(const FName& N) const noexcept
{
    // Case-insensitive, like equality.
    size_t H = 1469598103934665603ull;
    // Equal keys must hash alike, so each byte is lowered before mixing: "Root" and "ROOT" land in
    // the same bucket.
    for (char C : N.GetPlainText()) H = (H ^ static_cast<unsigned char>(LowerAscii(C))) * 1099511628211ull;
    return H;
}

std::string TCHAR_TO_UTF8_String(const FString& S) { return std::string(S); }
FString UTF8_TO_TCHAR_String(std::string_view S) { return FString(S); }
