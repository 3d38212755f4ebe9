#pragma once

#include <string>
#include <string_view>

#include "ExitGames/Common/Object.h"
#include "TarnPhoton/Settings.h"

// The compact tagged encoding of typed values inside the envelope: a type tag (TypeCode)
// followed by the value; integers little-endian, lengths and counts as base-128 varints.
//
// What a decoded value holds is linear in its bytes: each key is stored once, a table is one
// allocation, and every accepted input holds at most Limits::kMaxHeldMultiple (16) times its
// encoded size (counted as detail::heldBytes counts it: each value 16 bytes, each allocation
// as the allocator rounds it). The decoder counts that cost as it reads, before it allocates,
// and refuses a value as soon as the count passes its cap; entries are counted over the whole
// value, nested tables included. A key repeated within one table is refused (no encoder writes
// one), so a table's allocation is never larger than its distinct entries need.
namespace TarnPhoton::Codec
{
// False when the value nests deeper than Limits::kMaxValueDepth, or holds more than
// Limits::kMaxTableEntries entries in all.
bool encode(const ExitGames::Common::Object& value, std::string& out);
bool encodeTable(const ExitGames::Common::Hashtable& table, std::string& out);

// The caps of one decode: entries of every table of the value together, and the bytes the
// decoded value may hold.
struct DecodeCaps
{
    DecodeCaps(std::size_t entries = Limits::kMaxTableEntries, std::size_t cost = Limits::kMaxEventContentCost)
        : maxEntries(entries), maxCost(cost)
    {
    }
    std::size_t maxEntries;
    std::size_t maxCost;
};
// What the service and the clients read player and room properties, changes and filters with.
DecodeCaps propertyCaps(std::size_t maxEntries = Limits::kMaxPropertyEntries);

// False with a reason for truncated, over-long, over-cost or unknown input; nothing is trusted,
// and out is untouched on failure.
bool decode(std::string_view in, ExitGames::Common::Object& out, std::string* error = nullptr, DecodeCaps caps = {});
// Empty input is an empty table; any other value than a hashtable is refused, and so is a table
// of more entries than the caps allow, before any of them is read.
bool decodeTable(std::string_view in, ExitGames::Common::Hashtable& out, std::string* error = nullptr,
                 DecodeCaps caps = {});

// Entries of the table and of every table inside it, as the caps count them.
std::size_t entryCount(const ExitGames::Common::Hashtable& table);

// Bytes a value holds, as the decoder counts them.
std::size_t heldBytes(const ExitGames::Common::Object& value);
std::size_t heldBytes(const ExitGames::Common::Hashtable& table);

// base with changes applied: a null value removes its key, others replace or add. Kept keys stay
// where they were, new ones follow in the order of changes.
ExitGames::Common::Hashtable mergeChanges(const ExitGames::Common::Hashtable& base,
                                          const ExitGames::Common::Hashtable& changes);
} // namespace TarnPhoton::Codec
