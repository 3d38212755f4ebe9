/*
 * Creates, runs and destroys objects. StaticConstructObject allocates memory for the nearest
 * native class, passes the object's identity to the UObject constructor through a per-thread
 * record, applies content defaults and enters the object in the slot array. Events go through
 * ProcessEvent, which picks the most derived function and lets RunFunction call its handler or
 * native body. Marking an object only sets a flag; CollectGarbage later calls BeginDestroy and
 * frees it.
 */
#include "UObject/Object.h"

#include "EnginePackages.h"
#include "UObject/Content.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// What NewObject hands to the UObject constructor of the object being built.
struct FConstructionParams
{
    UClass* Class = nullptr;
    UObject* Outer = nullptr;
    FName Name;
    uint32 Flags = 0;
    // Separates a hand-over in progress from an empty record, so a UObject built outside
    // StaticConstructObject doesn't take on an identity.
    bool bPending = false;
};
thread_local FConstructionParams GConstruction;
} // namespace

struct FObjectConstruction
{
    static void Take(UObject* O)
    {
        if (!GConstruction.bPending) return;
        O->ClassPrivate = GConstruction.Class;
        O->OuterPrivate = GConstruction.Outer;
        O->NamePrivate = GConstruction.Name;
        O->Flags = GConstruction.Flags;
        // Cleared while the base constructor runs, so a derived constructor can create further
        // objects, which refill the record, without disturbing this one.
        GConstruction = FConstructionParams();
    }
};

UObject::UObject() { FObjectConstruction::Take(this); }

UObject::~UObject() = default;

UClass* UObject::StaticClass()
{
    static UClass* Class =
        Reflection::BuildNativeClass(CoreUObjectPackage, "UObject", sizeof(UObject), alignof(UObject), nullptr,
                                     &UObject::StaticRegisterNatives, &Reflection::ConstructObjectOf<UObject>);
    return Class;
}

void UObject::StaticRegisterNatives(FClassBuilder&) {}

bool UObject::IsA(const UClass* Class) const { return ClassPrivate && Class && ClassPrivate->IsChildOf(Class); }

// The walk starts at the outer, so an object isn't inside itself.
bool UObject::IsIn(const UObject* Outer) const
{
    for (const UObject* O = OuterPrivate; O; O = O->OuterPrivate)
        if (O == Outer) return true;
    return false;
}

UWorld* UObject::GetWorld() const { return OuterPrivate ? OuterPrivate->GetWorld() : nullptr; }

void UObject::MarkPendingKill() { Flags |= RF_PendingKill; }

UFunction* UObject::FindFunction(const FName& Name) const
{
    return ClassPrivate ? ClassPrivate->FindFunctionByName(Name) : nullptr;
}

void UObject::ProcessEvent(UFunction* Function, void* Parms)
{
    if (!Function) return;
    // The most-derived implementation of the function's name: a content class's handler
    // comes before the native body.
    UFunction* Impl = FindFunction(Function->GetFName());
    // Parms was laid out for Function. A function of the same name but another signature would
    // read it at the wrong offsets, so the one passed in runs instead.
    if (!Impl || !Impl->IsSignatureCompatibleWith(Function)) Impl = Function;
    RunFunction(Impl, Parms);
}

// Runs exactly the given function, with no search by name. With neither handler nor native body,
// nothing happens and Parms stays as it was.
void UObject::RunFunction(UFunction* Impl, void* Parms)
{
    if (!Impl) return;
    if (Impl->ContentHandler)
    {
        FContentCall Call(this, Impl, static_cast<uint8*>(Parms));
        Impl->ContentHandler(Call);
        return;
    }
    if (Impl->Func)
    {
        FFrame Stack{Impl, this, static_cast<uint8*>(Parms)};
        FProperty* Ret = Impl->GetReturnProperty();
        Impl->Func(this, Stack, Ret ? static_cast<uint8*>(Parms) + Ret->Offset : nullptr);
    }
}

// Reads the flag from the object itself, so the pointer must be null or point to an object not yet
// freed.
bool IsValid(const UObject* Object) { return Object && !Object->IsPendingKill(); }

// ---------------------------------------------------------------------------------------------

FUObjectArray& FUObjectArray::Get()
{
    static FUObjectArray Array;
    return Array;
}

// Slots are reused, but each Add gives a new serial: slot 3 with serial 7 gives null once another
// object sits in slot 3 with serial 12.
UObject* FUObjectArray::GetObject(int32 SlotIndex, uint32 Serial) const
{
    if (SlotIndex < 0 || SlotIndex >= Num()) return nullptr;
    const FSlot& S = Slots[static_cast<size_t>(SlotIndex)];
    return S.Serial == Serial ? S.Object : nullptr;
}

uint32 FUObjectArray::GetSerial(const UObject* Object) const
{
    if (!Object || Object->Index >= Slots.size()) return 0;
    const FSlot& S = Slots[Object->Index];
    // An object not yet added may carry an index that belongs to another, so the slot must point
    // back at it.
    return S.Object == Object ? S.Serial : 0;
}

void FUObjectArray::Add(UObject* Object)
{
    int32 SlotIndex;
    if (!FreeSlots.empty())
    {
        SlotIndex = FreeSlots.back();
        FreeSlots.pop_back();
    }
    else
    {
        SlotIndex = Num();
        Slots.emplace_back();
    }
    Slots[static_cast<size_t>(SlotIndex)] = FSlot{Object, NextSerial++};
    Object->Index = static_cast<uint32>(SlotIndex);
    // Slot reuse mixes old and new objects, so this list is what keeps the order of creation for
    // the collector.
    Order.push_back(Object);
}

void FUObjectArray::Destroy(UObject* Object)
{
    FSlot& S = Slots[Object->Index];
    // Emptied before the destructor runs, so lookups by slot and serial already give null during
    // it.
    S.Object = nullptr;
    S.Serial = 0;
    FreeSlots.push_back(static_cast<int32>(Object->Index));
    for (auto It = Order.rbegin(); It != Order.rend(); ++It)
        if (*It == Object)
        {
            *It = nullptr;
            // The entry is nulled, not erased, so a removal shifts nothing; CompactOrder drops the
            // holes in one pass.
            bOrderDirty = true;
            break;
        }
    // Read before the destructor ends the object, because delete must get the same alignment that
    // StaticConstructObject gave to new.
    const UClass* Native = Object->GetClass() ? Object->GetClass()->GetNativeClass() : nullptr;
    size_t Align = Native ? Native->ObjectAlign : alignof(std::max_align_t);
    Object->~UObject();
    ::operator delete(static_cast<void*>(Object), std::align_val_t(Align));
}

void FUObjectArray::CompactOrder()
{
    if (!bOrderDirty) return;
    Order.erase(std::remove(Order.begin(), Order.end(), nullptr), Order.end());
    bOrderDirty = false;
}

int32 FUObjectArray::CollectGarbage()
{
    int32 Count = 0;
    // Destroying one object may mark others (an actor its components): repeat until none.
    while (true)
    {
        std::vector<UObject*> Doomed;
        for (UObject* O : Order)
            if (O && O->IsPendingKill() && !O->HasAnyFlags(RF_BeginDestroyed)) Doomed.push_back(O);
        if (Doomed.empty()) break;
        // All objects of this round get BeginDestroy before one of them is freed here, so they can
        // still reach one another there. Both passes go from newest to oldest.
        for (auto It = Doomed.rbegin(); It != Doomed.rend(); ++It)
        {
            (*It)->Flags |= RF_BeginDestroyed;
            (*It)->BeginDestroy();
        }
        for (auto It = Doomed.rbegin(); It != Doomed.rend(); ++It)
        {
            Destroy(*It);
            ++Count;
        }
    }
    CompactOrder();
    return Count;
}

void FUObjectArray::DestroyAll()
{
    for (UObject* O : Order)
        if (O) O->MarkPendingKill();
    CollectGarbage();
}

UObject* StaticConstructObject(UClass* Class, UObject* Outer, FName Name, uint32 Flags)
{
    if (!FReflectionRegistry::Get().IsReady())
    {
        std::fprintf(stderr, "fatal: object created before the reflection start-up step\n");
        std::abort();
    }
    if (!Class || Class->HasAnyClassFlags(CLASS_Abstract | CLASS_Interface)) return nullptr;
    const UClass* Native = Class->GetNativeClass();
    if (!Native || !Native->ClassConstructor) return nullptr;

    void* Memory = ::operator new(Native->ObjectSize, std::align_val_t(Native->ObjectAlign));
    std::memset(Memory, 0, Native->ObjectSize);
    if (Name.IsNone())
    {
        static uint64 Counter = 0;
        // The counter is shared by all classes: a first unnamed Door becomes Door_0, and an
        // unnamed Lamp after it Lamp_1.
        Name = FName(Class->GetName() + "_" + std::to_string(Counter++));
    }
    // Set right before the constructor that takes it. Class stays the requested class even when a
    // native ancestor's constructor runs.
    GConstruction = FConstructionParams{Class, Outer, Name, Flags, true};
    UObject* Object = Native->ClassConstructor(Memory);
    // Destroy frees memory through the UObject pointer, so that pointer has to equal the start of
    // the allocation.
    if (static_cast<void*>(Object) != Memory)
    {
        std::fprintf(stderr, "fatal: UObject must be the first base of %s\n", Native->CppType.c_str());
        std::abort();
    }

    // Content defaults, from the outermost content class in, so a subclass's default wins.
    TArray<const UClass*> Chain;
    for (const UClass* C = Class; C && !C->IsNative(); C = C->GetSuperClass()) Chain.Add(C);
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
        for (const UClass::FDefaultValue& D : (*It)->ContentDefaults)
        {
            // When the referenced object is gone, the property keeps the value set by the
            // constructor or by a content class further out.
            if (D.bObjectReference && !D.Object.IsValid()) continue;
            D.Property->Type->Copy(D.Property->ContainerPtrToValuePtr(Object), D.Value.get());
        }

    // Comes before PostInitProperties, so the object already has its slot and serial there.
    FUObjectArray::Get().Add(Object);
    Object->PostInitProperties();
    return Object;
}
