// Input bindings: actions and axes by their mapping names, keys, and touches, each with the
// object it calls. A binding never calls an object that is gone.
#pragma once

#include <functional>

#include "Core/MathTypes.h"
#include "GameFramework/Actor.h"
#include "InputCoreTypes.h"
#include "UObject/WeakObjectDelegate.h"

// Input bindings hold their callbacks weakly, with the object they belong to.
template <typename... A>
using TInputDelegate = TWeakObjectDelegate<A...>;

// The options every binding has. By default a binding consumes its input, so components lower
// in the input stack do not see it, and does not run while the game is paused.
struct FInputBinding
{
    bool bConsumeInput = true;
    bool bExecuteWhenPaused = false;
};

struct FInputActionBinding : FInputBinding
{
    FName ActionName;
    EInputEvent KeyEvent = IE_Pressed;
    TInputDelegate<> ActionDelegate;
};

struct FInputAxisBinding : FInputBinding
{
    FName AxisName;
    // The value the binding last received.
    float AxisValue = 0.f;
    TInputDelegate<float> AxisDelegate;
};

struct FInputKeyBinding : FInputBinding
{
    FInputChord Chord;
    EInputEvent KeyEvent = IE_Pressed;
    TInputDelegate<> KeyDelegate;
};

// Touch bindings match every finger: pressed (the touch began), repeat (it moved), released
// (it ended) and double click (a double tap).
struct FInputTouchBinding : FInputBinding
{
    EInputEvent KeyEvent = IE_Pressed;
    TInputDelegate<ETouchIndex::Type, FVector> TouchDelegate;
};

class UInputComponent : public UActorComponent
{
    DECLARE_CLASS(UInputComponent, UActorComponent)
public:
    // The returned binding stays valid for the component's life, so options can be set on it.
    FInputActionBinding& BindAction(const FName& ActionName, EInputEvent KeyEvent, UObject* Object,
                                    std::function<void()> Fn);
    template <typename U>
    FInputActionBinding& BindAction(const FName& ActionName, EInputEvent KeyEvent, U* Object, void (U::*Method)())
    {
        FInputActionBinding& B = AddAction(ActionName, KeyEvent);
        B.ActionDelegate.Bind(Object, Method);
        return B;
    }

    FInputAxisBinding& BindAxis(const FName& AxisName, UObject* Object, std::function<void(float)> Fn);
    template <typename U>
    FInputAxisBinding& BindAxis(const FName& AxisName, U* Object, void (U::*Method)(float))
    {
        FInputAxisBinding& B = AddAxis(AxisName);
        B.AxisDelegate.Bind(Object, Method);
        return B;
    }

    FInputKeyBinding& BindKey(const FInputChord& Chord, EInputEvent KeyEvent, UObject* Object,
                              std::function<void()> Fn);
    template <typename U>
    FInputKeyBinding& BindKey(const FInputChord& Chord, EInputEvent KeyEvent, U* Object, void (U::*Method)())
    {
        FInputKeyBinding& B = AddKey(Chord, KeyEvent);
        B.KeyDelegate.Bind(Object, Method);
        return B;
    }

    FInputTouchBinding& BindTouch(EInputEvent KeyEvent, UObject* Object,
                                  std::function<void(ETouchIndex::Type, FVector)> Fn);
    template <typename U>
    FInputTouchBinding& BindTouch(EInputEvent KeyEvent, U* Object, void (U::*Method)(ETouchIndex::Type, FVector))
    {
        FInputTouchBinding& B = AddTouch(KeyEvent);
        B.TouchDelegate.Bind(Object, Method);
        return B;
    }

    // The value the first binding of the axis last received; 0 when there is none.
    float GetAxisValue(const FName& AxisName) const;
    void ClearBindings();

    // Bindings in the order they were made.
    const std::vector<std::shared_ptr<FInputActionBinding>>& GetActionBindings() const { return ActionBindings; }
    const std::vector<std::shared_ptr<FInputAxisBinding>>& GetAxisBindings() const { return AxisBindings; }
    const std::vector<std::shared_ptr<FInputKeyBinding>>& GetKeyBindings() const { return KeyBindings; }
    const std::vector<std::shared_ptr<FInputTouchBinding>>& GetTouchBindings() const { return TouchBindings; }

private:
    FInputActionBinding& AddAction(const FName& ActionName, EInputEvent KeyEvent);
    FInputAxisBinding& AddAxis(const FName& AxisName);
    FInputKeyBinding& AddKey(const FInputChord& Chord, EInputEvent KeyEvent);
    FInputTouchBinding& AddTouch(EInputEvent KeyEvent);

    std::vector<std::shared_ptr<FInputActionBinding>> ActionBindings;
    std::vector<std::shared_ptr<FInputAxisBinding>> AxisBindings;
    std::vector<std::shared_ptr<FInputKeyBinding>> KeyBindings;
    std::vector<std::shared_ptr<FInputTouchBinding>> TouchBindings;
};
