#pragma once

#include <cstdint>

// The SDK's byte type lives at global scope as well as in the Common namespace.
typedef unsigned char nByte;

namespace ExitGames::Common
{
using ::nByte;
using int64 = std::int64_t;

// Type tags of typed values; also the tags of the wire encoding.
namespace TypeCode
{
constexpr nByte BYTE = 'b';
constexpr nByte SHORT = 'k';
constexpr nByte INTEGER = 'i';
constexpr nByte LONG = 'l';
constexpr nByte FLOAT = 'f';
constexpr nByte DOUBLE = 'd';
constexpr nByte BOOLEAN = 'o';
constexpr nByte STRING = 's';
constexpr nByte HASHTABLE = 'h';
constexpr nByte EG_NULL = '*';
} // namespace TypeCode

namespace DebugLevel
{
enum DebugLevel
{
    OFF = 0,
    ERRORS = 1,
    WARNINGS = 2,
    INFO = 3,
    ALL = 4
};
} // namespace DebugLevel

// Arrays handed out by getDataCopy() are released with deallocateArray().
namespace MemoryManagement
{
template <typename T>
T* allocateArray(std::size_t count)
{
    return count ? new T[count]() : nullptr;
}

template <typename T>
void deallocateArray(T* array)
{
    delete[] array;
}
} // namespace MemoryManagement
} // namespace ExitGames::Common
