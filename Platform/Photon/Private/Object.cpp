/*
 * Implements Object, a tagged value that holds a number, text, bytes or a nested table, and
 * Hashtable, which keeps entries in insertion order inside one allocation. Look-ups and single
 * changes go through KeyOrderAccess, which also maintains the sorted index of larger tables. Bulk
 * building takes another path: reserveExactly(), appendUnchecked() per entry, then settle(), which
 * builds the index and must run before the table is searched. Ordering treats NaNs as equal so
 * that sorting works, while look-ups never match one.
 */
#include "ExitGames/Common/Object.h"

#include "TarnPhoton/ClientProbe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace ExitGames::Common
{
namespace detail
{
// One allocation per table: the header, then capacity entries, then (past kUnindexed
// entries) capacity positions sorted by key. Small tables are searched in place.
struct TableBlock
{
    // Compared with the capacity, not the count, so a table that grew to 16 and shrank to 3
    // entries is still indexed. It also sizes the stack arrays used to sort unindexed tables.
    static constexpr std::uint32_t kUnindexed = 8;

    std::uint32_t count;
    std::uint32_t capacity;

    Hashtable::Entry* entries() { return reinterpret_cast<Hashtable::Entry*>(this + 1); }
    const Hashtable::Entry* entries() const { return reinterpret_cast<const Hashtable::Entry*>(this + 1); }
    bool indexed() const { return capacity > kUnindexed; }
    // The index starts after all capacity slots, not after the used ones, so it stays put while
    // entries are added.
    std::uint32_t* order() { return reinterpret_cast<std::uint32_t*>(entries() + capacity); }
    const std::uint32_t* order() const { return reinterpret_cast<const std::uint32_t*>(entries() + capacity); }

    static TableBlock* make(std::size_t capacity)
    {
        // Raw memory: no entry is constructed and the index is unset. Callers build an entry in
        // place and then raise count, so destroy() touches only entries that exist.
        auto* block = static_cast<TableBlock*>(::operator new(tableAllocationBytes(capacity)));
        block->count = 0;
        block->capacity = static_cast<std::uint32_t>(capacity);
        return block;
    }
    static void destroy(TableBlock* block) noexcept
    {
        if (!block) return;
        for (std::uint32_t i = 0; i < block->count; ++i) std::destroy_at(&block->entries()[i]);
        ::operator delete(block);
    }
};
// The first entry sits directly after the header, so the header's 8 bytes must satisfy the
// alignment of Entry.
static_assert(sizeof(TableBlock) == 8 && alignof(Hashtable::Entry) <= 8);

// Estimates what the heap spends on a request: 8 bytes of bookkeeping, rounded up to a multiple of
// 16, at least 32. A request of 20 bytes counts as 32, one of 100 as 112.
std::size_t allocationCost(std::size_t bytes) { return std::max<std::size_t>(32, (bytes + 8 + 15) & ~std::size_t(15)); }

std::size_t tableAllocationBytes(std::size_t capacity)
{
    // An empty table has no block at all. A capacity of 8 pays for header and entries; a capacity
    // of 9 adds nine positions, 36 bytes.
    if (capacity == 0) return 0;
    return sizeof(TableBlock) + capacity * sizeof(Hashtable::Entry) +
           (capacity > TableBlock::kUnindexed ? capacity * sizeof(std::uint32_t) : 0);
}
} // namespace detail

void Object::release() noexcept
{
    // The table shares storage with the other kinds of value, so its destructor is called by hand.
    // What has to be freed is read from mType and mLength, hence before they are reset.
    if (holdsTable()) mTable.~Hashtable();
    else if (holdsText() && mLength > kInlineTextBytes) delete[] mHeap;
    mType = TypeCode::EG_NULL;
    mDimensions = 0;
    mSize = 0;
    mLength = 0;
    mInteger = 0;
}

// Overwrites the storage without freeing it, so the object must hold nothing. Callers set the type
// afterwards: if the allocation throws, the object still counts as null and release() won't free a
// pointer that was never set.
void Object::setText(const char* data, std::size_t size)
{
    mLength = static_cast<std::uint32_t>(size);
    if (size > kInlineTextBytes)
    {
        mHeap = new char[size];
        std::memcpy(mHeap, data, size);
    }
    else
    {
        mInteger = 0;
        if (size) std::memcpy(mInline, data, size);
    }
}

Object::Object(const Object& other) : mInteger(0)
{
    if (other.holdsTable())
    {
        new (&mTable) Hashtable(other.mTable);
        mType = other.mType;
        return;
    }
    if (other.holdsText())
    {
        setText(other.textData(), other.mLength);
        mType = other.mType;
        mDimensions = other.mDimensions;
        mSize = other.mSize;
        return;
    }
    mType = other.mType;
    mDimensions = other.mDimensions;
    mSize = other.mSize;
    mInteger = other.mInteger;
}

Object::Object(Object&& other) noexcept : mInteger(0) { *this = std::move(other); }

Object& Object::operator=(const Object& other)
{
    if (this != &other)
    {
        // The copy is complete before anything here is released. A failed allocation leaves this
        // object unchanged, and other may even be a value inside this object's own table.
        Object copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Object& Object::operator=(Object&& other) noexcept
{
    if (this == &other) return *this;
    release();
    mType = other.mType;
    mDimensions = other.mDimensions;
    mSize = other.mSize;
    mLength = other.mLength;
    if (other.holdsTable())
    {
        new (&mTable) Hashtable(std::move(other.mTable));
        // Ends the moved-from table before mInteger is written over the same storage below.
        other.mTable.~Hashtable();
    }
    else std::memcpy(static_cast<void*>(&mInteger), static_cast<const void*>(&other.mInteger), kInlineTextBytes);
    // The heap text, if any, now belongs here.
    other.mType = TypeCode::EG_NULL;
    // With the source reset to null, its own release() won't free the text handed over.
    other.mDimensions = 0;
    other.mSize = 0;
    other.mLength = 0;
    other.mInteger = 0;
    return *this;
}

namespace
{
const char* typeName(const Object& o)
{
    // A byte array has type BYTE as well and differs only in its dimension, so that is checked
    // first.
    if (o.getDimensions() == 1) return "nByte[]";
    switch (o.getType())
    {
    case TypeCode::BYTE: return "nByte";
    case TypeCode::BOOLEAN: return "bool";
    case TypeCode::SHORT: return "short";
    case TypeCode::INTEGER: return "int";
    case TypeCode::LONG: return "int64";
    case TypeCode::FLOAT: return "float";
    case TypeCode::DOUBLE: return "double";
    case TypeCode::STRING: return "JString";
    case TypeCode::HASHTABLE: return "Hashtable";
    default: return "null";
    }
}

std::string realText(double value, bool isFloat)
{
    char buffer[64];
    // Without a precision, to_chars gives the shortest text that reads back to the same value.
    // Narrowing first matters for floats: 0.1f prints as 0.1, not with the extra digits of its
    // double value.
    auto result = isFloat ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                          : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void render(const Object& o, bool withTypes, std::string& out)
{
    if (o.getDimensions() == 1)
    {
        out += '[';
        const auto bytes = ObjectAccess::bytes(o);
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            if (i) out += ", ";
            out += std::to_string(bytes[i]);
        }
        out += ']';
    }
    else
    {
        switch (o.getType())
        {
        case TypeCode::BYTE:
        case TypeCode::SHORT:
        case TypeCode::INTEGER:
        case TypeCode::LONG: out += std::to_string(ObjectAccess::integer(o)); break;
        case TypeCode::BOOLEAN: out += ObjectAccess::integer(o) ? "true" : "false"; break;
        case TypeCode::FLOAT: out += realText(ObjectAccess::real(o), true); break;
        case TypeCode::DOUBLE: out += realText(ObjectAccess::real(o), false); break;
        case TypeCode::STRING:
            out += '"';
            out += ObjectAccess::string(o);
            out += '"';
            break;
        // Returns before the type suffix is added, because the table's own toString() already ends
        // with it.
        case TypeCode::HASHTABLE: out += ObjectAccess::table(o)->toString(withTypes).str(); return;
        default: out += "null"; break;
        }
    }
    if (withTypes)
    {
        out += '(';
        out += typeName(o);
        out += ')';
    }
}
} // namespace

JString Object::toString(bool withTypes) const
{
    std::string out;
    render(*this, withTypes, out);
    return JString(std::move(out));
}

bool operator==(const Object& a, const Object& b)
{
    // The type is part of the value: a short 5 and an int 5 are not equal.
    if (a.mType != b.mType || a.mDimensions != b.mDimensions) return false;
    if (a.holdsText()) return a.mLength == b.mLength && std::memcmp(a.textData(), b.textData(), a.mLength) == 0;
    switch (a.mType)
    {
    case TypeCode::FLOAT:
    // Plain floating-point equality, so a NaN isn't equal even to itself, and 0 equals -0.
    case TypeCode::DOUBLE: return a.mReal == b.mReal;
    case TypeCode::HASHTABLE: return a.mTable == b.mTable;
    case TypeCode::EG_NULL: return true;
    default: return a.mInteger == b.mInteger;
    }
}

void ObjectAccess::setNull(Object& o) { o.release(); }

void ObjectAccess::setInteger(Object& o, nByte type, std::int64_t value)
{
    // Frees heap text or a table first, since mInteger overwrites the storage that refers to it.
    // The other setters start the same way.
    o.release();
    o.mType = type;
    o.mInteger = value;
}

void ObjectAccess::setReal(Object& o, nByte type, double value)
{
    o.release();
    o.mType = type;
    o.mReal = value;
}

void ObjectAccess::setString(Object& o, std::string_view value)
{
    o.release();
    o.setText(value.data(), value.size());
    o.mType = TypeCode::STRING;
}

// The table arrives by value, so a copy taken from o itself is finished before o is released.
void ObjectAccess::setTable(Object& o, Hashtable value)
{
    o.release();
    new (&o.mTable) Hashtable(std::move(value));
    o.mType = TypeCode::HASHTABLE;
}

Hashtable ObjectAccess::takeTable(Object& o)
{
    // Moved out before release() destroys the member. An object of another kind is reset to null
    // as well and yields an empty table.
    Hashtable table = o.holdsTable() ? std::move(o.mTable) : Hashtable();
    o.release();
    return table;
}

void ObjectAccess::setBytes(Object& o, const nByte* data, std::size_t size)
{
    o.release();
    // mSize is a short, so longer data is cut: of 40000 bytes the first 32767 are kept.
    if (size > 32767) size = 32767;
    if (!data) size = 0;
    o.setText(reinterpret_cast<const char*>(data), size);
    o.mType = TypeCode::BYTE;
    o.mDimensions = 1;
    o.mSize = static_cast<short>(size);
}

Object toObject(const Object& value) { return value; }

Object toObject(bool value) { return ValueObject<bool>(value); }

Object toObject(nByte value) { return ValueObject<nByte>(value); }

Object toObject(short value) { return ValueObject<short>(value); }

Object toObject(int value) { return ValueObject<int>(value); }

Object toObject(long value) { return ValueObject<long>(value); }

Object toObject(long long value) { return ValueObject<long long>(value); }

Object toObject(float value) { return ValueObject<float>(value); }

Object toObject(double value) { return ValueObject<double>(value); }

Object toObject(const JString& value)
{
    Object o;
    ObjectAccess::setString(o, value.str());
    return o;
}

Object toObject(const char* utf8) { return toObject(JString(utf8)); }

Object toObject(const wchar_t* wide) { return toObject(JString(wide)); }

Object toObject(const std::string& utf8)
{
    Object o;
    ObjectAccess::setString(o, utf8);
    return o;
}

Object toObject(const Hashtable& value)
{
    // One copy of the table: a ValueObject would hold one more and copy both again.
    Object o;
    ObjectAccess::setTable(o, value);
    return o;
}

namespace
{
// Counted on every comparison: initial-exec keeps each count a plain load and store.
[[gnu::tls_model("initial-exec")]] thread_local std::uint64_t tKeyComparisons = 0;
// Measures effort, where the count above measures look-up steps. compare() adds one per call,
// nested values included, plus one for every full 16 bytes of text: two 40-byte strings add 3.
[[gnu::tls_model("initial-exec")]] thread_local std::uint64_t tKeyWork = 0;

template <typename T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}
} // namespace

namespace detail
{
// Owns the ordering of keys and the layout of a table's block. For an indexed table, order() lists
// positions 0 to count - 1 sorted by key, ties by position. append(), remove(), grow() and copy()
// preserve this; appendUnchecked() doesn't and relies on settle().
struct KeyOrderAccess
{
    using Entry = Hashtable::Entry;

    // Total: a NaN sorts after every number and equal to every NaN, -0 equals 0.
    static int compare(const Object& a, const Object& b)
    {
        ++tKeyWork;
        // The type decides first, so keys of different types never tie: an int 1 and a short 1 are
        // two separate keys.
        if (a.mType != b.mType) return threeWay(a.mType, b.mType);
        if (a.mDimensions != b.mDimensions) return threeWay(a.mDimensions, b.mDimensions);
        if (a.holdsText())
        {
            const std::size_t common = std::min(a.mLength, b.mLength);
            tKeyWork += common / 16;
            if (const int c = std::memcmp(a.textData(), b.textData(), common)) return c < 0 ? -1 : 1;
            // With the common part equal, the shorter text comes first: "ab" before "abc".
            return threeWay(a.mLength, b.mLength);
        }
        switch (a.mType)
        {
        case TypeCode::FLOAT:
        case TypeCode::DOUBLE:
        {
            const bool na = std::isnan(a.mReal), nb = std::isnan(b.mReal);
            // For a number against a NaN this compares false with true and gives -1; for two NaNs
            // it gives 0.
            if (na || nb) return threeWay(na, nb);
            return threeWay(a.mReal, b.mReal);
        }
        case TypeCode::HASHTABLE: return compareTables(a.mTable, b.mTable);
        case TypeCode::EG_NULL: return 0;
        default: return threeWay(a.mInteger, b.mInteger);
        }
    }

    static std::uint32_t count(const Hashtable& t) { return t.mBlock ? t.mBlock->count : 0; }
    static Entry* entries(Hashtable& t) { return t.mBlock ? t.mBlock->entries() : nullptr; }
    static const Entry* entries(const Hashtable& t) { return t.mBlock ? t.mBlock->entries() : nullptr; }

    // Positions of a small table's entries in key order (ties by position).
    static void smallOrder(const TableBlock& block, std::uint32_t* out)
    {
        for (std::uint32_t i = 0; i < block.count; ++i) out[i] = i;
        const Entry* e = block.entries();
        std::sort(out, out + block.count, [e](std::uint32_t x, std::uint32_t y) {
            const int c = compare(e[x].first, e[y].first);
            return c < 0 || (c == 0 && x < y);
        });
    }

    // Walks both tables in key order.
    static int compareTables(const Hashtable& a, const Hashtable& b)
    {
        const std::uint32_t n = count(a);
        // The entry count decides before any content, so a table of two entries sorts before one
        // of three.
        if (n != count(b)) return threeWay(n, count(b));
        if (n == 0) return 0;
        std::uint32_t smallA[TableBlock::kUnindexed], smallB[TableBlock::kUnindexed];
        const std::uint32_t* oa = a.mBlock->indexed() ? a.mBlock->order() : smallA;
        // An unindexed table has at most 8 entries, so its order fits the stack array, which is
        // filled just below.
        const std::uint32_t* ob = b.mBlock->indexed() ? b.mBlock->order() : smallB;
        if (!a.mBlock->indexed()) smallOrder(*a.mBlock, smallA);
        if (!b.mBlock->indexed()) smallOrder(*b.mBlock, smallB);
        const Entry* ea = a.mBlock->entries();
        const Entry* eb = b.mBlock->entries();
        for (std::uint32_t i = 0; i < n; ++i)
        {
            // Entries are paired by key order, not by insertion, so two tables filled in different
            // orders with the same entries compare as 0.
            if (const int c = compare(ea[oa[i]].first, eb[ob[i]].first)) return c;
            if (const int c = compare(ea[oa[i]].second, eb[ob[i]].second)) return c;
        }
        return 0;
    }

    // Tells whether a value equals itself. A NaN doesn't, nor does a table that holds one at some
    // depth, as key or value. Without this test find() would match such keys, because compare()
    // calls two NaNs equal.
    static bool indexable(const Object& o)
    {
        if (o.holdsText()) return true;
        switch (o.mType)
        {
        case TypeCode::FLOAT:
        case TypeCode::DOUBLE: return !std::isnan(o.mReal);
        case TypeCode::HASHTABLE:
        {
            const Entry* e = entries(o.mTable);
            for (std::uint32_t i = 0; i < count(o.mTable); ++i)
                if (!indexable(e[i].first) || !indexable(e[i].second)) return false;
            return true;
        }
        default: return true;
        }
    }

    static int counted(const Object& a, const Object& b)
    {
        ++tKeyComparisons;
        return compare(a, b);
    }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The position in the index of the first key not ordered before key.
    static std::size_t lowerBound(const TableBlock& block, const Object& key)
    {
        const Entry* e = block.entries();
        const std::uint32_t* order = block.order();
        std::size_t lo = 0, hi = block.count;
        // Halves the range until lo is the answer. With sorted keys 10, 20, 30, a search for 20
        // gives 1, for 25 gives 2 and for 40 gives 3, which is count and not a valid index.
        while (lo < hi)
        {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (counted(e[order[mid]].first, key) < 0) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    // The entry holding key, for a key equal to itself.
    static std::size_t find(const Hashtable& t, const Object& key)
    {
        const TableBlock* block = t.mBlock;
        if (!block || !indexable(key)) return npos;
        const Entry* e = block->entries();
        // Small tables are scanned in insertion order and need no index.
        if (!block->indexed())
        {
            for (std::uint32_t i = 0; i < block->count; ++i)
                if (counted(e[i].first, key) == 0) return i;
            return npos;
        }
        const std::size_t at = lowerBound(*block, key);
        // lowerBound() may give the end or the next larger key, so equality has to be confirmed.
        // The result is the entry's position, not its place in the index.
        if (at < block->count && counted(e[block->order()[at]].first, key) == 0) return block->order()[at];
        return npos;
    }

    // Room for at least wanted entries, keeping entries and index.
    static void grow(Hashtable& t, std::size_t wanted)
    {
        TableBlock* old = t.mBlock;
        const std::size_t have = old ? old->capacity : 0;
        if (wanted <= have) return;
        // At least doubles, so repeated adding stays cheap: 4, 8, 16 from an empty table. A copy
        // made with exactly 5 slots grows to 10.
        const std::size_t capacity = std::max<std::size_t>({wanted, have * 2, 4});
        TableBlock* block = TableBlock::make(capacity);
        const std::uint32_t n = old ? old->count : 0;
        for (std::uint32_t i = 0; i < n; ++i) new (&block->entries()[i]) Entry(std::move(old->entries()[i]));
        block->count = n;
        if (block->indexed())
        {
            // Entries keep their positions when moved, so an existing index is copied as it is. A
            // table passing 8 slots gets its first index here.
            if (old && old->indexed()) std::memcpy(block->order(), old->order(), n * sizeof(std::uint32_t));
            else if (n) smallOrder(*block, block->order());
        }
        TableBlock::destroy(old);
        t.mBlock = block;
    }

    static void append(Hashtable& t, Object&& key, Object&& value)
    {
        // May replace the block, so the reference below is taken only afterwards.
        grow(t, count(t) + 1);
        TableBlock& block = *t.mBlock;
        const std::uint32_t position = block.count;
        if (block.indexed())
        {
            // After every key ordered before or equal to it: ties keep insertion order.
            std::size_t at = block.count;
            {
                const Entry* e = block.entries();
                std::size_t lo = 0, hi = block.count;
                while (lo < hi)
                {
                    const std::size_t mid = lo + (hi - lo) / 2;
                    if (counted(key, e[block.order()[mid]].first) < 0) hi = mid;
                    else lo = mid + 1;
                }
                at = lo;
            }
            std::uint32_t* order = block.order();
            // Opens a gap in the index; grow() has ensured the space. With order 0, 1, 2 and a new
            // entry 3 belonging at 1, the index becomes 0, 3, 1, 2.
            std::memmove(order + at + 1, order + at, (block.count - at) * sizeof(std::uint32_t));
            order[at] = position;
        }
        new (&block.entries()[position]) Entry(std::move(key), std::move(value));
        ++block.count;
    }

    static void remove(Hashtable& t, std::size_t position)
    {
        TableBlock& block = *t.mBlock;
        Entry* e = block.entries();
        // Shifts the later entries down to keep insertion order, so removal costs time in
        // proportion to the table's size.
        for (std::size_t i = position; i + 1 < block.count; ++i) e[i] = std::move(e[i + 1]);
        std::destroy_at(&e[block.count - 1]);
        if (block.indexed())
        {
            std::uint32_t* order = block.order();
            std::size_t out = 0;
            for (std::size_t i = 0; i < block.count; ++i)
            {
                // Drops the removed position and lowers those behind it. Removing position 1 from
                // the index 2, 1, 0 leaves 1, 0.
                if (order[i] == position) continue;
                order[out++] = order[i] > position ? order[i] - 1 : order[i];
            }
        }
        --block.count;
    }

    static Hashtable copy(const Hashtable& other)
    {
        Hashtable t;
        const std::uint32_t n = count(other);
        if (n == 0) return t;
        // Sized to the entries, not to the source's capacity, so a shrunken indexed table may
        // yield an unindexed copy.
        t.mBlock = TableBlock::make(n);
        for (std::uint32_t i = 0; i < n; ++i)
        {
            new (&t.mBlock->entries()[i]) Entry(other.mBlock->entries()[i]);
            // Raised after each entry, so if copying the next one throws, exactly the finished
            // ones are destroyed.
            t.mBlock->count = i + 1;
        }
        // More than 8 entries here means the source's capacity is above 8 too, so its index
        // exists. Positions are the same in the copy.
        if (t.mBlock->indexed()) std::memcpy(t.mBlock->order(), other.mBlock->order(), n * sizeof(std::uint32_t));
        return t;
    }

    // Rebuilds the index after unchecked appends and returns false if a key occurs twice; the
    // duplicates stay in the table for the caller to deal with.
    static bool settle(Hashtable& t)
    {
        TableBlock* block = t.mBlock;
        if (!block || block->count < 2)
        {
            if (block && block->indexed() && block->count == 1) block->order()[0] = 0;
            return true;
        }
        const Entry* e = block->entries();
        std::uint32_t small[TableBlock::kUnindexed];
        // A small table is sorted on the stack just to find duplicates; the order is then
        // discarded.
        std::uint32_t* order = block->indexed() ? block->order() : small;
        for (std::uint32_t i = 0; i < block->count; ++i) order[i] = i;
        std::sort(order, order + block->count, [e](std::uint32_t x, std::uint32_t y) {
            const int c = counted(e[x].first, e[y].first);
            return c < 0 || (c == 0 && x < y);
        });
        // After sorting, equal keys are neighbours. Keys 5, 7, 5 give the order 0, 2, 1, and the
        // first pair reveals the duplicate. NaN keys are exempt, since putObject() also adds a new
        // entry for each.
        for (std::uint32_t i = 1; i < block->count; ++i)
            if (counted(e[order[i - 1]].first, e[order[i]].first) == 0 && indexable(e[order[i]].first)) return false;
        return true;
    }

    static std::size_t capacity(const Hashtable& t) { return t.mBlock ? t.mBlock->capacity : 0; }

    // Replaces mBlock without freeing it, so the table must be empty; reserveExactly() sees to
    // that.
    static void makeExactly(Hashtable& t, std::size_t capacity) { t.mBlock = TableBlock::make(capacity); }

    // Neither looks for an existing key nor updates the index, which saves a search per entry
    // while decoding many.
    static void appendUnchecked(Hashtable& t, Object&& key, Object&& value)
    {
        grow(t, count(t) + 1);
        TableBlock& block = *t.mBlock;
        new (&block.entries()[block.count]) Entry(std::move(key), std::move(value));
        ++block.count;
    }
};

bool KeyOrder::operator()(const Object& a, const Object& b) const { return KeyOrderAccess::counted(a, b) < 0; }

// Counts the heap memory behind a table, nested values included, by capacity and not by entries
// used.
std::size_t heldBytes(const Hashtable& table)
{
    const std::size_t capacity = KeyOrderAccess::capacity(table);
    std::size_t held = capacity ? allocationCost(tableAllocationBytes(capacity)) : 0;
    for (const auto& [key, value] : table.entries())
        held += heldBytes(key) - sizeof(Object) + heldBytes(value) - sizeof(Object);
    return held;
}

// Includes the object itself; text and bytes short enough to be stored inline add nothing.
std::size_t heldBytes(const Object& value)
{
    std::size_t held = sizeof(Object);
    if (const Hashtable* table = ObjectAccess::table(value)) held += heldBytes(*table);
    else if (value.getType() == TypeCode::STRING)
    {
        const std::size_t length = ObjectAccess::string(value).size();
        held += length > Object::kInlineTextBytes ? allocationCost(length) : 0;
    }
    else if (value.getDimensions() == 1)
    {
        const std::size_t length = ObjectAccess::bytes(value).size();
        held += length > Object::kInlineTextBytes ? allocationCost(length) : 0;
    }
    return held;
}
} // namespace detail

void ObjectAccess::reserveExactly(Hashtable& table, std::size_t capacity)
{
    // Discards whatever the table held. A capacity of 0 leaves it without a block.
    table = Hashtable();
    if (capacity) detail::KeyOrderAccess::makeExactly(table, capacity);
}

void ObjectAccess::appendUnchecked(Hashtable& table, Object&& key, Object&& value)
{
    detail::KeyOrderAccess::appendUnchecked(table, std::move(key), std::move(value));
}

bool ObjectAccess::settle(Hashtable& table) { return detail::KeyOrderAccess::settle(table); }

Hashtable::Hashtable(const Hashtable& other) { *this = detail::KeyOrderAccess::copy(other); }

Hashtable& Hashtable::operator=(const Hashtable& other)
{
    // The copy is finished before the old block is destroyed, so a failed allocation leaves the
    // table as it was, and other may be nested inside this table.
    if (this != &other) *this = detail::KeyOrderAccess::copy(other);
    return *this;
}

Hashtable& Hashtable::operator=(Hashtable&& other) noexcept
{
    if (this != &other)
    {
        detail::TableBlock::destroy(mBlock);
        // The source is left as an empty table that can be used again.
        mBlock = std::exchange(other.mBlock, nullptr);
    }
    return *this;
}

Hashtable::~Hashtable() { detail::TableBlock::destroy(mBlock); }

unsigned int Hashtable::getSize() const { return mBlock ? mBlock->count : 0; }

std::span<const Hashtable::Entry> Hashtable::entries() const
{
    // The span points into the block, so it is valid only until the table is changed.
    if (!mBlock) return {};
    return {mBlock->entries(), mBlock->count};
}

void Hashtable::put(const Hashtable& other)
{
    // Keys already present get the new value and keep their place; the others are appended in the
    // order of other.
    for (const Entry& entry : other.entries()) putObject(entry.first, entry.second);
}

// Copying first lets key and value refer to entries of this same table, which growing would move
// away.
void Hashtable::putObject(const Object& key, const Object& value) { putObject(Object(key), Object(value)); }

void Hashtable::putObject(Object&& key, Object&& value)
{
    // A key not equal to itself is never found: a new entry each time.
    const std::size_t found = detail::KeyOrderAccess::find(*this, key);
    if (found != detail::KeyOrderAccess::npos)
    {
        // Only the value is replaced; the stored key, its position and the index stay as they are.
        mBlock->entries()[found].second = std::move(value);
        return;
    }
    detail::KeyOrderAccess::append(*this, std::move(key), std::move(value));
}

// Null means the key is missing, as distinct from a stored value that is null. The pointer is
// valid until the table is changed.
const Object* Hashtable::getValueObject(const Object& key) const
{
    const std::size_t found = detail::KeyOrderAccess::find(*this, key);
    return found == detail::KeyOrderAccess::npos ? nullptr : &mBlock->entries()[found].second;
}

bool Hashtable::removeObject(const Object& key)
{
    const std::size_t found = detail::KeyOrderAccess::find(*this, key);
    if (found == detail::KeyOrderAccess::npos) return false;
    detail::KeyOrderAccess::remove(*this, found);
    return true;
}

JVector<Object> Hashtable::getKeys() const
{
    JVector<Object> keys;
    for (const Entry& entry : entries()) keys.addElement(entry.first);
    return keys;
}

// Entries appear in insertion order: one int entry reads {"a"=1}, and with types
// {"a"(JString)=1(int)}(Hashtable).
JString Hashtable::toString(bool withTypes) const
{
    std::string out = "{";
    bool first = true;
    for (const Entry& entry : entries())
    {
        if (!first) out += ", ";
        first = false;
        out += entry.first.toString(withTypes).str();
        out += '=';
        out += entry.second.toString(withTypes).str();
    }
    out += '}';
    if (withTypes) out += "(Hashtable)";
    return JString(std::move(out));
}

bool operator==(const Hashtable& a, const Hashtable& b)
{
    if (a.getSize() != b.getSize()) return false;
    // Order doesn't matter: with equal sizes, finding every entry of a in b is enough, as findable
    // keys are unique. A table holding a NaN is unequal even to itself.
    for (const Hashtable::Entry& entry : a.entries())
    {
        const Object* other = b.getValueObject(entry.first);
        if (!other || *other != entry.second) return false;
    }
    return true;
}
} // namespace ExitGames::Common

// Both counters only grow and belong to the calling thread, so a measurement is the difference
// between two readings on the same thread.
std::uint64_t TarnPhoton::ValueProbe::keyComparisonsOnThisThread() { return ExitGames::Common::tKeyComparisons; }

std::uint64_t TarnPhoton::ValueProbe::keyWorkOnThisThread() { return ExitGames::Common::tKeyWork; }
