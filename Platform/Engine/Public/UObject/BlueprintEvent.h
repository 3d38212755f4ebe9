// A Blueprint event declared once, with its name, signature, flags and parameter names. The one
// declaration both registers the event (FClassBuilder::Event) and raises it, so a raise can
// neither misspell the name nor pass arguments of another shape; a declaration whose parameter
// names do not match its signature in number does not compile.
#pragma once

#include <array>
#include <type_traits>

#include "UObject/Object.h"

template <typename Sig>
class TBlueprintEvent;

template <typename R, typename... A>
class TBlueprintEvent<R(A...)>
{
public:
    using FSignature = R(A...);

    template <typename... N>
    requires(sizeof...(N) == sizeof...(A) && (std::is_convertible_v<N, const char*> &&
                                              ...)) constexpr TBlueprintEvent(const char* InName, uint32 InFlags,
                                                                              N... InParamNames)
        : Name(InName), Flags(InFlags), ParamNames{static_cast<const char*>(InParamNames)...}
    {
    }

    // Raises the event on Object: the most-derived implementation runs; an event the content
    // does not implement yields false, 0 or 0.0.
    R operator()(UObject* Object, A... Args) const { return Reflection::CallDeclaredEvent<R>(Object, Name, Args...); }

    const char* Name;
    uint32 Flags;
    std::array<const char*, sizeof...(A)> ParamNames;
};
