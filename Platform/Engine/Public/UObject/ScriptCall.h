// Calling reflected functions with native arguments: what event thunks, delegates and the
// content's calls into the module all go through. Included through UObject/Object.h.
#pragma once

#include <tuple>

namespace Reflection
{
template <typename... A, size_t... I>
bool ArgsMatch(const TArray<FProperty*>& Params, std::index_sequence<I...>)
{
    return ((Params[I]->Type == TypeOf<std::decay_t<A>>()) && ...);
}

template <typename A>
constexpr bool IsWritableRef = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

// Runs Function on Object (none for static functions) with the given arguments, which must
// match the parameters in number and type. Function is what Object's class finds for the name
// (the most-derived implementation), so it runs as it is, without a second look-up. Out and
// reference parameters are copied back into writable arguments; the return value goes to Out
// when there is one. False on a mismatch.
template <typename R, typename... A>
bool Invoke(UObject* Object, UFunction* Function, R* Out, A&&... Args)
{
    if (!Function) return false;
    const TArray<FProperty*>& Params = Function->GetParameters();
    if (Params.Num() != static_cast<int32>(sizeof...(A))) return false;
    if (!ArgsMatch<A...>(Params, std::index_sequence_for<A...>{})) return false;
    FProperty* Ret = Function->GetReturnProperty();
    if constexpr (!std::is_void_v<R>)
        if (Out && Ret && Ret->Type != TypeOf<R>()) return false;

    FParamBlock Block(Function);
    uint8* Data = Block.Data();
    auto Refs = std::forward_as_tuple(Args...);
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (Params[I]->Type->Copy(Data + Params[I]->Offset, &std::get<I>(Refs)), ...);
    }
    (std::index_sequence_for<A...>{});

    if (Function->HasAnyFunctionFlags(FUNC_Static))
    {
        if (Function->Func)
        {
            FFrame Stack{Function, nullptr, Data};
            Function->Func(nullptr, Stack, Ret ? Data + Ret->Offset : nullptr);
        }
    }
    else
    {
        if (!Object) return false;
        Object->RunFunction(Function, Data);
    }

    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (
            [&] {
                using Arg = std::tuple_element_t<I, std::tuple<A...>>;
                if constexpr (IsWritableRef<Arg>)
                    if (Params[I]->HasAnyPropertyFlags(CPF_OutParm))
                        std::get<I>(Refs) = *reinterpret_cast<std::decay_t<Arg>*>(Data + Params[I]->Offset);
            }(),
            ...);
    }
    (std::index_sequence_for<A...>{});

    if constexpr (!std::is_void_v<R>)
        if (Out && Ret) *Out = *reinterpret_cast<R*>(Data + Ret->Offset);
    return true;
}
} // namespace Reflection

namespace Reflection
{
// Native code raised an event with arguments that do not fit its declaration: a bug of ours,
// never something content or a peer can cause, so it stops the program.
[[noreturn]] void FailEventCall(const UObject* Object, const FName& EventName);

// Raises Function (the event as Object's class finds it, or none) with the arguments.
template <typename R, typename NameFn, typename... A>
R RaiseEvent(UObject* Object, UFunction* Function, NameFn&& EventName, A&&... Args)
{
    std::conditional_t<std::is_void_v<R>, int, R> Result{};
    if (Function)
    {
        bool bCalled;
        if constexpr (std::is_void_v<R>) bCalled = Invoke<void>(Object, Function, nullptr, std::forward<A>(Args)...);
        else bCalled = Invoke<R>(Object, Function, &Result, std::forward<A>(Args)...);
        if (!bCalled) FailEventCall(Object, EventName());
    }
    if constexpr (!std::is_void_v<R>) return Result;
}

// An event named by its one declaration's text (TBlueprintEvent): one remembered look-up.
template <typename R, typename... A>
R CallDeclaredEvent(UObject* Object, const char* EventName, A&&... Args)
{
    UFunction* Function =
        Object && Object->GetClass() ? Object->GetClass()->FindFunctionByDeclaredName(EventName) : nullptr;
    return RaiseEvent<R>(
        Object, Function, [EventName] { return FName(EventName); }, std::forward<A>(Args)...);
}
} // namespace Reflection

// Raises a Blueprint event of Object by name. An event the content does not implement leaves
// the return slot as it started: false, 0 or 0.0. An object without the event does nothing.
template <typename R = void, typename... A>
R CallEvent(UObject* Object, const FName& EventName, A&&... Args)
{
    UFunction* Function = Object ? Object->FindFunction(EventName) : nullptr;
    return Reflection::RaiseEvent<R>(
        Object, Function, [&EventName] { return EventName; }, std::forward<A>(Args)...);
}
