/*
 * Turns a list of interfaces, handlers and default values into a new class below an existing one,
 * and checks access by name to functions and properties. The FContentClass calls only collect what
 * they are given; Register does the checking, builds the class and adds it to its package last, so
 * a failure leaves no half-built class there. The new class has no memory layout of its own: it
 * borrows its parent's size and constructor, and its functions run handlers. The Blueprint checks
 * return a reason code and fill Out only on Ok.
 */
#include "UObject/Content.h"

#include "UObject/ReflectedValue.h"

namespace
{
UFunction* CopyFunction(const UFunction* From, const FName& Name, uint32 Flags, UClass* Owner)
{
    UFunction* F = new UFunction();
    F->Name = Name;
    F->FunctionFlags = Flags;
    F->OwnerClass = Owner;
    F->Package = Owner->Package;
    // AddParameter makes new properties, since each function deletes its own. The same types in
    // the same order give the same offsets, so a parameter block laid out for From also fits the
    // copy.
    for (const FProperty* P : From->Properties) F->AddParameter(P->Name, P->Type, P->PropertyFlags);
    return F;
}
} // namespace

FContentClass::FContentClass(const FString& InName, UClass* InParent) : Name(InName), Parent(InParent) {}

FContentClass& FContentClass::Implements(UClass* Interface)
{
    NewInterfaces.Add(Interface);
    return *this;
}

FContentClass& FContentClass::On(const FName& EventName, FContentHandler Handler)
{
    // No signature is stored, because Register takes it from the event it finds under this name.
    Handlers.push_back({EventName, nullptr, std::move(Handler), true});
    return *this;
}

FContentClass& FContentClass::Function(const FName& FuncName, const UFunction* Signature, FContentHandler Handler)
{
    Handlers.push_back({FuncName, Signature, std::move(Handler), false});
    return *this;
}

// Returns null and sets ErrorText on failure. Handlers are copied, not moved, so Register can run
// again; it then makes a new class that replaces the earlier one in the package.
UClass* FContentClass::Register()
{
    ErrorText.clear();
    if (!Parent || Parent->HasAnyClassFlags(CLASS_Interface))
    {
        ErrorText = "the parent is not a class";
        return nullptr;
    }
    for (UClass* I : NewInterfaces)
        if (!I || !I->HasAnyClassFlags(CLASS_Interface))
        {
            ErrorText = "not an interface";
            return nullptr;
        }

    auto* C = new UClass();
    C->Name = FName(Name);
    C->CppType = Name;
    C->SuperStruct = Parent;
    C->ClassFlags = (Parent->ClassFlags & CLASS_Inherit) | CLASS_CompiledFromBlueprint;
    C->ClassConfigName = Parent->ClassConfigName;
    C->ObjectSize = Parent->ObjectSize;
    C->ObjectAlign = Parent->ObjectAlign;
    C->ClassConstructor = Parent->ClassConstructor;
    C->Interfaces = NewInterfaces;
    C->Package = FReflectionRegistry::Get().FindOrCreatePackage("/Game");

    // Deleting C also frees the functions added so far, and no package lists it yet.
    auto Fail = [&](const FString& Why) -> UClass* {
        ErrorText = Why;
        delete C;
        return nullptr;
    };

    for (const FHandler& H : Handlers)
    {
        if (H.bEvent)
        {
            // C already has its parent and interfaces, so events declared by either are found.
            const UFunction* Declared = C->FindFunctionByName(H.Name);
            if (!Declared || !Declared->HasAnyFunctionFlags(FUNC_BlueprintEvent))
                return Fail("no Blueprint event " + H.Name.ToString() + " to implement");
            // FUNC_Native goes because a handler now runs the event. FUNC_BlueprintEvent stays, so
            // a class below this one can implement it again.
            UFunction* F = CopyFunction(Declared, H.Name, (Declared->FunctionFlags & ~FUNC_Native) | FUNC_Content, C);
            F->ContentHandler = H.Handler;
            C->Functions.Add(F);
            // The lookup above cached the inherited function for C; without a new generation,
            // later lookups would go on finding that one.
            Reflection::NoteClassesChanged();
        }
        else
        {
            if (!H.Signature) return Fail("function " + H.Name.ToString() + " has no signature");
            // A function under an inherited event's name would be raised with the event's
            // arguments: it must take exactly those.
            const UFunction* Inherited = C->FindFunctionByName(H.Name);
            // A matching name that isn't an event is accepted, and the new function then hides it
            // in this class.
            if (Inherited && Inherited->HasAnyFunctionFlags(FUNC_BlueprintEvent) &&
                !(Inherited->IsSignatureCompatibleWith(H.Signature) &&
                  H.Signature->IsSignatureCompatibleWith(Inherited)))
                return Fail("function " + H.Name.ToString() + " does not match the signature of the inherited event");
            UFunction* F = CopyFunction(H.Signature, H.Name, FUNC_Content | FUNC_Public | FUNC_BlueprintCallable, C);
            F->ContentHandler = H.Handler;
            C->Functions.Add(F);
            Reflection::NoteClassesChanged();
        }
    }

    for (const FDefault& D : Defaults)
    {
        FProperty* P = C->FindPropertyByName(D.Name);
        if (!P) return Fail("no property " + D.Name.ToString());
        if (P->Type != D.Type) return Fail("property " + D.Name.ToString() + " is of another type");
        // The class gets its own copy, so it doesn't depend on the value held by the builder.
        std::shared_ptr<uint8> Value = Reflection::MakeSharedValue(D.Type);
        D.Type->Copy(Value.get(), D.Value.get());
        UClass::FDefaultValue Default{P, Value, false, nullptr};
        if (P->GetKind() == EPropertyKind::Object)
        {
            // Keeping the object apart from the raw bytes lets object creation skip this default
            // once the object is gone.
            Default.bObjectReference = true;
            Default.Object = *reinterpret_cast<UObject**>(Value.get());
        }
        C->ContentDefaults.Add(Default);
    }

    FReflectionRegistry::Get().AddClass(C->Package, C);
    return C;
}

const char* LexToString(EBlueprintAccess A)
{
    switch (A)
    {
    case EBlueprintAccess::Ok: return "Ok";
    case EBlueprintAccess::NoObject: return "NoObject";
    case EBlueprintAccess::NotFound: return "NotFound";
    case EBlueprintAccess::NotCallable: return "NotCallable";
    case EBlueprintAccess::NotVisible: return "NotVisible";
    case EBlueprintAccess::ReadOnly: return "ReadOnly";
    case EBlueprintAccess::TypeMismatch: return "TypeMismatch";
    }
    return "";
}

// With an object, its class decides and Class is ignored. With only a class, just static functions
// pass, and an instance function gives NoObject.
EBlueprintAccess Blueprint::CheckCallable(UObject* Object, UClass* Class, const FName& FuncName, UFunction*& Out)
{
    if (!Object && !Class) return EBlueprintAccess::NoObject;
    UClass* Owner = Object ? Object->GetClass() : Class;
    UFunction* F = Owner->FindFunctionByName(FuncName);
    if (!F) return EBlueprintAccess::NotFound;
    if (!F->HasAnyFunctionFlags(FUNC_BlueprintCallable)) return EBlueprintAccess::NotCallable;
    if (!Object && !F->HasAnyFunctionFlags(FUNC_Static)) return EBlueprintAccess::NoObject;
    Out = F;
    return EBlueprintAccess::Ok;
}

// The first failure is reported: writing a value of the wrong type to a visible read-only property
// gives ReadOnly, not TypeMismatch.
EBlueprintAccess Blueprint::CheckProperty(UStruct* Struct, const FName& PropName, bool bWrite, const FTypeInfo* Type,
                                          FProperty*& Out)
{
    FProperty* P = Struct ? Struct->FindPropertyByName(PropName) : nullptr;
    if (!P) return EBlueprintAccess::NotFound;
    if (!P->HasAnyPropertyFlags(CPF_BlueprintVisible)) return EBlueprintAccess::NotVisible;
    if (bWrite && P->HasAnyPropertyFlags(CPF_BlueprintReadOnly)) return EBlueprintAccess::ReadOnly;
    if (P->Type != Type) return EBlueprintAccess::TypeMismatch;
    Out = P;
    return EBlueprintAccess::Ok;
}
