/*
 * Keeps four lists of input bindings: action, axis, key and touch. Each Add method appends a new
 * binding and returns a reference to it, and each Bind method calls the matching Add and then sets
 * the delegate on the result. Duplicates are not checked, so binding the same name twice leaves
 * two entries.
 */
#include "Components/InputComponent.h"

#include "EnginePackages.h"

IMPLEMENT_CLASS(UInputComponent, EnginePackage)
void UInputComponent::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient); }

FInputActionBinding& UInputComponent::AddAction(const FName& ActionName, EInputEvent KeyEvent)
{
    // The list holds a shared pointer, not the binding itself, so the returned reference survives
    // later additions. It ends with ClearBindings() unless another shared pointer keeps the
    // binding alive.
    auto B = std::make_shared<FInputActionBinding>();
    B->ActionName = ActionName;
    B->KeyEvent = KeyEvent;
    ActionBindings.push_back(B);
    return *B;
}

FInputAxisBinding& UInputComponent::AddAxis(const FName& AxisName)
{
    auto B = std::make_shared<FInputAxisBinding>();
    B->AxisName = AxisName;
    AxisBindings.push_back(B);
    return *B;
}

FInputKeyBinding& UInputComponent::AddKey(const FInputChord& Chord, EInputEvent KeyEvent)
{
    auto B = std::make_shared<FInputKeyBinding>();
    B->Chord = Chord;
    B->KeyEvent = KeyEvent;
    KeyBindings.push_back(B);
    return *B;
}

FInputTouchBinding& UInputComponent::AddTouch(EInputEvent KeyEvent)
{
    auto B = std::make_shared<FInputTouchBinding>();
    B->KeyEvent = KeyEvent;
    TouchBindings.push_back(B);
    return *B;
}

FInputActionBinding& UInputComponent::BindAction(const FName& ActionName, EInputEvent KeyEvent, UObject* Object,
                                                 std::function<void()> Fn)
{
    FInputActionBinding& B = AddAction(ActionName, KeyEvent);
    B.ActionDelegate.Bind(Object, std::move(Fn));
    return B;
}

FInputAxisBinding& UInputComponent::BindAxis(const FName& AxisName, UObject* Object, std::function<void(float)> Fn)
{
    FInputAxisBinding& B = AddAxis(AxisName);
    B.AxisDelegate.Bind(Object, std::move(Fn));
    return B;
}

FInputKeyBinding& UInputComponent::BindKey(const FInputChord& Chord, EInputEvent KeyEvent, UObject* Object,
                                           std::function<void()> Fn)
{
    FInputKeyBinding& B = AddKey(Chord, KeyEvent);
    B.KeyDelegate.Bind(Object, std::move(Fn));
    return B;
}

FInputTouchBinding& UInputComponent::BindTouch(EInputEvent KeyEvent, UObject* Object,
                                               std::function<void(ETouchIndex::Type, FVector)> Fn)
{
    FInputTouchBinding& B = AddTouch(KeyEvent);
    B.TouchDelegate.Bind(Object, std::move(Fn));
    return B;
}

float UInputComponent::GetAxisValue(const FName& AxisName) const
{
    // With several bindings of one name the first added answers. An unknown name gives 0, which a
    // caller cannot tell from an axis at rest.
    for (const auto& B : AxisBindings)
        if (B->AxisName == AxisName) return B->AxisValue;
    return 0.f;
}

void UInputComponent::ClearBindings()
{
    ActionBindings.clear();
    AxisBindings.clear();
    KeyBindings.clear();
    TouchBindings.clear();
}
