/*
 * Builds and searches the run-time descriptions of classes, structs, enums, functions and their
 * parameter memory. Registration functions wait in a single registry until
 * ProcessPendingRegistrations runs them; the Build functions create descriptions and hang them on
 * packages, which lookups by name walk in order. Structs and classes chain to their parents
 * through SuperStruct, so searches start at the most derived one and go up. Function lookups are
 * cached per class and stamped with one global generation number, so code that changes a class's
 * functions or interfaces has to call NoteClassesChanged. Types are compared by address, so one
 * FTypeInfo must stand for one type.
 */
#include "UObject/Object.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "UObject/ReflectedValue.h"

namespace
{
FString Trim(std::string_view S)
{
    // The cast to unsigned char matters because isspace has undefined behaviour for negative
    // values, which a plain char can hold. Text made only of spaces ends with B equal to E and
    // gives an empty string.
    size_t B = 0, E = S.size();
    while (B < E && std::isspace(static_cast<unsigned char>(S[B]))) ++B;
    while (E > B && std::isspace(static_cast<unsigned char>(S[E - 1]))) --E;
    return FString(S.substr(B, E - B));
}

// Keeps what follows the last "::", so "EColor::Red" gives "Red"; text with no "::" comes back
// whole.
FString ShortEnumName(const FName& Qualified)
{
    const FString& T = Qualified.GetPlainText();
    size_t Pos = T.rfind("::");
    return Pos == FString::npos ? T : FString(T.substr(Pos + 2));
}
} // namespace

// ---------------------------------------------------------------------------------------------

FString FTypeInfo::GetCppType() const
{
    switch (Kind)
    {
    case EPropertyKind::Bool: return "bool";
    case EPropertyKind::Byte: return "uint8";
    case EPropertyKind::Int: return "int32";
    case EPropertyKind::Int64: return "int64";
    case EPropertyKind::Float: return "float";
    case EPropertyKind::Double: return "double";
    case EPropertyKind::Name: return "FName";
    case EPropertyKind::Str: return "FString";
    case EPropertyKind::Text: return "FText";
    case EPropertyKind::Enum: return GetEnum()->CppType;
    case EPropertyKind::Struct: return GetStruct()->CppType;
    case EPropertyKind::Object: return GetClass()->CppType + "*";
    case EPropertyKind::Class: return "UClass*";
    // Containers call GetCppType again for their element types, so a map from names to arrays of
    // int32 gives "TMap<FName, TArray<int32>>".
    case EPropertyKind::Array: return "TArray<" + Inner->GetCppType() + ">";
    case EPropertyKind::Map: return "TMap<" + Inner->GetCppType() + ", " + ValueInner->GetCppType() + ">";
    case EPropertyKind::Delegate:
    case EPropertyKind::MulticastDelegate: return GetSignature()->CppType;
    }
    return "";
}

// Reads by the stored width. One byte is read as unsigned, so 0xFF gives 255 and not -1, while
// four and eight bytes keep their sign. Another width gives 0.
int64 FTypeInfo::ReadInteger(const void* V) const
{
    switch (Size)
    {
    case 1: return *static_cast<const uint8*>(V);
    case 4: return *static_cast<const int32*>(V);
    case 8: return *static_cast<const int64*>(V);
    default: return 0;
    }
}

// Keeps only the low bits that fit: 300 written to a one-byte value stores 44. A width other than
// 1, 4 or 8 leaves the memory untouched.
void FTypeInfo::WriteInteger(void* V, int64 Value) const
{
    switch (Size)
    {
    case 1: *static_cast<uint8*>(V) = static_cast<uint8>(Value); break;
    case 4: *static_cast<int32*>(V) = static_cast<int32>(Value); break;
    case 8: *static_cast<int64*>(V) = Value; break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------

FString UField::GetPathName() const { return (Package ? Package->GetName() + "." : FString()) + GetName(); }

FString UEnum::GetNameStringByIndex(int32 Index) const
{
    return Names.IsValidIndex(Index) ? ShortEnumName(Names[Index].first) : FString();
}

FName UEnum::GetNameByIndex(int32 Index) const { return Names.IsValidIndex(Index) ? Names[Index].first : FName(); }

// When several names share a value the earliest wins, so the name lookups by value below give that
// first name. No match gives INDEX_NONE, which the lookups by index turn into an empty string or a
// default FName.
int32 UEnum::GetIndexByValue(int64 Value) const
{
    for (int32 I = 0; I < Names.Num(); ++I)
        if (Names[I].second == Value) return I;
    return INDEX_NONE;
}

FString UEnum::GetNameStringByValue(int64 Value) const { return GetNameStringByIndex(GetIndexByValue(Value)); }

FName UEnum::GetNameByValue(int64 Value) const { return GetNameByIndex(GetIndexByValue(Value)); }

int64 UEnum::GetValueByName(const FName& Name) const
{
    // As comparing with each qualified name and with an FName of each short name, without
    // making one: a short name spelling "None" is the none name.
    const FString& Wanted = Name.GetPlainText();
    // Both spellings are tried on one entry before the next, so the earliest entry that matches
    // either way wins.
    for (const auto& [N, V] : Names)
    {
        const std::string_view Qualified = N.GetPlainText();
        if (AsciiEqualsIgnoreCase(Qualified, Wanted)) return V;
        const size_t Pos = Qualified.rfind("::");
        const std::string_view Short = Pos == std::string_view::npos ? Qualified : Qualified.substr(Pos + 2);
        // For an entry "EMode::None", the full spelling has already matched above; the short form
        // matches only an empty Wanted, which is how the none name appears here.
        if (AsciiEqualsIgnoreCase(Short, "None") ? Wanted.empty() : AsciiEqualsIgnoreCase(Short, Wanted)) return V;
    }
    return INDEX_NONE;
}

// OutValue is written only on success, so a caller can keep a default in it.
bool UEnum::TryParseValueName(std::string_view Text, int64& OutValue) const
{
    // Without this test, empty text could match an entry whose short name is None.
    if (Text.empty()) return false;
    int64 V = GetValueByName(FName(Text));
    // A failed lookup arrives here as INDEX_NONE, and this check turns it into a false result.
    if (!IsValidEnumValue(V)) return false;
    OutValue = V;
    return true;
}

// ---------------------------------------------------------------------------------------------

UStruct::~UStruct()
{
    // A struct owns only the properties declared on itself; a parent's are freed by the parent.
    // For a function, Parameters holds some of the same pointers as Properties, so they must not
    // be deleted through both lists.
    for (FProperty* P : Properties) delete P;
}

// A struct counts as its own child. A null Other gives false, since the walk stops before
// comparing null.
bool UStruct::IsChildOf(const UStruct* Other) const
{
    for (const UStruct* S = this; S; S = S->SuperStruct)
        if (S == Other) return true;
    return false;
}

// The recursion puts the outermost parent's properties first and this struct's own last.
TArray<FProperty*> UStruct::GetAllProperties() const
{
    TArray<FProperty*> Result = SuperStruct ? SuperStruct->GetAllProperties() : TArray<FProperty*>();
    Result.insert(Result.end(), Properties.begin(), Properties.end());
    return Result;
}

// Goes from this struct towards its parents, so a property here hides one of the same name in a
// parent.
FProperty* UStruct::FindPropertyByName(const FName& InName) const
{
    for (const UStruct* S = this; S; S = S->SuperStruct)
        for (FProperty* P : S->Properties)
            if (P->Name == InName) return P;
    return nullptr;
}

void UScriptStruct::InitializeStruct(void* Dest) const { Reflection::ZeroConstruct(Dest, Size, Ctor); }

void UScriptStruct::DestroyStruct(void* Dest) const
{
    if (Dtor) Dtor(Dest);
}

void UScriptStruct::CopyScriptStruct(void* Dest, const void* Src) const
{
    // Without a copy function the bytes are copied as they are, which fits only trivially copyable
    // structs.
    if (CopyFn) CopyFn(Dest, Src);
    else std::memcpy(Dest, Src, Size);
}

// ---------------------------------------------------------------------------------------------

bool UFunction::IsSignatureCompatibleWith(const UFunction* Other) const
{
    if (!Other) return false;
    if (Other == this) return true;
    if (Properties.Num() != Other->Properties.Num()) return false;
    // Only these bits are compared, so parameter names and other flags may differ: a function
    // taking int32 A and returning bool matches one taking int32 B and returning bool.
    constexpr uint64 Shape = CPF_Parm | CPF_OutParm | CPF_ReturnParm;
    for (int32 I = 0; I < Properties.Num(); ++I)
    {
        const FProperty* A = Properties[I];
        const FProperty* B = Other->Properties[I];
        // Properties also holds the return value, so it too has to sit at the same place in both
        // lists.
        if (A->Type != B->Type || (A->PropertyFlags & Shape) != (B->PropertyFlags & Shape)) return false;
    }
    return true;
}

// Block must have ParmsSize bytes aligned to ParmsAlign. Values are constructed in place at their
// offsets, so each call needs one DestroyParms before the memory is released or reused.
void UFunction::InitializeParms(void* Block) const
{
    std::memset(Block, 0, static_cast<size_t>(ParmsSize));
    for (FProperty* P : Properties) P->Type->Construct(static_cast<uint8*>(Block) + P->Offset);
}

void UFunction::DestroyParms(void* Block) const
{
    for (FProperty* P : Properties) P->Type->Destruct(static_cast<uint8*>(Block) + P->Offset);
}

// Appends one parameter to the memory layout. The order of calls fixes the offsets, and all
// parameters must be added before a block is made for the function. The new property is owned
// through Properties.
FProperty* UFunction::AddParameter(const FName& ParamName, const FTypeInfo* Type, uint64 Flags)
{
    FProperty* P = new FProperty();
    P->Name = ParamName;
    P->Type = Type;
    P->PropertyFlags = Flags | CPF_Parm;
    // Rounds the end of the layout up to the type's alignment: with ParmsSize 5 and Align 4, (5 +
    // 3) / 4 * 4 gives 8, and a four-byte value then moves ParmsSize to 12.
    size_t Offset = (static_cast<size_t>(ParmsSize) + Type->Align - 1) / Type->Align * Type->Align;
    P->Offset = static_cast<int32>(Offset);
    ParmsSize = static_cast<int32>(Offset + Type->Size);
    ParmsAlign = std::max(ParmsAlign, Type->Align);
    if (Flags & CPF_ReturnParm)
    {
        ReturnValueOffset = P->Offset;
        if (!ReturnProperty) ReturnProperty = P;
    }
    else
    {
        // The return value takes room in the block and stands in Properties, but NumParms and
        // Parameters cover the arguments only.
        ++NumParms;
        Parameters.Add(P);
    }
    if (Flags & CPF_OutParm) FunctionFlags |= FUNC_HasOutParms;
    Properties.Add(P);
    return P;
}

// Holds the values for one call. The function must outlive the block and its layout must not
// change meanwhile, because the destructor goes back to it for the parameters and the alignment.
FParamBlock::FParamBlock(const UFunction* InFunction) : Function(InFunction)
{
    size_t Align = std::max<size_t>(Function->ParmsAlign, alignof(std::max_align_t));
    size_t Size = std::max<size_t>(static_cast<size_t>(Function->ParmsSize), 1);
    // Small blocks avoid the heap. A parameter that needs more than the default alignment sends
    // the block to the heap even when it would fit inline.
    Memory = Size <= InlineBytes && Align == alignof(std::max_align_t)
                 ? Inline
                 : static_cast<uint8*>(::operator new(Size, std::align_val_t(Align)));
    Function->InitializeParms(Memory);
}

FParamBlock::~FParamBlock()
{
    Function->DestroyParms(Memory);
    if (Memory == Inline) return;
    // Aligned delete must receive the alignment that was given to new, so this repeats the
    // constructor's calculation.
    size_t Align = std::max<size_t>(Function->ParmsAlign, alignof(std::max_align_t));
    ::operator delete(Memory, std::align_val_t(Align));
}

// ---------------------------------------------------------------------------------------------

UClass::~UClass()
{
    // Functions belong to the class that lists them; the properties go afterwards, in the base
    // destructor.
    for (UFunction* F : Functions) delete F;
}

// Returns the class itself when it is native, otherwise the closest native ancestor, or null if
// there is none. Object creation and destruction use it to find the constructor, size and
// alignment behind a content class.
const UClass* UClass::GetNativeClass() const
{
    const UClass* C = this;
    while (C && !C->IsNative()) C = C->GetSuperClass();
    return C;
}

// Interfaces listed by parent classes count, and so does a listed interface that derives from the
// one asked for.
bool UClass::ImplementsInterface(const UClass* Interface) const
{
    if (!Interface) return false;
    for (const UClass* C = this; C; C = C->GetSuperClass())
        for (const UClass* I : C->Interfaces)
            if (I->IsChildOf(Interface)) return true;
    return false;
}

UFunction* UClass::FindOwnFunction(const FName& FuncName) const
{
    for (UFunction* F : Functions)
        if (F->Name == FuncName) return F;
    return nullptr;
}

namespace
{
// Compared with the stamp on each class's lookup tables. One change makes the tables of all
// classes stale, because a change in a parent also affects what its children find.
uint64 GClassGeneration = 1;
} // namespace

uint64 Reflection::ClassGeneration() { return GClassGeneration; }
void Reflection::NoteClassesChanged() { ++GClassGeneration; }

// Stale tables are dropped when next used, not at the time of the change. Both tables share one
// stamp, so they have to be cleared together.
void UClass::CheckLookups() const
{
    if (LookupsGeneration == GClassGeneration) return;
    Lookups.clear();
    DeclaredLookups.clear();
    LookupsGeneration = GClassGeneration;
}

// Misses are cached as null too. A function added without a new generation would stay invisible to
// a class that had already looked for it.
UFunction* UClass::FindFunctionByName(const FName& FuncName) const
{
    CheckLookups();
    auto It = Lookups.find(FuncName);
    if (It != Lookups.end()) return It->second;
    UFunction* F = SearchFunction(FuncName);
    Lookups.emplace(FuncName, F);
    return F;
}

UFunction* UClass::FindFunctionByDeclaredName(const char* DeclaredName) const
{
    CheckLookups();
    auto It = DeclaredLookups.find(DeclaredName);
    if (It != DeclaredLookups.end()) return It->second;
    // The FName is made only on a miss; repeated calls with the same declared name skip that work.
    UFunction* F = SearchFunction(FName(DeclaredName));
    DeclaredLookups.emplace(DeclaredName, F);
    return F;
}

// Looks through the whole class chain before trying interfaces, so an implementation in a parent
// class beats the declaration in an interface that a derived class lists.
UFunction* UClass::SearchFunction(const FName& FuncName) const
{
    for (const UClass* C = this; C; C = C->GetSuperClass())
        if (UFunction* F = C->FindOwnFunction(FuncName)) return F;
    for (const UClass* C = this; C; C = C->GetSuperClass())
        for (const UClass* I : C->Interfaces)
            for (const UClass* J = I; J; J = J->GetSuperClass())
                if (UFunction* F = J->FindOwnFunction(FuncName)) return F;
    return nullptr;
}

template <typename T>
static T* FindByName(const TArray<T*>& List, const FName& Name)
{
    for (T* Item : List)
        if (Item->Name == Name) return Item;
    return nullptr;
}

UClass* UPackage::FindClass(const FName& N) const { return FindByName(Classes, N); }
UScriptStruct* UPackage::FindStruct(const FName& N) const { return FindByName(Structs, N); }
UEnum* UPackage::FindEnum(const FName& N) const { return FindByName(Enums, N); }
UFunction* UPackage::FindDelegateSignature(const FName& N) const { return FindByName(DelegateSignatures, N); }

// ---------------------------------------------------------------------------------------------

FReflectionRegistry& FReflectionRegistry::Get()
{
    // Built on first use, so code that runs before main can already queue registrations.
    static FReflectionRegistry* Registry = new FReflectionRegistry(); // lives for the whole run
    return *Registry;
}

UPackage* FReflectionRegistry::FindPackage(const FName& PackageName) const { return FindByName(Packages, PackageName); }

UPackage* FReflectionRegistry::FindOrCreatePackage(const FName& PackageName)
{
    if (UPackage* P = FindPackage(PackageName)) return P;
    UPackage* P = new UPackage();
    P->Name = PackageName;
    Packages.Add(P);
    return P;
}

// Packages are asked in the order they were created, so when two hold a class of the same name the
// earlier package answers.
UClass* FReflectionRegistry::FindClass(const FName& N) const
{
    for (UPackage* P : Packages)
        if (UClass* C = P->FindClass(N)) return C;
    return nullptr;
}

UScriptStruct* FReflectionRegistry::FindStruct(const FName& N) const
{
    for (UPackage* P : Packages)
        if (UScriptStruct* S = P->FindStruct(N)) return S;
    return nullptr;
}

UEnum* FReflectionRegistry::FindEnum(const FName& N) const
{
    for (UPackage* P : Packages)
        if (UEnum* E = P->FindEnum(N)) return E;
    return nullptr;
}

void FReflectionRegistry::QueueRegistration(void (*Register)()) { Pending.push_back(Register); }

// The loop goes by index and rereads the size because a registration may push to Pending, which
// can move the vector's storage and would break iterators. Object creation aborts until bReady is
// set at the end, so the first round of registrations must not create objects.
void FReflectionRegistry::ProcessPendingRegistrations()
{
    // A registration may queue more (a module loaded later): take them in order until none.
    for (size_t I = 0; I < Pending.size(); ++I) Pending[I]();
    Pending.clear();
    bReady = true;
}

void FReflectionRegistry::AddClass(UPackage* Package, UClass* Class)
{
    Reflection::NoteClassesChanged();
    Class->Package = Package;
    for (UClass*& Existing : Package->Classes)
        if (Existing->Name == Class->Name)
        {
            // A content class defined again replaces the older definition, which objects made
            // from it may still use: it stays alive, out of the package.
            Retired.Add(Existing);
            // Writing through the reference puts the new class in the old one's place, so the list
            // keeps its order and the name isn't entered twice.
            Existing = Class;
            return;
        }
    Package->Classes.Add(Class);
}

template <typename T>
static void MoveToEnd(TArray<T*>& List, T* Item)
{
    // Taking the item out first prevents a double entry, because a Build function may already have
    // listed it. Moving the first of three items leaves second, third, first, so the list ends up
    // in the order of these calls.
    List.Remove(Item);
    List.Add(Item);
}

void FPackageRegistration::Add(UClass* C) { MoveToEnd(Package->Classes, C); }
void FPackageRegistration::Add(UScriptStruct* S) { MoveToEnd(Package->Structs, S); }
void FPackageRegistration::Add(UEnum* E) { MoveToEnd(Package->Enums, E); }
void FPackageRegistration::Add(UFunction* F) { MoveToEnd(Package->DelegateSignatures, F); }

// ---------------------------------------------------------------------------------------------

TArray<FString> Reflection::SplitNames(const char* Text)
{
    TArray<FString> Result;
    std::string_view S(Text ? Text : "");
    size_t Start = 0;
    // After the last item Start moves one past the end, which stops the loop. "Red, ,Green" gives
    // "Red" and "Green", since empty items are dropped; null text gives an empty list.
    while (Start <= S.size())
    {
        size_t Comma = S.find(',', Start);
        if (Comma == std::string_view::npos) Comma = S.size();
        FString Item = Trim(S.substr(Start, Comma - Start));
        if (!Item.empty()) Result.Add(Item);
        Start = Comma + 1;
    }
    return Result;
}

// Drops the first character whatever it is, so "AActor" gives "Actor". A one-letter name is kept,
// since nothing would be left of it.
FString Reflection::StripPrefix(const char* CppName)
{
    std::string_view S(CppName);
    return S.size() > 1 ? FString(S.substr(1)) : FString(S);
}

// Values come from positions in the list, so the names must be given in the enum's own order,
// counting from 0 without gaps.
UEnum* Reflection::BuildEnum(const char* PackageName, const char* CppName, const char* ValueNames, size_t)
{
    UEnum* E = new UEnum();
    E->Name = FName(CppName);
    E->CppType = CppName;
    TArray<FString> Items = SplitNames(ValueNames);
    int64 Value = 0;
    for (const FString& Item : Items) E->Names.Add({FName(FString(CppName) + "::" + Item), Value++});
    // The names "Red, Green" for EColor give EColor::Red = 0 and EColor::Green = 1, and this line
    // adds EColor::EColor_MAX = 2.
    E->Names.Add({FName(FString(CppName) + "::" + CppName + "_MAX"), Value});
    UPackage* P = FReflectionRegistry::Get().FindOrCreatePackage(PackageName);
    E->Package = P;
    P->Enums.Add(E);
    return E;
}

// The name loses its first letter while CppType keeps the full spelling. The struct already knows
// its package here, but FindStruct can't find it until FinishScriptStruct lists it.
UScriptStruct* Reflection::NewScriptStruct(const char* PackageName, const char* CppName, size_t Size, size_t Align,
                                           void (*Ctor)(void*), void (*Dtor)(void*), void (*Copy)(void*, const void*))
{
    UScriptStruct* S = new UScriptStruct();
    S->Name = FName(StripPrefix(CppName));
    S->CppType = CppName;
    S->Size = Size;
    S->Alignment = Align;
    S->Ctor = Ctor;
    S->Dtor = Dtor;
    S->CopyFn = Copy;
    S->Package = FReflectionRegistry::Get().FindOrCreatePackage(PackageName);
    return S;
}

void Reflection::FinishScriptStruct(UScriptStruct* S) { S->Package->Structs.Add(S); }

UClass* Reflection::BuildNativeClass(const char* PackageName, const char* CppName, size_t Size, size_t Align,
                                     UClass* (*GetSuper)(), void (*Describe)(FClassBuilder&),
                                     UObject* (*Constructor)(void*))
{
    UClass* C = new UClass();
    C->Name = FName(StripPrefix(CppName));
    C->CppType = CppName;
    C->ObjectSize = Size;
    C->ObjectAlign = std::max(Align, alignof(std::max_align_t));
    C->ClassConstructor = Constructor;
    C->ClassFlags = CLASS_Native;
    if (GetSuper)
    {
        // The parent has to be finished at this point: its flags and config section are copied
        // now, and later changes to it won't reach this class.
        UClass* Super = GetSuper();
        C->SuperStruct = Super;
        C->ClassFlags |= Super->ClassFlags & CLASS_Inherit;
        C->ClassConfigName = Super->ClassConfigName;
    }
    UPackage* P = FReflectionRegistry::Get().FindOrCreatePackage(PackageName);
    // Set before Describe runs, because AddFunction copies the class's package into each function.
    C->Package = P;
    FClassBuilder B(C);
    // Runs after the inherited values are in place, so a Config call in the description replaces
    // the parent's section.
    Describe(B);
    P->Classes.Add(C);
    Reflection::NoteClassesChanged();
    return C;
}

UFunction* Reflection::BuildDelegateSignature(const char* PackageName, const char* TypeName, bool bMulticast,
                                              const char* ParamNames,
                                              void (*AddParams)(UFunction*, const TArray<FString>&))
{
    UFunction* F = new UFunction();
    // "FOnHit" becomes "OnHit__DelegateSignature", while CppType keeps "FOnHit".
    F->Name = FName(StripPrefix(TypeName) + "__DelegateSignature");
    F->CppType = TypeName;
    F->FunctionFlags = FUNC_Delegate | (bMulticast ? uint32(FUNC_MulticastDelegate) : 0u);
    UPackage* P = FReflectionRegistry::Get().FindOrCreatePackage(PackageName);
    F->Package = P;
    AddParams(F, SplitNames(ParamNames));
    P->DelegateSignatures.Add(F);
    return F;
}

// ---------------------------------------------------------------------------------------------

FClassBuilder& FClassBuilder::Flags(uint32 ClassFlags)
{
    // Bits are only added, so a flag inherited from the parent can't be removed here.
    Class->ClassFlags |= ClassFlags;
    return *this;
}

FClassBuilder& FClassBuilder::Config(const FName& Section)
{
    Class->ClassConfigName = Section;
    Class->ClassFlags |= CLASS_Config;
    return *this;
}

FClassBuilder& FClassBuilder::Implements(UClass* Interface)
{
    // Interfaces take part in function lookup, so results cached earlier may no longer hold.
    Reflection::NoteClassesChanged();
    Class->Interfaces.Add(Interface);
    return *this;
}

TArray<FString> FClassBuilder::ToNames(std::initializer_list<const char*> Names)
{
    TArray<FString> Result;
    for (const char* N : Names) Result.Add(FString(N));
    return Result;
}

// Offset isn't set here and must be filled in through the returned pointer before values are
// reached through the property. The class owns the property from now on.
FProperty* FClassBuilder::AddProperty(const FName& PropName, const FTypeInfo* Type, uint64 PropFlags)
{
    FProperty* P = new FProperty();
    P->Name = PropName;
    P->Type = Type;
    P->PropertyFlags = PropFlags;
    Class->Properties.Add(P);
    return P;
}

// The function comes back without parameters; AddParameter on the result lays them out. With a
// null Exec it has no native body, and RunFunction does nothing for it unless it has a handler.
UFunction* FClassBuilder::AddFunction(const FName& FuncName, uint32 FuncFlags, FNativeFuncPtr Exec)
{
    UFunction* F = new UFunction();
    F->Name = FuncName;
    F->FunctionFlags = FuncFlags | FUNC_Public;
    F->Func = Exec;
    F->OwnerClass = Class;
    F->Package = Class->Package;
    Class->Functions.Add(F);
    Reflection::NoteClassesChanged();
    return F;
}
