/*
 * Turns typed values into bytes and back: a tag byte, then a payload, with tables nesting by
 * recursion. Encoding and decoding both work on a local result and touch the caller's output only
 * on success. One Reader serves a whole decode, so its position, first error and running totals
 * span nested tables and the caps hold for the value as a whole. Further helpers measure tables
 * and apply property changes to them.
 */
#include "ValueCodec.h"

#include <cstring>

#include "TarnPhoton/Settings.h"

namespace TarnPhoton::Codec
{
using namespace ExitGames::Common;

namespace
{
// Seven bits per byte, lowest group first, with the high bit set on every byte but the last: 300
// becomes AC 02.
void putVarint(std::string& out, std::uint64_t value)
{
    while (value >= 0x80)
    {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Writes the lowest byte first whatever the machine's own order. Negative numbers keep their two's
// complement bytes, so a short of -2 becomes FE FF.
void putFixed(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// entries: of every table so far, against Limits::kMaxTableEntries.
bool encodeValue(const Object& value, std::string& out, int depth, std::size_t& entries)
{
    // The outermost value has depth 0. A table at depth 8 is still accepted, but only if empty,
    // since its entries would be at depth 9.
    if (depth > Limits::kMaxValueDepth) return false;
    // Arrays are handled before the type is looked at, because the tag 'x' takes the place of a
    // type code.
    if (value.getDimensions() == 1)
    {
        const auto bytes = ObjectAccess::bytes(value);
        out.push_back('x');
        putVarint(out, bytes.size());
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }
    const nByte type = value.getType();
    out.push_back(static_cast<char>(type));
    switch (type)
    {
    case TypeCode::EG_NULL: return true;
    case TypeCode::BYTE:
    case TypeCode::BOOLEAN: putFixed(out, static_cast<std::uint64_t>(ObjectAccess::integer(value)), 1); return true;
    case TypeCode::SHORT: putFixed(out, static_cast<std::uint64_t>(ObjectAccess::integer(value)), 2); return true;
    case TypeCode::INTEGER: putFixed(out, static_cast<std::uint64_t>(ObjectAccess::integer(value)), 4); return true;
    case TypeCode::LONG: putFixed(out, static_cast<std::uint64_t>(ObjectAccess::integer(value)), 8); return true;
    case TypeCode::FLOAT:
    {
        const float f = static_cast<float>(ObjectAccess::real(value));
        std::uint32_t bits;
        // Copies the bit pattern instead of converting the number, so fractions, infinities and
        // negative zero survive the round trip.
        std::memcpy(&bits, &f, sizeof bits);
        putFixed(out, bits, 4);
        return true;
    }
    case TypeCode::DOUBLE:
    {
        const double d = ObjectAccess::real(value);
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        putFixed(out, bits, 8);
        return true;
    }
    case TypeCode::STRING:
    {
        const std::string_view text = ObjectAccess::string(value);
        putVarint(out, text.size());
        out += text;
        return true;
    }
    case TypeCode::HASHTABLE:
    {
        const Hashtable& table = *ObjectAccess::table(value);
        // The total is shared by the whole tree and never lowered. A table of 600 entries holding
        // two tables of 300 reaches 900, then 1200, and is refused at the second one.
        entries += table.getSize();
        if (entries > Limits::kMaxTableEntries) return false;
        putVarint(out, table.getSize());
        for (const auto& [k, v] : table.entries())
            if (!encodeValue(k, out, depth + 1, entries) || !encodeValue(v, out, depth + 1, entries)) return false;
        return true;
    }
    // The tag is already in out by now, which is one reason encode hands this function a scratch
    // buffer.
    default: return false;
    }
}

// A cursor over the input that also carries the decode's budget. Reads check what remains before
// they move the position. The views that bytes() gives out point into the input, so they are valid
// only as long as it is.
class Reader
{
public:
    Reader(std::string_view in, const DecodeCaps& caps) : mIn(in), mCaps(caps) {}

    bool atEnd() const { return mPos == mIn.size(); }
    std::size_t remaining() const { return mIn.size() - mPos; }

    bool byte(nByte& out)
    {
        if (remaining() < 1) return fail("truncated");
        out = static_cast<nByte>(mIn[mPos++]);
        return true;
    }
    bool fixed(int bytes, std::uint64_t& out)
    {
        if (remaining() < static_cast<std::size_t>(bytes)) return fail("truncated");
        out = 0;
        // The cast through nByte stops a char of 80 or more from sign-extending over the higher
        // bytes.
        for (int i = 0; i < bytes; ++i) out |= static_cast<std::uint64_t>(static_cast<nByte>(mIn[mPos++])) << (8 * i);
        return true;
    }
    bool varint(std::uint64_t& out)
    {
        out = 0;
        // Ten bytes at most, with shifts from 0 to 63; an eleventh would shift past the width of
        // the result.
        for (int shift = 0; shift < 64; shift += 7)
        {
            nByte b;
            if (!byte(b)) return false;
            out |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return fail("varint too long");
    }
    bool bytes(std::uint64_t count, std::string_view& out)
    {
        // Compares the full 64-bit count before it is narrowed, and adds nothing to the position
        // first, so a huge length cannot wrap around and pass.
        if (count > remaining()) return fail("length beyond input");
        out = mIn.substr(mPos, static_cast<std::size_t>(count));
        mPos += static_cast<std::size_t>(count);
        return true;
    }
    bool fail(const char* why)
    {
        // The first reason wins, so the one nearest the cause is reported. Returning false lets
        // callers fail in a single expression.
        if (!mError) mError = why;
        return false;
    }
    const char* error() const { return mError ? mError : "malformed"; }

    // Counted before the value is made, so nothing past the cap is ever allocated.
    bool charge(std::size_t bytes)
    {
        mCost += bytes;
        return mCost <= mCaps.maxCost || fail("too costly");
    }
    bool chargeText(std::size_t length)
    {
        // Text short enough to sit inside the Object needs no allocation, so it adds no cost.
        return length <= Object::kInlineTextBytes || charge(ExitGames::Common::detail::allocationCost(length));
    }
    bool countEntries(std::uint64_t count)
    {
        // Subtracts from the cap instead of adding to the total, so a huge count cannot overflow;
        // mEntries never exceeds the cap, so the difference cannot wrap either. With a cap of 128
        // and 100 entries counted, 28 more pass and 29 fail.
        if (count > Limits::kMaxTableEntries || count > mCaps.maxEntries - mEntries) return fail("too many entries");
        mEntries += static_cast<std::size_t>(count);
        return true;
    }

private:
    std::string_view mIn;
    std::size_t mPos = 0;
    // Not owned: reasons must outlive the Reader, as string literals do.
    const char* mError = nullptr;
    DecodeCaps mCaps;
    std::size_t mEntries = 0;
    std::size_t mCost = 0;
};

// Reads one value and calls itself for the keys and values of a table. On false the reason is in
// the Reader, and the bytes already consumed are not given back.
bool decodeValue(Reader& r, Object& out, int depth)
{
    if (depth > Limits::kMaxValueDepth) return r.fail("nested too deeply");
    nByte tag;
    if (!r.byte(tag)) return false;
    std::uint64_t raw = 0;
    switch (tag)
    {
    case TypeCode::EG_NULL: ObjectAccess::setNull(out); return true;
    case TypeCode::BYTE:
        if (!r.fixed(1, raw)) return false;
        ObjectAccess::setInteger(out, tag, static_cast<nByte>(raw));
        return true;
    case TypeCode::BOOLEAN:
        if (!r.fixed(1, raw)) return false;
        // Accepts just 0 and 1, so a boolean has a single encoding for each value.
        if (raw > 1) return r.fail("bad boolean");
        ObjectAccess::setInteger(out, tag, static_cast<std::int64_t>(raw));
        return true;
    case TypeCode::SHORT:
        if (!r.fixed(2, raw)) return false;
        // The narrowing cast brings the sign back: FE FF is read as 65534 and becomes -2.
        ObjectAccess::setInteger(out, tag, static_cast<std::int16_t>(raw));
        return true;
    case TypeCode::INTEGER:
        if (!r.fixed(4, raw)) return false;
        ObjectAccess::setInteger(out, tag, static_cast<std::int32_t>(raw));
        return true;
    case TypeCode::LONG:
        if (!r.fixed(8, raw)) return false;
        ObjectAccess::setInteger(out, tag, static_cast<std::int64_t>(raw));
        return true;
    case TypeCode::FLOAT:
    {
        if (!r.fixed(4, raw)) return false;
        const std::uint32_t bits = static_cast<std::uint32_t>(raw);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        ObjectAccess::setReal(out, tag, f);
        return true;
    }
    case TypeCode::DOUBLE:
    {
        if (!r.fixed(8, raw)) return false;
        double d;
        std::memcpy(&d, &raw, sizeof d);
        ObjectAccess::setReal(out, tag, d);
        return true;
    }
    case TypeCode::STRING:
    {
        std::string_view text;
        // The order matters: the length is checked against the input, then charged, and only then
        // is the string made.
        if (!r.varint(raw) || !r.bytes(raw, text) || !r.chargeText(text.size())) return false;
        ObjectAccess::setString(out, text);
        return true;
    }
    case 'x':
    {
        std::string_view data;
        if (!r.varint(raw)) return false;
        if (raw > 32767) return r.fail("byte array longer than 32767");
        if (!r.bytes(raw, data) || !r.chargeText(data.size())) return false;
        ObjectAccess::setBytes(out, reinterpret_cast<const nByte*>(data.data()), data.size());
        return true;
    }
    case TypeCode::HASHTABLE:
    {
        if (!r.varint(raw)) return false;
        // Every entry takes at least two bytes: a count past that is a lie.
        if (raw > r.remaining() / 2) return r.fail("count beyond input");
        // An empty table allocates nothing.
        if (!r.countEntries(raw) || (raw > 0 && !r.charge(ExitGames::Common::detail::allocationCost(
                                                    ExitGames::Common::detail::tableAllocationBytes(raw)))))
            return false;
        Hashtable table;
        // By now the count has passed the input, entry and cost checks, so the size reserved here
        // is bounded by them and not by what the sender claims.
        ObjectAccess::reserveExactly(table, static_cast<std::size_t>(raw));
        for (std::uint64_t i = 0; i < raw; ++i)
        {
            Object key, value;
            if (!decodeValue(r, key, depth + 1) || !decodeValue(r, value, depth + 1)) return false;
            ObjectAccess::appendUnchecked(table, std::move(key), std::move(value));
        }
        // Entries were appended without a check for duplicates, so this must run before the table
        // is handed on; a repeated key rejects the whole input.
        if (!ObjectAccess::settle(table)) return r.fail("repeated key");
        ObjectAccess::setTable(out, std::move(table));
        return true;
    }
    default: return r.fail("unknown type tag");
    }
}
} // namespace

bool encode(const Object& value, std::string& out)
{
    // A failure halfway leaves out as it was. On success the bytes are appended, so anything
    // already in out stays in front.
    std::string buffer;
    std::size_t entries = 0;
    if (!encodeValue(value, buffer, 0, entries)) return false;
    out += buffer;
    return true;
}

// Wraps the table as a value so that the output starts with the hashtable tag, which decodeTable
// insists on.
bool encodeTable(const Hashtable& table, std::string& out) { return encode(ValueObject<Hashtable>(table), out); }

namespace
{
bool decodeWhole(std::string_view in, Object& out, std::string* error, const DecodeCaps& caps)
{
    Reader r(in, caps);
    Object value;
    // Pays for the outermost Object before anything is read; what nested values need is charged as
    // they are met.
    bool ok = r.charge(sizeof(Object)) && decodeValue(r, value, 0);
    // The input must hold exactly one value, so leftover bytes are an error even after a good
    // decode.
    if (ok && !r.atEnd()) ok = r.fail("trailing bytes");
    if (!ok)
    {
        if (error) *error = r.error();
        return false;
    }
    out = std::move(value);
    return true;
}
} // namespace

// Callers choose the entry cap, while the cost cap is the same for all: 16 times 8 KiB, or 131072
// bytes.
DecodeCaps propertyCaps(std::size_t maxEntries) { return DecodeCaps(maxEntries, Limits::kMaxPropertiesCost); }

bool decode(std::string_view in, Object& out, std::string* error, DecodeCaps caps)
{
    return decodeWhole(in, out, error, caps);
}

bool decodeTable(std::string_view in, Hashtable& out, std::string* error, DecodeCaps caps)
{
    // No bytes at all mean an empty table here, whereas decode fails on them as truncated.
    if (in.empty())
    {
        out = Hashtable();
        return true;
    }
    Object value;
    if (!decodeWhole(in, value, error, caps)) return false;
    if (value.getType() != TypeCode::HASHTABLE || value.getDimensions() != 0)
    {
        if (error) *error = "not a hashtable";
        return false;
    }
    out = ObjectAccess::takeTable(value);
    return true;
}

namespace
{
// Recurses through entryCount for a table and gives 0 for any other value.
std::size_t entriesOf(const Object& value)
{
    const Hashtable* table = ObjectAccess::table(value);
    return table ? entryCount(*table) : 0;
}
} // namespace

// Counts nested tables in keys as well as values, as encodeValue does: two entries, one of them
// holding a table of three, make 5.
std::size_t entryCount(const Hashtable& table)
{
    std::size_t count = table.getSize();
    for (const auto& [k, v] : table.entries()) count += entriesOf(k) + entriesOf(v);
    return count;
}

std::size_t heldBytes(const Object& value) { return ExitGames::Common::detail::heldBytes(value); }

std::size_t heldBytes(const Hashtable& table) { return ExitGames::Common::detail::heldBytes(table); }

// Builds a new table and leaves both inputs alone. Base {a: 1, b: 2} with changes {a: null, b: 3,
// c: 4} gives {b: 3, c: 4}.
Hashtable mergeChanges(const Hashtable& base, const Hashtable& changes)
{
    Hashtable merged;
    for (const auto& [key, value] : base.entries())
    {
        const Object* change = changes.getValueObject(key);
        if (!change) merged.putObject(key, value);
        else if (change->getType() != TypeCode::EG_NULL) merged.putObject(key, *change);
    }
    // Adds just the keys that base lacks, as the first loop has settled the others. A null for a
    // key that base lacks has nothing to remove and is dropped, not stored.
    for (const auto& [key, value] : changes.entries())
        if (value.getType() != TypeCode::EG_NULL && !base.getValueObject(key)) merged.putObject(key, value);
    return merged;
}
} // namespace TarnPhoton::Codec
