#pragma once

#include <string>
#include <string_view>

#include "ExitGames/Common/Object.h"
#include "TarnPhoton/Settings.h"

// The compact tagged encoding of typed values inside the envelope: a type tag (TypeCode)
// followed by the value; integers little-endian, lengths and counts as base-128 varints.
namespace TarnPhoton::Codec
{
// False when the value nests deeper than Limits::kMaxValueDepth.
bool encode(const ExitGames::Common::Object& value, std::string& out);
bool encodeTable(const ExitGames::Common::Hashtable& table, std::string& out);

// False with a reason for truncated, over-long or unknown input; nothing is trusted.
bool decode(std::string_view in, ExitGames::Common::Object& out, std::string* error = nullptr);
// Empty input is an empty table; any other value than a hashtable is refused, and so is a table
// of more than maxEntries entries, before any of them is read.
bool decodeTable(std::string_view in, ExitGames::Common::Hashtable& out, std::string* error = nullptr,
	std::size_t maxEntries = TarnPhoton::Limits::kMaxTableEntries);

// base with changes applied: a null value removes its key, others replace or add. Kept keys stay
// where they were, new ones follow in the order of changes.
ExitGames::Common::Hashtable mergeChanges(const ExitGames::Common::Hashtable& base,
	const ExitGames::Common::Hashtable& changes);
} // namespace TarnPhoton::Codec
