// The reflection registry: packages, classes, structs, enumerations, functions, properties and
// the glue (thunks, builders, registrars) that native code uses to describe itself.
// Included through UObject/Object.h.
#pragma once

#include <initializer_list>
#include <new>
#include <type_traits>
#include <unordered_map>

#include "Core/CoreTypes.h"

class UObject;
class UEnum;
class UScriptStruct;
class UClass;
class UFunction;
class UPackage;
struct FFrame;
class FContentCall;

// ---------------------------------------------------------------------------------------------
// Flags

enum EPropertyFlags : uint64
{
    CPF_None = 0,
    CPF_Edit = 1ull << 0,      // shown in the editor's details
    CPF_EditConst = 1ull << 1, // shown but not editable
    CPF_BlueprintVisible = 1ull << 2,
    CPF_BlueprintReadOnly = 1ull << 3,
    CPF_Transient = 1ull << 4,
    CPF_Deprecated = 1ull << 5,
    CPF_Parm = 1ull << 6,
    CPF_OutParm = 1ull << 7,
    CPF_ReturnParm = 1ull << 8,
    CPF_ReferenceParm = 1ull << 9,
    CPF_ConstParm = 1ull << 10,
    CPF_ExposeOnSpawn = 1ull << 11,
    CPF_BlueprintAssignable = 1ull << 12,
    CPF_InstancedReference = 1ull << 13,
    CPF_SaveGame = 1ull << 14,
};

// Shorthands for the access columns of the type tables.
constexpr uint64 CPF_BPReadWrite = CPF_BlueprintVisible;
constexpr uint64 CPF_BPReadOnly = CPF_BlueprintVisible | CPF_BlueprintReadOnly;
constexpr uint64 CPF_EdEditable = CPF_Edit;
constexpr uint64 CPF_EdVisible = CPF_Edit | CPF_EditConst;

enum EFunctionFlags : uint32
{
    FUNC_None = 0,
    FUNC_Final = 1u << 0,
    FUNC_Native = 1u << 1,
    FUNC_Event = 1u << 2,
    FUNC_Static = 1u << 3,
    FUNC_Public = 1u << 4,
    FUNC_BlueprintCallable = 1u << 5,
    FUNC_BlueprintEvent = 1u << 6,
    FUNC_BlueprintPure = 1u << 7,
    FUNC_Const = 1u << 8,
    FUNC_HasOutParms = 1u << 9,
    FUNC_Delegate = 1u << 10,
    FUNC_MulticastDelegate = 1u << 11,
    FUNC_Content = 1u << 12, // defined or implemented by a content class
};

enum EClassFlags : uint32
{
    CLASS_None = 0,
    CLASS_Abstract = 1u << 0,
    CLASS_Transient = 1u << 1,
    CLASS_NotPlaceable = 1u << 2,
    CLASS_EditInlineNew = 1u << 3,
    CLASS_DefaultToInstanced = 1u << 4,
    CLASS_CollapseCategories = 1u << 5,
    CLASS_Const = 1u << 6,
    CLASS_Interface = 1u << 7,
    CLASS_Native = 1u << 8,
    CLASS_CompiledFromBlueprint = 1u << 9,
    CLASS_Config = 1u << 10,
    // Flags a subclass takes over from its base.
    CLASS_Inherit = CLASS_Transient | CLASS_NotPlaceable | CLASS_DefaultToInstanced | CLASS_Const |
                    CLASS_CollapseCategories | CLASS_Config,
};

// ---------------------------------------------------------------------------------------------
// Value types as the reflection system sees them

enum class EPropertyKind : uint8
{
    Bool,
    Byte,
    Int,
    Int64,
    Float,
    Double,
    Name,
    Str,
    Text,
    Enum,
    Struct,
    Object,
    Class,
    Array,
    Map,
    Delegate,
    MulticastDelegate,
};

struct FTypeInfo
{
    EPropertyKind Kind = EPropertyKind::Int;
    size_t Size = 0;
    size_t Align = 1;
    void (*Construct)(void*) = nullptr;
    void (*Destruct)(void*) = nullptr;
    void (*Copy)(void* Dest, const void* Src) = nullptr;
    // Kind-specific links, resolved lazily so types can refer to each other in any order.
    UEnum* (*GetEnum)() = nullptr;
    UScriptStruct* (*GetStruct)() = nullptr;
    UClass* (*GetClass)() = nullptr;
    UFunction* (*GetSignature)() = nullptr;
    const FTypeInfo* Inner = nullptr;      // array element, map key
    const FTypeInfo* ValueInner = nullptr; // map value
    // Arrays (elements are contiguous, Inner->Size apart).
    int32 (*ArrayNum)(const void*) = nullptr;
    void* (*ArrayData)(void*) = nullptr;
    void (*ArrayResize)(void*, int32) = nullptr;
    // Maps: visit pairs in key order; add (or find) a key and get its value.
    void (*MapForEach)(const void*, void (*Visit)(void* Ctx, const void* Key, const void* Value), void* Ctx) = nullptr;
    void* (*MapFindOrAdd)(void* Map, const void* Key) = nullptr;
    void (*MapClear)(void*) = nullptr;

    // The type as native code spells it: "int32", "TArray<FName>", "USoundClass*", ...
    FString GetCppType() const;
    // Reads or writes an integer-like value (bytes, enumerations, integers) of this type.
    int64 ReadInteger(const void* Value) const;
    void WriteInteger(void* Value, int64 V) const;
};

template <typename T>
const FTypeInfo* TypeOf();

// Each reflected enumeration specialises this (DECLARE_ENUM).
template <typename T>
struct TEnumTraits;

namespace Reflection
{
// The number of names in "A, B, C", at compile time.
constexpr int32 CountEnumNames(const char* S)
{
    int32 N = 1;
    bool bAny = false;
    for (; *S; ++S)
    {
        if (*S == ',') ++N;
        else if (*S != ' ' && *S != '\n' && *S != '\t') bAny = true;
    }
    return bAny ? N : 0;
}
} // namespace Reflection

// Enumerations declared for reflection: a scoped 8-bit enumeration with its value names kept
// as text, so that the registry can list them.
#define DECLARE_ENUM(TEnum, ...)                                                                                       \
    enum class TEnum : uint8                                                                                           \
    {                                                                                                                  \
        __VA_ARGS__                                                                                                    \
    };                                                                                                                 \
    template <>                                                                                                        \
    struct TEnumTraits<TEnum>                                                                                          \
    {                                                                                                                  \
        static UEnum* Get();                                                                                           \
        static constexpr const char* CppName = #TEnum;                                                                 \
        static constexpr const char* ValueNames = #__VA_ARGS__;                                                        \
        static constexpr int32 Count = Reflection::CountEnumNames(#__VA_ARGS__);                                       \
    };

// The number of listed values, without the engine-added _MAX entry.
template <typename T>
constexpr int32 EnumCount()
{
    return TEnumTraits<T>::Count;
}

template <typename T>
UEnum* StaticEnum()
{
    return TEnumTraits<T>::Get();
}

// Structs declared for reflection carry this in their body.
#define GENERATED_STRUCT_BODY() static UScriptStruct* StaticStruct();

// ---------------------------------------------------------------------------------------------
// Fields

class UField
{
public:
    virtual ~UField() = default;
    FName GetFName() const { return Name; }
    FString GetName() const { return Name.ToString(); }
    UPackage* GetPackage() const { return Package; }
    FString GetPathName() const;

    FName Name;
    UPackage* Package = nullptr;
};

class FProperty
{
public:
    FName Name;
    const FTypeInfo* Type = nullptr;
    uint64 PropertyFlags = 0;
    int32 Offset = 0;
    // Class properties are reached through an accessor from the object pointer, so that
    // multiple inheritance never mixes up a base offset.
    void* (*ObjectAccessor)(UObject*) = nullptr;

    FName GetFName() const { return Name; }
    FString GetName() const { return Name.ToString(); }
    EPropertyKind GetKind() const { return Type->Kind; }
    bool HasAnyPropertyFlags(uint64 F) const { return (PropertyFlags & F) != 0; }
    bool HasAllPropertyFlags(uint64 F) const { return (PropertyFlags & F) == F; }
    FString GetCPPType() const { return Type->GetCppType(); }

    void* ContainerPtrToValuePtr(void* Container) const
    {
        return ObjectAccessor ? ObjectAccessor(static_cast<UObject*>(Container))
                              : static_cast<uint8*>(Container) + Offset;
    }
    const void* ContainerPtrToValuePtr(const void* Container) const
    {
        return ContainerPtrToValuePtr(const_cast<void*>(Container));
    }
    template <typename T>
    T* ValuePtr(void* Container) const
    {
        return TypeOf<T>() == Type ? static_cast<T*>(ContainerPtrToValuePtr(Container)) : nullptr;
    }
};

class UEnum : public UField
{
public:
    FString CppType;
    // Qualified names ("EItem::EHorse") with their values, the engine-added _MAX entry last.
    TArray<std::pair<FName, int64>> Names;

    int32 NumEnums() const { return Names.Num(); }
    int64 GetValueByIndex(int32 Index) const { return Names.IsValidIndex(Index) ? Names[Index].second : INDEX_NONE; }
    FString GetNameStringByIndex(int32 Index) const; // short name
    FName GetNameByIndex(int32 Index) const;         // qualified name
    int32 GetIndexByValue(int64 Value) const;
    FString GetNameStringByValue(int64 Value) const; // short name, empty when unknown
    FName GetNameByValue(int64 Value) const;         // qualified name, none when unknown
    // Accepts the short or the qualified name; INDEX_NONE when unknown.
    int64 GetValueByName(const FName& Name) const;
    int64 GetMaxEnumValue() const { return Names.Num() ? Names.Last().second : 0; }
    // True for the listed values: the engine-added _MAX entry is not a value input may carry.
    bool IsValidEnumValue(int64 Value) const
    {
        return Value >= 0 && Value < GetMaxEnumValue() && GetIndexByValue(Value) != INDEX_NONE;
    }
    // Look-up for text from outside (JSON, save files): the listed values only, never _MAX.
    bool TryParseValueName(std::string_view Text, int64& OutValue) const;
};

class UStruct : public UField
{
public:
    UStruct* SuperStruct = nullptr;
    TArray<FProperty*> Properties; // own members, in declaration order

    UStruct* GetSuperStruct() const { return SuperStruct; }
    bool IsChildOf(const UStruct* Other) const;
    // Members of the super chain first, then own, in declaration order.
    TArray<FProperty*> GetAllProperties() const;
    FProperty* FindPropertyByName(const FName& Name) const;
    ~UStruct() override;
};

class UScriptStruct : public UStruct
{
public:
    FString CppType;
    size_t Size = 0;
    size_t Alignment = 1;
    bool bIsPlainOldData = false;
    void (*Ctor)(void*) = nullptr;
    void (*Dtor)(void*) = nullptr;
    void (*CopyFn)(void*, const void*) = nullptr;

    // The struct-operations answers the engine asks of every struct.
    bool IsZeroConstructible() const { return false; }
    bool HasDestructor() const { return !bIsPlainOldData; }

    // Zero-fills, then runs the default constructor: what reflection-made values start as.
    void InitializeStruct(void* Dest) const;
    void DestroyStruct(void* Dest) const;
    void CopyScriptStruct(void* Dest, const void* Src) const;
};

using FNativeFuncPtr = void (*)(UObject* Context, FFrame& Stack, void* Result);
using FContentHandler = std::function<void(FContentCall&)>;

class UFunction : public UStruct
{
public:
    FString CppType; // delegate signatures: the delegate type's native name
    uint32 FunctionFlags = 0;
    FNativeFuncPtr Func = nullptr;
    FContentHandler ContentHandler;
    UClass* OwnerClass = nullptr;
    int32 ParmsSize = 0;
    size_t ParmsAlign = 1;
    int32 NumParms = 0;
    int32 ReturnValueOffset = -1;

    bool HasAnyFunctionFlags(uint32 F) const { return (FunctionFlags & F) != 0; }
    bool HasAllFunctionFlags(uint32 F) const { return (FunctionFlags & F) == F; }
    FProperty* GetReturnProperty() const { return ReturnProperty; }
    // Parameters without the return value, in order.
    const TArray<FProperty*>& GetParameters() const { return Parameters; }
    bool IsSignatureCompatibleWith(const UFunction* Other) const;

    // A parameter block starts zero-filled with every parameter default-constructed.
    void InitializeParms(void* Block) const;
    void DestroyParms(void* Block) const;
    // Appends a parameter laid out after the previous ones.
    FProperty* AddParameter(const FName& Name, const FTypeInfo* Type, uint64 Flags);

private:
    // Kept by AddParameter, so a call never sorts the properties again.
    TArray<FProperty*> Parameters;
    FProperty* ReturnProperty = nullptr;
};

// The call frame an exec thunk reads its parameters from.
struct FFrame
{
    UFunction* Node = nullptr;
    UObject* Object = nullptr;
    uint8* Locals = nullptr;

    template <typename T>
    T& Param(int32 Index) const
    {
        return *reinterpret_cast<T*>(Locals + Node->Properties[Index]->Offset);
    }
};

// The parameter block of one call of a function: in place for the usual small blocks, on the
// heap for large or over-aligned ones.
class FParamBlock
{
public:
    explicit FParamBlock(const UFunction* Function);
    ~FParamBlock();
    FParamBlock(const FParamBlock&) = delete;
    FParamBlock& operator=(const FParamBlock&) = delete;
    uint8* Data() const { return Memory; }

private:
    static constexpr size_t InlineBytes = 256;
    const UFunction* Function;
    uint8* Memory;
    alignas(std::max_align_t) uint8 Inline[InlineBytes];
};

class UClass : public UStruct
{
public:
    FString CppType;
    uint32 ClassFlags = 0;
    FName ClassConfigName;
    size_t ObjectSize = 0;
    size_t ObjectAlign = alignof(std::max_align_t);
    UObject* (*ClassConstructor)(void* Memory) = nullptr;
    TArray<UFunction*> Functions; // own functions, in registration order
    TArray<UClass*> Interfaces;   // interfaces this class itself implements

    // Content classes: the property defaults their definition gives.
    struct FDefaultValue
    {
        FProperty* Property = nullptr;
        std::shared_ptr<uint8> Value;
        // An object default is applied only while that object lives.
        bool bObjectReference = false;
        TWeakObjectPtr<UObject> Object;
    };
    TArray<FDefaultValue> ContentDefaults;

    UClass* GetSuperClass() const { return static_cast<UClass*>(SuperStruct); }
    bool HasAnyClassFlags(uint32 F) const { return (ClassFlags & F) != 0; }
    bool IsChildOf(const UClass* Other) const { return UStruct::IsChildOf(Other); }
    bool IsNative() const { return !HasAnyClassFlags(CLASS_CompiledFromBlueprint); }
    // The nearest native class: itself for native classes, the native parent for content ones.
    const UClass* GetNativeClass() const;
    bool ImplementsInterface(const UClass* Interface) const;

    // Most-derived first: own functions, then the base chain, then implemented interfaces.
    // Each answer is remembered per class until any class changes.
    UFunction* FindFunctionByName(const FName& Name) const;
    // The same for a name given by its one declaration's text (a TBlueprintEvent's, which lives
    // for the whole run): remembered by that text's address, so a raise neither builds a name
    // nor compares one.
    UFunction* FindFunctionByDeclaredName(const char* Name) const;
    UFunction* FindOwnFunction(const FName& Name) const;
    ~UClass() override;

private:
    UFunction* SearchFunction(const FName& Name) const;
    // Drops what is remembered when the registry has changed since.
    void CheckLookups() const;
    mutable std::unordered_map<FName, UFunction*> Lookups;
    mutable std::unordered_map<const char*, UFunction*> DeclaredLookups;
    mutable uint64 LookupsGeneration = 0;
};

class UPackage : public UField
{
public:
    TArray<UClass*> Classes;
    TArray<UScriptStruct*> Structs;
    TArray<UEnum*> Enums;
    TArray<UFunction*> DelegateSignatures;

    UClass* FindClass(const FName& Name) const;
    UScriptStruct* FindStruct(const FName& Name) const;
    UEnum* FindEnum(const FName& Name) const;
    UFunction* FindDelegateSignature(const FName& Name) const;
};

// ---------------------------------------------------------------------------------------------
// The registry

class FReflectionRegistry
{
public:
    static FReflectionRegistry& Get();

    UPackage* FindOrCreatePackage(const FName& Name);
    UPackage* FindPackage(const FName& Name) const;
    const TArray<UPackage*>& GetPackages() const { return Packages; }

    // Looks a class up by registered name ("ZOLGameModeBase") across all packages.
    UClass* FindClass(const FName& Name) const;
    UScriptStruct* FindStruct(const FName& Name) const;
    UEnum* FindEnum(const FName& Name) const;

    // Static registration only queues; ProcessPendingRegistrations builds what was queued.
    void QueueRegistration(void (*Register)());
    void ProcessPendingRegistrations();
    bool IsReady() const { return bReady; }

    // Registers a type built outside the queue (content classes) in its package.
    void AddClass(UPackage* Package, UClass* Class);

private:
    TArray<UPackage*> Packages;
    TArray<UClass*> Retired;
    std::vector<void (*)()> Pending;
    bool bReady = false;
};

// Queues one registration function at static-initialisation time.
struct FQueuedRegistration
{
    explicit FQueuedRegistration(void (*Register)()) { FReflectionRegistry::Get().QueueRegistration(Register); }
};

// Builds the reflected types of one package in a fixed order (classes, structs, enumerations,
// delegate signatures): the package's one visible list of its types.
class FPackageRegistration
{
public:
    explicit FPackageRegistration(UPackage* InPackage) : Package(InPackage) {}
    template <typename T>
    FPackageRegistration& Class()
    {
        Add(T::StaticClass());
        return *this;
    }
    template <typename T>
    FPackageRegistration& Struct()
    {
        Add(T::StaticStruct());
        return *this;
    }
    template <typename T>
    FPackageRegistration& Enum()
    {
        Add(StaticEnum<T>());
        return *this;
    }
    template <typename T>
    FPackageRegistration& Delegate()
    {
        Add(T::StaticSignature());
        return *this;
    }

private:
    void Add(UClass* C);
    void Add(UScriptStruct* S);
    void Add(UEnum* E);
    void Add(UFunction* F);
    UPackage* Package;
};

// In one source file of a package: the package's types in their registration order.
//   IMPLEMENT_PACKAGE_TYPES(Tarn, "/Script/Tarn") { R.Class<UFoo>().Struct<FBar>(); }
#define IMPLEMENT_PACKAGE_TYPES(Ident, PackageName)                                                                    \
    static void Ident##_RegisterTypes(FPackageRegistration& R);                                                        \
    static void Ident##_Queue()                                                                                        \
    {                                                                                                                  \
        FPackageRegistration R(FReflectionRegistry::Get().FindOrCreatePackage(PackageName));                           \
        Ident##_RegisterTypes(R);                                                                                      \
    }                                                                                                                  \
    static FQueuedRegistration Ident##_Registrar(&Ident##_Queue);                                                      \
    static void Ident##_RegisterTypes([[maybe_unused]] FPackageRegistration& R)

namespace Reflection
{
// Counts changes to classes (a class built or registered, a function or interface added):
// remembered look-ups are valid for one count only.
uint64 ClassGeneration();
void NoteClassesChanged();

UEnum* BuildEnum(const char* PackageName, const char* CppName, const char* ValueNames, size_t Size);
UClass* BuildNativeClass(const char* PackageName, const char* CppName, size_t Size, size_t Align, UClass* (*GetSuper)(),
                         void (*Describe)(FClassBuilder&), UObject* (*Constructor)(void*));
UFunction* BuildDelegateSignature(const char* PackageName, const char* TypeName, bool bMulticast,
                                  const char* ParamNames, void (*AddParams)(UFunction*, const TArray<FString>&));
// "A, B , C" -> {"A", "B", "C"}
TArray<FString> SplitNames(const char* Text);
// The registered name of a native type: its C++ name without the one-letter prefix.
FString StripPrefix(const char* CppName);
} // namespace Reflection

// ---------------------------------------------------------------------------------------------
// Type traits behind TypeOf

namespace Reflection
{
template <typename T>
struct TIsTArray : std::false_type
{
};
template <typename T>
struct TIsTArray<TArray<T>> : std::true_type
{
    using Element = T;
};
template <typename T>
struct TIsTMap : std::false_type
{
};
template <typename K, typename V>
struct TIsTMap<TMap<K, V>> : std::true_type
{
    using Key = K;
    using Value = V;
};

template <typename T, typename = void>
struct THasStaticStruct : std::false_type
{
};
template <typename T>
struct THasStaticStruct<T, std::void_t<decltype(T::StaticStruct())>> : std::true_type
{
};

template <typename T, typename = void>
struct TIsDynamicDelegate : std::false_type
{
};
template <typename T>
struct TIsDynamicDelegate<T, std::void_t<decltype(T::StaticSignature())>> : std::true_type
{
};

template <typename T>
void ConstructValue(void* P)
{
    new (P) T();
}
template <typename T>
void DestructValue(void* P)
{
    static_cast<T*>(P)->~T();
}
template <typename T>
void CopyValue(void* D, const void* S)
{
    *static_cast<T*>(D) = *static_cast<const T*>(S);
}

template <typename T>
FTypeInfo MakeTypeInfo()
{
    FTypeInfo I;
    I.Size = sizeof(T);
    I.Align = alignof(T);
    I.Construct = &ConstructValue<T>;
    I.Destruct = &DestructValue<T>;
    I.Copy = &CopyValue<T>;
    if constexpr (std::is_same_v<T, bool>) I.Kind = EPropertyKind::Bool;
    else if constexpr (std::is_enum_v<T>)
    {
        static_assert(sizeof(T) == 1, "reflected enumerations are 8-bit");
        I.Kind = EPropertyKind::Enum;
        I.GetEnum = &TEnumTraits<T>::Get;
    }
    else if constexpr (std::is_same_v<T, uint8>) I.Kind = EPropertyKind::Byte;
    else if constexpr (std::is_same_v<T, int32>) I.Kind = EPropertyKind::Int;
    else if constexpr (std::is_same_v<T, int64>) I.Kind = EPropertyKind::Int64;
    else if constexpr (std::is_same_v<T, float>) I.Kind = EPropertyKind::Float;
    else if constexpr (std::is_same_v<T, double>) I.Kind = EPropertyKind::Double;
    else if constexpr (std::is_same_v<T, FName>) I.Kind = EPropertyKind::Name;
    else if constexpr (std::is_same_v<T, FString>) I.Kind = EPropertyKind::Str;
    else if constexpr (std::is_same_v<T, FText>) I.Kind = EPropertyKind::Text;
    else if constexpr (std::is_same_v<T, UClass*>)
    {
        I.Kind = EPropertyKind::Class;
        I.GetClass = &UObject::StaticClass;
    }
    else if constexpr (std::is_pointer_v<T>)
    {
        using O = std::remove_cv_t<std::remove_pointer_t<T>>;
        static_assert(std::is_base_of_v<UObject, O>, "object properties point to UObjects");
        I.Kind = EPropertyKind::Object;
        I.GetClass = &O::StaticClass;
    }
    else if constexpr (TIsTArray<T>::value)
    {
        using E = typename TIsTArray<T>::Element;
        static_assert(!std::is_same_v<E, bool>, "arrays of bool are not contiguous");
        I.Kind = EPropertyKind::Array;
        I.Inner = TypeOf<E>();
        I.ArrayNum = [](const void* A) { return static_cast<const T*>(A)->Num(); };
        I.ArrayData = [](void* A) -> void* { return static_cast<T*>(A)->GetData(); };
        I.ArrayResize = [](void* A, int32 N) { static_cast<T*>(A)->SetNum(N); };
    }
    else if constexpr (TIsTMap<T>::value)
    {
        using K = typename TIsTMap<T>::Key;
        using V = typename TIsTMap<T>::Value;
        I.Kind = EPropertyKind::Map;
        I.Inner = TypeOf<K>();
        I.ValueInner = TypeOf<V>();
        I.MapForEach = [](const void* M, void (*Visit)(void*, const void*, const void*), void* Ctx) {
            for (const auto& [Key, Value] : *static_cast<const T*>(M)) Visit(Ctx, &Key, &Value);
        };
        I.MapFindOrAdd = [](void* M, const void* Key) -> void* {
            return &(*static_cast<T*>(M))[*static_cast<const K*>(Key)];
        };
        I.MapClear = [](void* M) { static_cast<T*>(M)->clear(); };
    }
    else if constexpr (TIsDynamicDelegate<T>::value)
    {
        I.Kind = T::bMulticast ? EPropertyKind::MulticastDelegate : EPropertyKind::Delegate;
        I.GetSignature = &T::StaticSignature;
    }
    else if constexpr (THasStaticStruct<T>::value)
    {
        I.Kind = EPropertyKind::Struct;
        I.GetStruct = &T::StaticStruct;
    }
    else
    {
        static_assert(sizeof(T) == 0, "type is not reflected");
    }
    return I;
}
} // namespace Reflection

template <typename T>
const FTypeInfo* TypeOf()
{
    static const FTypeInfo Info = Reflection::MakeTypeInfo<T>();
    return &Info;
}

// ---------------------------------------------------------------------------------------------
// Functions: parameter description and exec thunks generated from the native signature

namespace Reflection
{
template <typename A>
constexpr uint64 ParamFlags()
{
    uint64 F = CPF_Parm;
    if constexpr (std::is_lvalue_reference_v<A>)
    {
        F |= CPF_ReferenceParm;
        if constexpr (std::is_const_v<std::remove_reference_t<A>>) F |= CPF_ConstParm;
        else F |= CPF_OutParm;
    }
    return F;
}

// Adds the parameters of a native signature, named in order, then the return value.
template <typename R, typename... A>
void DescribeSignature(UFunction* F, const TArray<FString>& Names, R (*)(A...))
{
    size_t Index = 0;
    auto Add = [&](const FTypeInfo* T, uint64 Flags) {
        FName N = Index < Names.size() ? FName(Names[Index]) : FName("Param" + std::to_string(Index));
        F->AddParameter(N, T, Flags);
        ++Index;
    };
    (Add(TypeOf<std::decay_t<A>>(), ParamFlags<A>()), ...);
    (void)Add;
    if constexpr (!std::is_void_v<R>)
        F->AddParameter("ReturnValue", TypeOf<std::decay_t<R>>(), CPF_Parm | CPF_ReturnParm);
}

template <typename T>
struct TFunctionType;
template <typename C, typename R, typename... A>
struct TFunctionType<R (C::*)(A...)>
{
    using Class = C;
    using Plain = R (*)(A...);
    static constexpr bool bStatic = false;
    static constexpr bool bConst = false;
};
template <typename C, typename R, typename... A>
struct TFunctionType<R (C::*)(A...) const>
{
    using Class = C;
    using Plain = R (*)(A...);
    static constexpr bool bStatic = false;
    static constexpr bool bConst = true;
};
template <typename R, typename... A>
struct TFunctionType<R (*)(A...)>
{
    using Class = void;
    using Plain = R (*)(A...);
    static constexpr bool bStatic = true;
    static constexpr bool bConst = false;
};

template <auto Fn, typename Plain = typename TFunctionType<decltype(Fn)>::Plain>
struct TExecThunk;
template <auto Fn, typename R, typename... A>
struct TExecThunk<Fn, R (*)(A...)>
{
    using FT = TFunctionType<decltype(Fn)>;

    template <size_t... I>
    static void Call(UObject* Context, FFrame& Stack, void* Result, std::index_sequence<I...>)
    {
        auto Invoke = [&]() -> decltype(auto) {
            if constexpr (FT::bStatic) return Fn(static_cast<A>(Stack.template Param<std::decay_t<A>>(I))...);
            else
                return (static_cast<typename FT::Class*>(Context)->*Fn)(
                    static_cast<A>(Stack.template Param<std::decay_t<A>>(I))...);
        };
        (void)Context;
        if constexpr (std::is_void_v<R>) Invoke();
        else *static_cast<std::decay_t<R>*>(Result) = Invoke();
        (void)Result;
    }
    static void Exec(UObject* Context, FFrame& Stack, void* Result)
    {
        Call(Context, Stack, Result, std::index_sequence_for<A...>{});
    }
};
} // namespace Reflection

// Describes a native class to the registry: flags, configuration section, properties,
// functions and Blueprint events.
class FClassBuilder
{
public:
    explicit FClassBuilder(UClass* InClass) : Class(InClass) {}
    UClass* GetClass() const { return Class; }

    FClassBuilder& Flags(uint32 ClassFlags);
    FClassBuilder& Config(const FName& Section);
    FClassBuilder& Implements(UClass* Interface);

    template <auto Member>
    FClassBuilder& Property(const FName& Name, uint64 Flags)
    {
        using FT = MemberTraits<decltype(Member)>;
        FProperty* P = AddProperty(Name, TypeOf<typename FT::Value>(), Flags);
        P->ObjectAccessor = [](UObject* O) -> void* { return &(static_cast<typename FT::Class*>(O)->*Member); };
        return *this;
    }

    // A native function; Names lists the parameter names in order.
    template <auto Fn>
    FClassBuilder& Function(const FName& Name, uint32 Flags, std::initializer_list<const char*> Names = {})
    {
        using FT = Reflection::TFunctionType<decltype(Fn)>;
        uint32 F = Flags | FUNC_Native;
        if (FT::bStatic) F |= FUNC_Static;
        if (FT::bConst) F |= FUNC_Const;
        UFunction* Func = AddFunction(Name, F, &Reflection::TExecThunk<Fn>::Exec);
        Reflection::DescribeSignature(Func, ToNames(Names), typename FT::Plain{});
        return *this;
    }

    // A Blueprint event that native code raises and the content implements.
    // Sig is the event's signature, e.g. bool(int32, float).
    template <typename Sig>
    FClassBuilder& Event(const FName& Name, uint32 Flags, std::initializer_list<const char*> Names = {})
    {
        UFunction* Func = AddFunction(Name, Flags | FUNC_Event | FUNC_BlueprintEvent, nullptr);
        Reflection::DescribeSignature(Func, ToNames(Names), static_cast<Sig*>(nullptr));
        return *this;
    }

    // The same from an event's one declaration (UObject/BlueprintEvent.h).
    template <typename TEvent>
    requires requires { typename TEvent::FSignature; }
    FClassBuilder& Event(const TEvent& Declared)
    {
        UFunction* Func = AddFunction(Declared.Name, Declared.Flags | FUNC_Event | FUNC_BlueprintEvent, nullptr);
        TArray<FString> Names;
        for (const char* N : Declared.ParamNames) Names.Add(FString(N));
        Reflection::DescribeSignature(Func, Names, static_cast<typename TEvent::FSignature*>(nullptr));
        return *this;
    }

private:
    template <typename T>
    struct MemberTraits;
    template <typename C, typename V>
    struct MemberTraits<V C::*>
    {
        using Class = C;
        using Value = V;
    };
    static TArray<FString> ToNames(std::initializer_list<const char*> Names);
    FProperty* AddProperty(const FName& Name, const FTypeInfo* Type, uint64 Flags);
    UFunction* AddFunction(const FName& Name, uint32 Flags, FNativeFuncPtr Exec);
    UClass* Class;
};

// Describes a native struct's members.
template <typename S>
class FStructBuilder
{
public:
    explicit FStructBuilder(UScriptStruct* InStruct) : Struct(InStruct) {}

    template <typename V>
    FStructBuilder& Member(const FName& Name, V S::*Ptr, uint64 Flags)
    {
        // Offsets come from a real default instance, never from a fake pointer.
        alignas(S) static unsigned char Probe[sizeof(S)];
        S* Instance = new (Probe) S();
        FProperty* P = new FProperty();
        P->Name = Name;
        P->Type = TypeOf<V>();
        P->PropertyFlags = Flags;
        P->Offset = static_cast<int32>(reinterpret_cast<unsigned char*>(&(Instance->*Ptr)) - Probe);
        Instance->~S();
        Struct->Properties.Add(P);
        return *this;
    }
    template <typename Base>
    FStructBuilder& Super()
    {
        static_assert(std::is_base_of_v<Base, S>);
        Struct->SuperStruct = Base::StaticStruct();
        return *this;
    }
    FStructBuilder& PlainOldData()
    {
        Struct->bIsPlainOldData = true;
        return *this;
    }

private:
    UScriptStruct* Struct;
};

namespace Reflection
{
UScriptStruct* NewScriptStruct(const char* PackageName, const char* CppName, size_t Size, size_t Align,
                               void (*Ctor)(void*), void (*Dtor)(void*), void (*Copy)(void*, const void*));
void FinishScriptStruct(UScriptStruct* S);

template <typename S>
UScriptStruct* BuildStruct(const char* PackageName, const char* CppName, void (*Describe)(FStructBuilder<S>&))
{
    UScriptStruct* Struct = NewScriptStruct(PackageName, CppName, sizeof(S), alignof(S), &ConstructValue<S>,
                                            &DestructValue<S>, &CopyValue<S>);
    FStructBuilder<S> B(Struct);
    Describe(B);
    if (Struct->bIsPlainOldData)
    {
        Struct->Dtor = nullptr;
        Struct->CopyFn = nullptr;
    }
    FinishScriptStruct(Struct);
    return Struct;
}

template <typename T>
UObject* ConstructObjectOf(void* Memory)
{
    if constexpr (std::is_abstract_v<T>) return nullptr;
    else return new (Memory) T();
}
} // namespace Reflection

// In the class's source file: the static class, built on first request.
#define IMPLEMENT_CLASS(TClass, PackageName)                                                                           \
    UClass* TClass::StaticClass()                                                                                      \
    {                                                                                                                  \
        static UClass* Class = Reflection::BuildNativeClass(                                                           \
            PackageName, #TClass, sizeof(TClass), alignof(TClass), &TClass::Super::StaticClass,                        \
            &TClass::StaticRegisterNatives, &Reflection::ConstructObjectOf<TClass>);                                   \
        return Class;                                                                                                  \
    }

// In the struct's source file; the braces that follow describe the members with B.Member(...).
#define IMPLEMENT_STRUCT(TStruct, PackageName)                                                                         \
    static void TStruct##_Describe(FStructBuilder<TStruct>& B);                                                        \
    UScriptStruct* TStruct::StaticStruct()                                                                             \
    {                                                                                                                  \
        static UScriptStruct* Struct = Reflection::BuildStruct<TStruct>(PackageName, #TStruct, &TStruct##_Describe);   \
        return Struct;                                                                                                 \
    }                                                                                                                  \
    static void TStruct##_Describe([[maybe_unused]] FStructBuilder<TStruct>& B)

#define IMPLEMENT_ENUM(TEnum, PackageName)                                                                             \
    UEnum* TEnumTraits<TEnum>::Get()                                                                                   \
    {                                                                                                                  \
        static UEnum* Enum = Reflection::BuildEnum(PackageName, TEnumTraits<TEnum>::CppName,                           \
                                                   TEnumTraits<TEnum>::ValueNames, sizeof(TEnum));                     \
        return Enum;                                                                                                   \
    }
