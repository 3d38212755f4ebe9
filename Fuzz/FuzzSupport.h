// Small helpers shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace TarnFuzz
{
// A finding: print what broke and stop, so libFuzzer keeps the input (and a replay fails).
[[noreturn]] inline void Fail(const char* What)
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n", What);
    std::abort();
}

inline void Check(bool Holds, const char* What)
{
    if (!Holds) Fail(What);
}

// Reads an input front to back; past the end every read gives zeros and empty spans.
class FInput
{
public:
    FInput(const std::uint8_t* Data, std::size_t Size) : Bytes(reinterpret_cast<const char*>(Data), Size) {}

    bool Empty() const { return Pos >= Bytes.size(); }
    std::uint8_t Byte() { return Empty() ? 0 : static_cast<std::uint8_t>(Bytes[Pos++]); }
    std::uint16_t Short()
    {
        const std::uint16_t Low = Byte();
        return static_cast<std::uint16_t>(Low | (Byte() << 8));
    }
    std::string_view Take(std::size_t Count)
    {
        const std::size_t N = std::min(Count, Bytes.size() - std::min(Pos, Bytes.size()));
        const std::string_view Out = Bytes.substr(Pos, N);
        Pos += N;
        return Out;
    }
    std::string_view Rest() { return Take(Bytes.size()); }

private:
    std::string_view Bytes;
    std::size_t Pos = 0;
};
} // namespace TarnFuzz
