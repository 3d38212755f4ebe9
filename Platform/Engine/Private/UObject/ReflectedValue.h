// Values of reflected types that the engine makes itself (content defaults, scratch copies,
// data-table rows). Each starts zero-filled, then its default constructor runs, as every value
// reflection makes does: members a constructor leaves alone read as zero, never as garbage.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "UObject/Object.h"

namespace Reflection
{
inline void ZeroConstruct(void* Dest, size_t Size, void (*Construct)(void*))
{
    std::memset(Dest, 0, Size);
    Construct(Dest);
}

// Heap memory for one such value, aligned for at least any scalar.
inline std::align_val_t HeapAlignment(size_t Align)
{
    return std::align_val_t(std::max(Align, alignof(std::max_align_t)));
}

inline uint8* NewZeroedValue(size_t Size, size_t Align, void (*Construct)(void*))
{
    auto* Memory = static_cast<uint8*>(::operator new(Size, HeapAlignment(Align)));
    ZeroConstruct(Memory, Size, Construct);
    return Memory;
}

// Destruct may be null (structs without a destructor).
inline void DeleteValue(uint8* Value, size_t Align, void (*Destruct)(void*))
{
    if (Destruct) Destruct(Value);
    ::operator delete(static_cast<void*>(Value), HeapAlignment(Align));
}

// One value of Type, gone with its owner.
class FHeapValue
{
public:
    explicit FHeapValue(const FTypeInfo* InType)
        : Type(InType), Memory(NewZeroedValue(Type->Size, Type->Align, Type->Construct))
    {
    }
    ~FHeapValue() { DeleteValue(Memory, Type->Align, Type->Destruct); }
    FHeapValue(const FHeapValue&) = delete;
    FHeapValue& operator=(const FHeapValue&) = delete;
    uint8* Get() const { return Memory; }

private:
    const FTypeInfo* Type;
    uint8* Memory;
};

// One value of Type, gone with its last holder.
inline std::shared_ptr<uint8> MakeSharedValue(const FTypeInfo* Type)
{
    auto Holder = std::make_shared<FHeapValue>(Type);
    return std::shared_ptr<uint8>(Holder, Holder->Get());
}
} // namespace Reflection
