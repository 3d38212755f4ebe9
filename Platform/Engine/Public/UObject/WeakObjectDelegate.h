// A native callback held with the object it belongs to; it runs only while that object lives,
// so whoever calls it later (an input binding, a finished download) never reaches an object
// that is gone.
#pragma once

#include <functional>

#include "UObject/Object.h"

template <typename... A>
class TWeakObjectDelegate
{
public:
    void Bind(UObject* Object, std::function<void(A...)> Function)
    {
        Owner = Object;
        Call = std::move(Function);
    }
    template <typename U>
    void Bind(U* Object, void (U::*Method)(A...))
    {
        Bind(Object, [Object, Method](A... Args) { (Object->*Method)(Args...); });
    }
    void Unbind()
    {
        Owner.Reset();
        Call = nullptr;
    }
    bool IsBound() const { return Call && Owner.IsValid(); }
    void ExecuteIfBound(A... Args) const
    {
        if (IsBound()) Call(Args...);
    }

private:
    TWeakObjectPtr<UObject> Owner;
    std::function<void(A...)> Call;
};
