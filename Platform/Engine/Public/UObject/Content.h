// The content's side of the reflection surface: content classes defined at run time (what
// Blueprints are to the engine) and calls and property access by name that honour the
// reflection flags, as the Blueprint virtual machine does.
#pragma once

#include "UObject/Delegates.h"
#include "UObject/Object.h"

// One call of a content handler: the object, the function and its parameter block.
class FContentCall
{
public:
    FContentCall(UObject* InSelf, UFunction* InFunction, uint8* InParms)
        : Self(InSelf), Function(InFunction), Parms(InParms)
    {
    }

    UObject* GetSelf() const { return Self; }
    template <typename T>
    T* GetSelfAs() const
    {
        return Cast<T>(Self);
    }
    UFunction* GetFunction() const { return Function; }

    // A parameter by name; null when there is none of that name and type.
    template <typename T>
    T* Param(const FName& Name) const
    {
        FProperty* P = Function->FindPropertyByName(Name);
        return P && P->Type == TypeOf<T>() ? reinterpret_cast<T*>(Parms + P->Offset) : nullptr;
    }
    template <typename T>
    T Get(const FName& Name) const
    {
        T* P = Param<T>(Name);
        return P ? *P : T{};
    }
    // Sets the return value; false when the function returns nothing of that type.
    template <typename T>
    bool Return(const T& Value) const
    {
        FProperty* P = Function->GetReturnProperty();
        if (!P || P->Type != TypeOf<T>()) return false;
        *reinterpret_cast<T*>(Parms + P->Offset) = Value;
        return true;
    }

private:
    UObject* Self;
    UFunction* Function;
    uint8* Parms;
};

// Defines a content class: a name, a native parent, interfaces, handlers for Blueprint events,
// functions of its own (for delegates to bind) and property defaults.
class FContentClass
{
public:
    FContentClass(const FString& Name, UClass* Parent);

    FContentClass& Implements(UClass* Interface);
    // Implements an event that the parent chain or an implemented interface declares.
    FContentClass& On(const FName& EventName, FContentHandler Handler);
    // A function of the content class with the parameters of Signature (a delegate signature
    // or any reflected function).
    FContentClass& Function(const FName& Name, const UFunction* Signature, FContentHandler Handler);
    template <typename T>
    FContentClass& Default(const FName& PropertyName, const T& Value)
    {
        Defaults.push_back({PropertyName, TypeOf<T>(), std::make_shared<T>(Value)});
        return *this;
    }

    // Builds and registers the class in the package "/Game". Null, with Error() saying why, when
    // an event, property or interface does not fit the parent.
    UClass* Register();
    const FString& Error() const { return ErrorText; }

private:
    struct FHandler
    {
        FName Name;
        const UFunction* Signature;
        FContentHandler Handler;
        bool bEvent;
    };
    struct FDefault
    {
        FName Name;
        const FTypeInfo* Type;
        std::shared_ptr<void> Value;
    };
    FString Name;
    UClass* Parent;
    TArray<UClass*> NewInterfaces;
    std::vector<FHandler> Handlers;
    std::vector<FDefault> Defaults;
    FString ErrorText;
};

// What a call or property access by name from the content came to.
enum class EBlueprintAccess : uint8
{
    Ok,
    NoObject,
    NotFound,
    NotCallable,
    NotVisible,
    ReadOnly,
    TypeMismatch,
};

const char* LexToString(EBlueprintAccess A);

namespace Blueprint
{
EBlueprintAccess CheckCallable(UObject* Object, UClass* Class, const FName& Name, UFunction*& OutFunction);
EBlueprintAccess CheckProperty(UStruct* Struct, const FName& Name, bool bWrite, const FTypeInfo* Type, FProperty*& Out);

// Checks and runs a call: on Object, or without one on Class for static functions.
template <typename R, typename... A>
EBlueprintAccess CallChecked(UObject* Object, UClass* Class, const FName& Name, R* Out, A&&... Args)
{
    UFunction* F = nullptr;
    EBlueprintAccess Check = CheckCallable(Object, Class, Name, F);
    if (Check != EBlueprintAccess::Ok) return Check;
    return Reflection::Invoke<R>(Object, F, Out, std::forward<A>(Args)...) ? EBlueprintAccess::Ok
                                                                           : EBlueprintAccess::TypeMismatch;
}

// Calls a Blueprint-callable function of Object; the return value goes to Out.
template <typename R, typename... A>
EBlueprintAccess CallR(UObject* Object, const FName& Name, R& Out, A&&... Args)
{
    return CallChecked<R>(Object, nullptr, Name, &Out, std::forward<A>(Args)...);
}
template <typename... A>
EBlueprintAccess Call(UObject* Object, const FName& Name, A&&... Args)
{
    return CallChecked<void>(Object, nullptr, Name, nullptr, std::forward<A>(Args)...);
}
// Static functions are called on the class, without an object.
template <typename R, typename... A>
EBlueprintAccess CallStaticR(UClass* Class, const FName& Name, R& Out, A&&... Args)
{
    return CallChecked<R>(nullptr, Class, Name, &Out, std::forward<A>(Args)...);
}
template <typename... A>
EBlueprintAccess CallStatic(UClass* Class, const FName& Name, A&&... Args)
{
    return CallChecked<void>(nullptr, Class, Name, nullptr, std::forward<A>(Args)...);
}

// Reads a Blueprint-visible property.
template <typename T>
EBlueprintAccess GetProperty(UObject* Object, const FName& Name, T& Out)
{
    if (!Object) return EBlueprintAccess::NoObject;
    FProperty* P = nullptr;
    EBlueprintAccess Check = CheckProperty(Object->GetClass(), Name, false, TypeOf<T>(), P);
    if (Check == EBlueprintAccess::Ok) Out = *static_cast<T*>(P->ContainerPtrToValuePtr(Object));
    return Check;
}
// Writes a Blueprint-visible property that is not read-only.
template <typename T>
EBlueprintAccess SetProperty(UObject* Object, const FName& Name, const T& Value)
{
    if (!Object) return EBlueprintAccess::NoObject;
    FProperty* P = nullptr;
    EBlueprintAccess Check = CheckProperty(Object->GetClass(), Name, true, TypeOf<T>(), P);
    if (Check == EBlueprintAccess::Ok) *static_cast<T*>(P->ContainerPtrToValuePtr(Object)) = Value;
    return Check;
}
// The same for a member of a struct value (a "break" or "set members" node).
template <typename S, typename T>
EBlueprintAccess GetMember(const S& Struct, const FName& Name, T& Out)
{
    FProperty* P = nullptr;
    EBlueprintAccess Check = CheckProperty(S::StaticStruct(), Name, false, TypeOf<T>(), P);
    if (Check == EBlueprintAccess::Ok) Out = *static_cast<const T*>(P->ContainerPtrToValuePtr(&Struct));
    return Check;
}
template <typename S, typename T>
EBlueprintAccess SetMember(S& Struct, const FName& Name, const T& Value)
{
    FProperty* P = nullptr;
    EBlueprintAccess Check = CheckProperty(S::StaticStruct(), Name, true, TypeOf<T>(), P);
    if (Check == EBlueprintAccess::Ok) *static_cast<T*>(P->ContainerPtrToValuePtr(&Struct)) = Value;
    return Check;
}
} // namespace Blueprint
