// The object model: UObject, object creation through the registry, casts, weak pointers,
// pending destruction and iteration over live objects.
#pragma once

#include <type_traits>

#include "Core/CoreTypes.h"

class UObject;
class UClass;
class UFunction;
class UPackage;
class UWorld;
class FClassBuilder;

enum EObjectFlags : uint32
{
    RF_NoFlags = 0,
    RF_ClassDefaultObject = 1u << 0,
    RF_PendingKill = 1u << 1,
    RF_Transient = 1u << 2,
    RF_BeginDestroyed = 1u << 3,
};

// Declares the reflection glue of a class: its static class, its registration and its base.
#define DECLARE_CLASS(TClass, TSuper)                                                                                  \
public:                                                                                                                \
    using Super = TSuper;                                                                                              \
    using ThisClass = TClass;                                                                                          \
    static UClass* StaticClass();                                                                                      \
    static void StaticRegisterNatives(FClassBuilder& Builder);                                                         \
    static constexpr const char* StaticCppName() { return #TClass; }                                                   \
                                                                                                                       \
private:

class UObject
{
public:
    using ThisClass = UObject;
    static UClass* StaticClass();
    static void StaticRegisterNatives(FClassBuilder& Builder);
    static constexpr const char* StaticCppName() { return "UObject"; }

    UObject();
    virtual ~UObject();
    UObject(const UObject&) = delete;
    UObject& operator=(const UObject&) = delete;

    UClass* GetClass() const { return ClassPrivate; }
    UObject* GetOuter() const { return OuterPrivate; }
    FName GetFName() const { return NamePrivate; }
    FString GetName() const { return NamePrivate.ToString(); }
    uint32 GetFlags() const { return Flags; }
    bool HasAnyFlags(uint32 F) const { return (Flags & F) != 0; }
    uint32 GetUniqueID() const { return Index; }

    bool IsA(const UClass* Class) const;
    template <typename T>
    bool IsA() const
    {
        return IsA(T::StaticClass());
    }

    // True when Outer is somewhere on this object's outer chain.
    bool IsIn(const UObject* Outer) const;
    // The world this object lives in, found through its outer chain.
    virtual UWorld* GetWorld() const;

    // Called once all properties hold their values (native and content defaults).
    virtual void PostInitProperties() {}
    // Called just before the object's memory is released.
    virtual void BeginDestroy() {}

    // Marks the object for destruction; the engine destroys it at the end of the frame.
    void MarkPendingKill();
    bool IsPendingKill() const { return HasAnyFlags(RF_PendingKill); }
    void ConditionalBeginDestroy() { MarkPendingKill(); }

    UFunction* FindFunction(const FName& Name) const;
    // Runs a reflected function on this object with a parameter block laid out as the
    // function's parameters: the content's implementation, else the native one, else nothing.
    virtual void ProcessEvent(UFunction* Function, void* Parms);
    // Runs exactly Function, which this object's class found for its name: no look-up.
    void RunFunction(UFunction* Function, void* Parms);

private:
    friend class FUObjectArray;
    friend struct FObjectConstruction;
    UClass* ClassPrivate = nullptr;
    UObject* OuterPrivate = nullptr;
    FName NamePrivate;
    uint32 Flags = 0;
    uint32 Index = 0;
};

// The table of live objects. Every object has a slot index and a serial number; weak pointers
// hold both, so a reused slot never answers for a destroyed object.
class FUObjectArray
{
public:
    static FUObjectArray& Get();

    int32 Num() const { return static_cast<int32>(Slots.size()); }
    UObject* GetObject(int32 SlotIndex, uint32 Serial) const;
    uint32 GetSerial(const UObject* Object) const;
    // Live objects in creation order, pending-kill ones included.
    template <typename Fn>
    void ForEach(Fn&& F) const
    {
        for (size_t I = 0; I < Order.size(); ++I)
            if (UObject* O = Order[I]) F(O);
    }

    // Destroys every object marked pending kill (and only those). Returns how many went.
    int32 CollectGarbage();
    // Destroys every object, newest first (engine exit, end of a test).
    void DestroyAll();

    void Add(UObject* Object);

private:
    struct FSlot
    {
        UObject* Object = nullptr;
        uint32 Serial = 0;
    };
    void Destroy(UObject* Object);
    void CompactOrder();
    std::vector<FSlot> Slots;
    std::vector<int32> FreeSlots;
    std::vector<UObject*> Order;
    uint32 NextSerial = 1;
    bool bOrderDirty = false;
};

// A pointer that does not keep its object alive and reads null once the object is destroyed
// or marked for destruction.
template <typename T = UObject>
class TWeakObjectPtr
{
public:
    TWeakObjectPtr() = default;
    TWeakObjectPtr(std::nullptr_t) {}
    TWeakObjectPtr(const T* Object) { Reset(Object); }
    TWeakObjectPtr& operator=(const T* Object)
    {
        Reset(Object);
        return *this;
    }
    template <typename U>
    TWeakObjectPtr(const TWeakObjectPtr<U>& Other) : SlotIndex(Other.SlotIndex), Serial(Other.Serial)
    {
        static_assert(std::is_base_of_v<T, U>);
    }

    T* Get(bool bEvenIfPendingKill = false) const
    {
        if (Serial == 0) return nullptr;
        UObject* O = FUObjectArray::Get().GetObject(SlotIndex, Serial);
        if (!O || (!bEvenIfPendingKill && O->IsPendingKill())) return nullptr;
        return static_cast<T*>(O);
    }
    bool IsValid() const { return Get() != nullptr; }
    bool IsStale() const { return Serial != 0 && !IsValid(); }
    explicit operator bool() const { return IsValid(); }
    T* operator->() const { return Get(); }
    void Reset() { SlotIndex = 0, Serial = 0; }
    bool operator==(const TWeakObjectPtr& O) const { return SlotIndex == O.SlotIndex && Serial == O.Serial; }

private:
    template <typename U>
    friend class TWeakObjectPtr;
    void Reset(const T* Object)
    {
        if (!Object)
        {
            Reset();
            return;
        }
        SlotIndex = static_cast<int32>(Object->GetUniqueID());
        Serial = FUObjectArray::Get().GetSerial(Object);
    }
    int32 SlotIndex = 0;
    uint32 Serial = 0;
};

bool IsValid(const UObject* Object);

// Creates an object of Class (which must be T or derived from it, native or content), with
// zero-filled memory, its native constructor, then the content class's property defaults.
UObject* StaticConstructObject(UClass* Class, UObject* Outer, FName Name = NAME_None, uint32 Flags = 0);

template <typename T>
T* NewObject(UObject* Outer = nullptr, UClass* Class = nullptr, FName Name = NAME_None, uint32 Flags = 0);

template <typename T>
T* Cast(UObject* Object);
template <typename T>
const T* Cast(const UObject* Object);

// Iterates live (not pending-kill) objects of a class and its subclasses, in creation order.
template <typename T>
TArray<T*> GetObjectsOfClass(UClass* Class = nullptr);

#include "UObject/Class.h"
#include "UObject/ScriptCall.h"

template <typename T>
T* NewObject(UObject* Outer, UClass* Class, FName Name, uint32 Flags)
{
    if (!Class) Class = T::StaticClass();
    if (!Class->IsChildOf(T::StaticClass())) return nullptr;
    return static_cast<T*>(StaticConstructObject(Class, Outer, Name, Flags));
}

template <typename T>
T* Cast(UObject* Object)
{
    return Object && Object->IsA(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
}

template <typename T>
const T* Cast(const UObject* Object)
{
    return Object && Object->IsA(T::StaticClass()) ? static_cast<const T*>(Object) : nullptr;
}

template <typename T>
TArray<T*> GetObjectsOfClass(UClass* Class)
{
    if (!Class) Class = T::StaticClass();
    TArray<T*> Result;
    FUObjectArray::Get().ForEach([&](UObject* O) {
        if (!O->IsPendingKill() && !O->HasAnyFlags(RF_ClassDefaultObject) && O->IsA(Class))
            Result.Add(static_cast<T*>(O));
    });
    return Result;
}
