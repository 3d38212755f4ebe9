#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ExitGames/Common/JString.h"
#include "ExitGames/Common/JVector.h"
#include "ExitGames/Common/Types.h"

namespace ExitGames::Common
{
class Object;
class Hashtable;
struct ObjectAccess;
namespace detail
{
struct KeyOrder;
struct KeyOrderAccess;
struct TableBlock;
} // namespace detail

// Conversions of plain values into typed values. Unsigned integers other than nByte, and
// pointers other than text, have no typed form.
Object toObject(const Object& value);
Object toObject(bool value);
Object toObject(nByte value);
Object toObject(short value);
Object toObject(int value);
Object toObject(long value);
Object toObject(long long value);
Object toObject(float value);
Object toObject(double value);
Object toObject(const JString& value);
Object toObject(const char* utf8);
Object toObject(const wchar_t* wide);
Object toObject(const std::string& utf8);
Object toObject(const Hashtable& value);

// Keys and values are typed values; a key is unique by type and value. Keeps insertion order.
// Look-ups and inserts take logarithmic comparisons (an ordered index beside the entries, so no
// key can be made to collide); removing an entry takes linear time. The entries, their index
// and the table's size live in one allocation, and an empty table holds none: a table of n
// entries holds 8 + 32n bytes (+ 4n for the index past 8 entries), so a decoded table costs a
// fixed multiple of its encoded size.
class Hashtable
{
public:
    using Entry = std::pair<Object, Object>;

    Hashtable() = default;
    Hashtable(const Hashtable& other);
    Hashtable(Hashtable&& other) noexcept : mBlock(std::exchange(other.mBlock, nullptr)) {}
    Hashtable& operator=(const Hashtable& other);
    Hashtable& operator=(Hashtable&& other) noexcept;
    ~Hashtable();

    template <typename K, typename V>
    void put(const K& key, const V& value);
    // A one-dimensional byte array; the SDK's array length is a signed 16-bit count.
    template <typename K>
    void put(const K& key, const nByte* data, short size);
    // Copies every entry of other, replacing equal keys.
    void put(const Hashtable& other);

    template <typename K>
    const Object* getValue(const K& key) const;
    template <typename K>
    bool contains(const K& key) const;
    template <typename K>
    bool remove(const K& key);

    unsigned int getSize() const;
    bool getIsEmpty() const { return getSize() == 0; }
    JVector<Object> getKeys() const;
    JString toString(bool withTypes = false) const;

    void putObject(const Object& key, const Object& value);
    void putObject(Object&& key, Object&& value);
    const Object* getValueObject(const Object& key) const;
    bool removeObject(const Object& key);
    std::span<const Entry> entries() const;

    // Equal when both hold the same keys with equal values, in any order.
    friend bool operator==(const Hashtable& a, const Hashtable& b);
    friend bool operator!=(const Hashtable& a, const Hashtable& b) { return !(a == b); }

private:
    friend struct detail::KeyOrderAccess;

    detail::TableBlock* mBlock = nullptr;
};

// A typed value: null, a scalar, a string, a hashtable or a one-dimensional byte array, in
// 16 bytes: texts and byte arrays of up to 8 bytes inline, longer ones in one allocation of
// exactly their size; a table is the one pointer of its Hashtable.
class Object
{
public:
    // Texts and byte arrays up to this long live inside the value.
    static constexpr std::size_t kInlineTextBytes = 8;

    Object() noexcept : mInteger(0) {}
    Object(const Object& other);
    Object(Object&& other) noexcept;
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;
    ~Object() { release(); }

    nByte getType() const { return mType; }
    nByte getCustomType() const { return 0; }
    unsigned int getDimensions() const { return mDimensions; }
    // One entry per dimension; empty for scalars.
    const short* getSizes() const { return mDimensions ? &mSize : nullptr; }

    // Strings render between double quotes with nothing escaped.
    JString toString(bool withTypes = false) const;

    friend bool operator==(const Object& a, const Object& b);
    friend bool operator!=(const Object& a, const Object& b) { return !(a == b); }

protected:
    friend struct ObjectAccess;
    friend struct detail::KeyOrderAccess;

    void release() noexcept;
    bool holdsTable() const { return mType == TypeCode::HASHTABLE && mDimensions == 0; }
    bool holdsText() const { return mType == TypeCode::STRING || mDimensions == 1; }
    const char* textData() const { return mLength > kInlineTextBytes ? mHeap : mInline; }
    // Texts and byte arrays: the bytes, inline or in an allocation of their own.
    void setText(const char* data, std::size_t size);

    nByte mType = TypeCode::EG_NULL;
    nByte mDimensions = 0;
    short mSize = 0;
    // Bytes of a string or byte array.
    std::uint32_t mLength = 0;
    union
    {
        std::int64_t mInteger;
        double mReal;
        char* mHeap;
        char mInline[kInlineTextBytes];
        Hashtable mTable;
    };
};
static_assert(sizeof(Object) == 16, "typed values are 16 bytes");

template <typename T>
Object toObject(const T* pointer) = delete;

namespace detail
{
// A total order on typed values that agrees with operator== for every value equal to itself
// (values holding a NaN are not, and are never found by a look-up, as with ==).
struct KeyOrder
{
    bool operator()(const Object& a, const Object& b) const;
};

// What a typed value holds, in bytes, counting each allocation as the allocator does (its
// size with an 8-byte header, rounded up to 16, at least 32) and 16 bytes for the value itself.
std::size_t allocationCost(std::size_t bytes);
// Bytes of the one allocation of a table made for capacity entries (none for 0).
std::size_t tableAllocationBytes(std::size_t capacity);
std::size_t heldBytes(const Object& value);
std::size_t heldBytes(const Hashtable& table);
} // namespace detail

// Raw access for the typed-value classes and the wire codec.
struct ObjectAccess
{
    static void setNull(Object& o);
    static void setInteger(Object& o, nByte type, std::int64_t value);
    static void setReal(Object& o, nByte type, double value);
    static void setString(Object& o, std::string_view value);
    static void setTable(Object& o, Hashtable value);
    static void setBytes(Object& o, const nByte* data, std::size_t size);

    static std::int64_t integer(const Object& o) { return o.mInteger; }
    static double real(const Object& o) { return o.mReal; }
    // Empty for a value that is not a string.
    static std::string_view string(const Object& o)
    {
        return o.mType == TypeCode::STRING ? std::string_view(o.textData(), o.mLength) : std::string_view();
    }
    // Null for a value that is not a hashtable.
    static const Hashtable* table(const Object& o) { return o.holdsTable() ? &o.mTable : nullptr; }
    // Moves the table out of a hashtable value, leaving it null.
    static Hashtable takeTable(Object& o);
    // Empty for a value that is not a byte array.
    static std::span<const nByte> bytes(const Object& o)
    {
        if (o.mDimensions != 1 || o.mLength == 0) return {};
        return {reinterpret_cast<const nByte*>(o.textData()), o.mLength};
    }

    // For the decoder: room for exactly capacity entries; entries appended unchecked; then
    // settle() builds the index, false when a key (one equal to itself) is there twice.
    static void reserveExactly(Hashtable& table, std::size_t capacity);
    static void appendUnchecked(Hashtable& table, Object&& key, Object&& value);
    static bool settle(Hashtable& table);
};

namespace detail
{
template <typename T>
struct ValueTraits;
template <>
struct ValueTraits<nByte>
{
    static constexpr nByte code = TypeCode::BYTE;
};
template <>
struct ValueTraits<bool>
{
    static constexpr nByte code = TypeCode::BOOLEAN;
};
template <>
struct ValueTraits<short>
{
    static constexpr nByte code = TypeCode::SHORT;
};
template <>
struct ValueTraits<int>
{
    static constexpr nByte code = TypeCode::INTEGER;
};
template <>
struct ValueTraits<long>
{
    static constexpr nByte code = TypeCode::LONG;
};
template <>
struct ValueTraits<long long>
{
    static constexpr nByte code = TypeCode::LONG;
};
template <>
struct ValueTraits<float>
{
    static constexpr nByte code = TypeCode::FLOAT;
};
template <>
struct ValueTraits<double>
{
    static constexpr nByte code = TypeCode::DOUBLE;
};
template <>
struct ValueTraits<JString>
{
    static constexpr nByte code = TypeCode::STRING;
};
template <>
struct ValueTraits<Hashtable>
{
    static constexpr nByte code = TypeCode::HASHTABLE;
};
} // namespace detail

// A typed value of one known type. Made from an Object of another type it is null and its
// data is the type's default.
template <typename T>
class ValueObject : public Object
{
public:
    ValueObject(const T& data) : mData(data) { assignFromData(); }
    ValueObject(const Object& other)
    {
        if (other.getType() == detail::ValueTraits<T>::code && other.getDimensions() == 0)
        {
            Object::operator=(other);
            readData();
        }
    }
    ValueObject(const ValueObject& other) = default;
    ValueObject& operator=(const ValueObject& other) = default;

    T getDataCopy() const { return mData; }
    const T* getDataAddress() const { return getType() == TypeCode::EG_NULL ? nullptr : &mData; }

private:
    void assignFromData()
    {
        constexpr nByte code = detail::ValueTraits<T>::code;
        if constexpr (code == TypeCode::FLOAT || code == TypeCode::DOUBLE)
            ObjectAccess::setReal(*this, code, static_cast<double>(mData));
        else if constexpr (code == TypeCode::STRING) ObjectAccess::setString(*this, mData.str());
        else if constexpr (code == TypeCode::HASHTABLE) ObjectAccess::setTable(*this, mData);
        else ObjectAccess::setInteger(*this, code, static_cast<std::int64_t>(mData));
    }
    void readData()
    {
        constexpr nByte code = detail::ValueTraits<T>::code;
        if constexpr (code == TypeCode::FLOAT || code == TypeCode::DOUBLE)
            mData = static_cast<T>(ObjectAccess::real(*this));
        else if constexpr (code == TypeCode::STRING) mData = JString(ObjectAccess::string(*this));
        else if constexpr (code == TypeCode::HASHTABLE) mData = *ObjectAccess::table(*this);
        else mData = static_cast<T>(ObjectAccess::integer(*this));
    }

    T mData{};
};

// A one-dimensional byte array.
template <>
class ValueObject<nByte*> : public Object
{
public:
    ValueObject(const nByte* data, short size)
    {
        ObjectAccess::setBytes(*this, data, data && size > 0 ? static_cast<std::size_t>(size) : 0);
    }
    ValueObject(const Object& other)
    {
        if (other.getType() == TypeCode::BYTE && other.getDimensions() == 1) Object::operator=(other);
    }
    ValueObject(const ValueObject& other) : Object(other) {}
    ValueObject& operator=(const ValueObject& other)
    {
        Object::operator=(other);
        return *this;
    }

    // A fresh copy for the caller to release with MemoryManagement::deallocateArray; null
    // for an empty or mismatched array.
    nByte* getDataCopy() const
    {
        const auto bytes = ObjectAccess::bytes(*this);
        nByte* copy = MemoryManagement::allocateArray<nByte>(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) copy[i] = bytes[i];
        return copy;
    }
    nByte* const* getDataAddress() const
    {
        mAddress = const_cast<nByte*>(ObjectAccess::bytes(*this).data());
        return &mAddress;
    }
    // Number of bytes; 0 when mismatched.
    short getSize() const { return getDimensions() ? *getSizes() : 0; }

private:
    mutable nByte* mAddress = nullptr;
};

template <typename K, typename V>
void Hashtable::put(const K& key, const V& value)
{
    putObject(toObject(key), toObject(value));
}

template <typename K>
void Hashtable::put(const K& key, const nByte* data, short size)
{
    putObject(toObject(key), ValueObject<nByte*>(data, size));
}

template <typename K>
const Object* Hashtable::getValue(const K& key) const
{
    return getValueObject(toObject(key));
}

template <typename K>
bool Hashtable::contains(const K& key) const
{
    return getValueObject(toObject(key)) != nullptr;
}

template <typename K>
bool Hashtable::remove(const K& key)
{
    return removeObject(toObject(key));
}
} // namespace ExitGames::Common
