// The typed-value codec's budget, checked on whatever a target hands a decoder: what a
// decoded value holds stays within a fixed multiple of its bytes, and the key comparisons of
// its tables within a fixed amount of work per byte (counted, not timed, so a replay in CI
// finds the same).
#pragma once

#include <string_view>

#include "ExitGames/Common/Object.h"
#include "FuzzSupport.h"
#include "TarnPhoton/ClientProbe.h"
#include "TarnPhoton/Settings.h"
#include "ValueCodec.h"

namespace TarnFuzz
{
// Work units of key comparisons a decode may take per byte of input, and for any input.
inline constexpr std::uint64_t KeyWorkPerByte = 16;
inline constexpr std::uint64_t KeyWorkFloor = 1024;

// Decodes Bytes as the service and the clients do (the event caps) and checks the budget.
// Returns whether it decoded.
inline bool CheckValueBudget(std::string_view Bytes)
{
    namespace Codec = TarnPhoton::Codec;
    const std::uint64_t Before = TarnPhoton::ValueProbe::keyWorkOnThisThread();
    ExitGames::Common::Object Value;
    const bool Decoded = Codec::decode(Bytes, Value);
    const std::uint64_t Work = TarnPhoton::ValueProbe::keyWorkOnThisThread() - Before;
    Check(Work <= KeyWorkFloor + KeyWorkPerByte * Bytes.size(), "a decode compared keys past its work budget");
    if (Decoded)
        Check(Codec::heldBytes(Value) <= TarnPhoton::Limits::kMaxHeldMultiple * Bytes.size(),
              "a decoded value holds more than its multiple of its bytes");
    return Decoded;
}
} // namespace TarnFuzz
