// Dynamic delegates: bound to an object and a function name, so they are safe after the object
// is gone (nothing runs) and the content can bind its own functions.
#pragma once

#include <atomic>

#include "UObject/Object.h"

// Stores callbacks as a weak object pointer plus a function name and resolves the name anew on
// each call. The single-cast type holds one such pair, and the multicast type holds a list of them
// and can mirror the list's length into a shared atomic. The macros below generate concrete
// delegate types whose typed Execute or Broadcast passes StaticSignature() and the arguments on to
// ExecuteImpl. ExecuteImpl finds the function and compares it with that signature before invoking
// it. StaticSignature() is only declared by those macros, so each type used also needs
// IMPLEMENT_DELEGATE in one source file.
class FScriptDelegate
{
public:
    // Nothing is looked up or checked here: an unknown name or a function with other parameters is
    // accepted and shows only when the delegate is queried or run. A null Object leaves the target
    // empty, so the delegate stays unbound.
    void BindUFunction(UObject* Object, const FName& FunctionName)
    {
        Target = Object;
        Function = FunctionName;
    }
    // Clears both halves, so the delegate compares equal to a default-constructed one again.
    void Unbind()
    {
        Target.Reset();
        Function = FName();
    }
    // Bound to a live object that has the function.
    bool IsBound() const
    {
        // Get() also returns null for an object pending kill, so a delegate reads as unbound
        // before its object is destroyed. Parameters are not compared here; true does not promise
        // that ExecuteImpl will run the function.
        UObject* O = Target.Get();
        return O && O->FindFunction(Function) != nullptr;
    }
    UObject* GetUObject() const { return Target.Get(); }
    FName GetFunctionName() const { return Function; }
    // Compares slot, serial and name without asking whether the object is alive. Delegates to slot
    // 7 with serial 12 and slot 7 with serial 40 differ, although the second object reuses the
    // slot of the first.
    bool operator==(const FScriptDelegate& O) const { return Target == O.Target && Function == O.Function; }

protected:
    template <typename... A>
    void ExecuteImpl(UFunction* Signature, A&&... Args) const
    {
        UObject* O = Target.Get();
        if (!O) return;
        // The look-up goes through the object at call time, so the same name can resolve to
        // different functions on objects of different classes.
        UFunction* F = O->FindFunction(Function);
        // A bound function whose parameters do not match the signature is not called.
        if (!F || !F->IsSignatureCompatibleWith(Signature)) return;
        // A null output pointer is passed because delegate signatures return void.
        Reflection::Invoke<void>(O, F, nullptr, std::forward<A>(Args)...);
    }

private:
    TWeakObjectPtr<UObject> Target;
    FName Function;
};

// A single-cast delegate of type D bound to Object's function of that name, as content binds
// one to pass it to a function.
template <typename D>
D BindDelegate(UObject* Object, const FName& FunctionName)
{
    D Delegate;
    Delegate.BindUFunction(Object, FunctionName);
    return Delegate;
}

class FMulticastScriptDelegate
{
public:
    FMulticastScriptDelegate() = default;
    // A copy takes the handlers, never the count publication of the original.
    FMulticastScriptDelegate(const FMulticastScriptDelegate& Other) : List(Other.List) {}
    FMulticastScriptDelegate& operator=(const FMulticastScriptDelegate& Other)
    {
        // Only the handlers are taken over. This delegate keeps its own CountOut, which must then
        // be updated to the new length.
        List = Other.List;
        PublishCount();
        return *this;
    }

    void Add(const FScriptDelegate& D)
    {
        // A pair already listed is not added again, so adding a handler twice still runs it once
        // per broadcast.
        if (!Contains(D)) List.Add(D);
        PublishCount();
    }
    void AddUFunction(UObject* Object, const FName& FunctionName)
    {
        FScriptDelegate D;
        D.BindUFunction(Object, FunctionName);
        Add(D);
    }
    void Remove(UObject* Object, const FName& FunctionName)
    {
        // Builds a temporary delegate as the search key, since list entries are matched by object
        // and name together.
        FScriptDelegate D;
        D.BindUFunction(Object, FunctionName);
        List.Remove(D);
        PublishCount();
    }
    void RemoveAll(UObject* Object)
    {
        // Entries whose object is destroyed or pending kill yield null from GetUObject(), so
        // passing null removes those stale entries along with any that were never bound.
        List.erase(std::remove_if(List.begin(), List.end(),
                                  [&](const FScriptDelegate& D) { return D.GetUObject() == Object; }),
                   List.end());
        PublishCount();
    }
    void Clear()
    {
        List.Empty();
        PublishCount();
    }
    bool Contains(const FScriptDelegate& D) const { return List.Contains(D); }
    bool IsBound() const
    {
        // Stale entries stay listed until removed, so a non-empty list can still be unbound.
        for (const FScriptDelegate& D : List)
            if (D.IsBound()) return true;
        return false;
    }
    const TArray<FScriptDelegate>& GetInvocationList() const { return List; }

    // From now on every change stores the number of listed handlers in Count, so another
    // thread can ask whether any may be bound without reading the list (an upper bound: a
    // listed handler's object may be gone).
    void PublishCountTo(std::shared_ptr<std::atomic<int32>> Count)
    {
        // The current length is stored at once, so readers need not wait for the next change.
        // Shared ownership keeps the counter valid for a reader that outlives this delegate.
        // Passing null ends the publication.
        CountOut = std::move(Count);
        PublishCount();
    }

protected:
    // Derived types may read this directly, as Broadcast does, but a change that bypasses the
    // methods above must call for a new count, or the published one goes stale.
    TArray<FScriptDelegate> List;

private:
    void PublishCount() const
    {
        if (CountOut) CountOut->store(List.Num());
    }
    std::shared_ptr<std::atomic<int32>> CountOut;
};

#define DELEGATE_SIGNATURE_GLUE(TName, bMulti, ParamNamesText)                                                         \
    static UFunction* StaticSignature();                                                                               \
    static constexpr bool bMulticast = bMulti;                                                                         \
    static constexpr const char* TypeName() { return #TName; }                                                         \
    static constexpr const char* ParamNames() { return ParamNamesText; }

// Params and Args arrive as parenthesised lists, so their commas do not split the macro arguments,
// and each is pasted straight after a name to form a declaration or a call. Execute on an unbound
// delegate does nothing, because ExecuteImpl makes its own checks.
#define DECLARE_DYNAMIC_DELEGATE_IMPL(TName, ParamNamesText, Params, Args)                                             \
    struct TName : public FScriptDelegate                                                                              \
    {                                                                                                                  \
        DELEGATE_SIGNATURE_GLUE(TName, false, ParamNamesText)                                                          \
        using FSignature = void Params;                                                                                \
        void Execute Params const { ExecuteImpl Args; }                                                                \
        void ExecuteIfBound Params const                                                                               \
        {                                                                                                              \
            if (IsBound()) ExecuteImpl Args;                                                                           \
        }                                                                                                              \
    };

// Broadcast walks a copy of the list, so handlers may add or remove entries while it runs. One
// added meanwhile waits for the next broadcast; one removed meanwhile still gets this one if its
// object is alive. FSingle gives access to the protected ExecuteImpl and supplies the signature
// itself.
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_IMPL(TName, ParamNamesText, Params, Args)                                   \
    struct TName : public FMulticastScriptDelegate                                                                     \
    {                                                                                                                  \
        DELEGATE_SIGNATURE_GLUE(TName, true, ParamNamesText)                                                           \
        using FSignature = void Params;                                                                                \
        struct FSingle : FScriptDelegate                                                                               \
        {                                                                                                              \
            void Execute Params const { ExecuteImpl Args; }                                                            \
        };                                                                                                             \
        void Broadcast Params const                                                                                    \
        {                                                                                                              \
            TArray<FScriptDelegate> Copy = List;                                                                       \
            for (const FScriptDelegate& D : Copy) static_cast<const FSingle&>(D).Execute DELEGATE_CALL_ARGS(Args);     \
        }                                                                                                              \
    };

// Drops the signature from an argument list: (StaticSignature(), A, B) becomes (A, B), and
// (StaticSignature()) becomes (). The extra macro step makes the parenthesised list act as the
// arguments of DELEGATE_STRIP_SIG.
#define DELEGATE_CALL_ARGS(...) DELEGATE_STRIP_SIG __VA_ARGS__
#define DELEGATE_STRIP_SIG(Sig, ...) (__VA_ARGS__)

#define DECLARE_DYNAMIC_DELEGATE(TName) DECLARE_DYNAMIC_DELEGATE_IMPL(TName, "", (), (StaticSignature()))
#define DECLARE_DYNAMIC_DELEGATE_OneParam(TName, T1, N1)                                                               \
    DECLARE_DYNAMIC_DELEGATE_IMPL(TName, #N1, (T1 N1), (StaticSignature(), N1))
// Adjacent string literals join, so names X and Y give "X,Y", in the same order as the types in
// FSignature. A type with a comma outside parentheses, such as a two-argument template, needs an
// alias first.
#define DECLARE_DYNAMIC_DELEGATE_TwoParams(TName, T1, N1, T2, N2)                                                      \
    DECLARE_DYNAMIC_DELEGATE_IMPL(TName, #N1 "," #N2, (T1 N1, T2 N2), (StaticSignature(), N1, N2))
#define DECLARE_DYNAMIC_DELEGATE_ThreeParams(TName, T1, N1, T2, N2, T3, N3)                                            \
    DECLARE_DYNAMIC_DELEGATE_IMPL(TName, #N1 "," #N2 "," #N3, (T1 N1, T2 N2, T3 N3), (StaticSignature(), N1, N2, N3))

#define DECLARE_DYNAMIC_MULTICAST_DELEGATE(TName)                                                                      \
    DECLARE_DYNAMIC_MULTICAST_DELEGATE_IMPL(TName, "", (), (StaticSignature()))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(TName, T1, N1)                                                     \
    DECLARE_DYNAMIC_MULTICAST_DELEGATE_IMPL(TName, #N1, (T1 N1), (StaticSignature(), N1))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(TName, T1, N1, T2, N2)                                            \
    DECLARE_DYNAMIC_MULTICAST_DELEGATE_IMPL(TName, #N1 "," #N2, (T1 N1, T2 N2), (StaticSignature(), N1, N2))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(TName, T1, N1, T2, N2, T3, N3)                                  \
    DECLARE_DYNAMIC_MULTICAST_DELEGATE_IMPL(TName, #N1 "," #N2 "," #N3, (T1 N1, T2 N2, T3 N3),                         \
                                            (StaticSignature(), N1, N2, N3))

// In a source file of the package that owns the delegate type.
#define IMPLEMENT_DELEGATE(TName, PackageName)                                                                         \
    UFunction* TName::StaticSignature()                                                                                \
    {                                                                                                                  \
        static UFunction* Signature = Reflection::BuildDelegateSignature(                                              \
            PackageName, TName::TypeName(), TName::bMulticast, TName::ParamNames(),                                    \
            [](UFunction* F, const TArray<FString>& Names) {                                                           \
                Reflection::DescribeSignature(F, Names, static_cast<TName::FSignature*>(nullptr));                     \
            });                                                                                                        \
        return Signature;                                                                                              \
    }
