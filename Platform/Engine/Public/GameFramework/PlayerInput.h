// One player's input state: which keys are down, the values of axis keys, where each touch
// is, and the events that arrived since the last frame. Once a frame the player controller
// runs its input stack against them.
#pragma once

#include "Core/MathTypes.h"
#include "InputCoreTypes.h"
#include "UObject/Object.h"

class UInputComponent;

class UPlayerInput : public UObject
{
    DECLARE_CLASS(UPlayerInput, UObject)
public:
    // What devices report. Each returns false, and records nothing, for what no device can
    // report: an unknown key, an axis event on a button, a release or repeat of a key that is
    // not down, a touch index outside the touch table, a non-finite value or position.
    bool InputKey(const FKey& Key, EInputEvent Event);
    bool InputAxis(const FKey& Key, float Value);
    bool InputTouch(uint32 Handle, ETouchType::Type Type, const FVector2D& Location);

    bool IsPressed(const FKey& Key) const;
    // A button reads 1 while down; an analog key its held value; a relative key what moved
    // since the last frame.
    float GetKeyValue(const FKey& Key) const;
    FVector GetTouchLocation(uint32 Handle) const;
    bool IsShiftPressed() const { return IsPressed(EKeys::LeftShift) || IsPressed(EKeys::RightShift); }
    bool IsCtrlPressed() const { return IsPressed(EKeys::LeftControl) || IsPressed(EKeys::RightControl); }
    bool IsAltPressed() const { return IsPressed(EKeys::LeftAlt) || IsPressed(EKeys::RightAlt); }
    bool IsCmdPressed() const { return IsPressed(EKeys::LeftCommand) || IsPressed(EKeys::RightCommand); }

    // Runs the bindings of Stack (highest priority first) against this frame's events, then
    // forgets the events and the relative movement. Key, action and touch bindings run in the
    // order their events arrived; then every axis binding runs, every frame, with its value.
    void ProcessInputStack(const TArray<UInputComponent*>& Stack, bool bGamePaused);

private:
    struct FKeyState
    {
        bool bDown = false;
        float Value = 0.f;
    };
    // Modifiers as they were when the event arrived.
    struct FModifiers
    {
        bool bShift = false, bCtrl = false, bAlt = false, bCmd = false;
        bool Match(bool Shift, bool Ctrl, bool Alt, bool Cmd) const
        {
            return Shift == bShift && Ctrl == bCtrl && Alt == bAlt && Cmd == bCmd;
        }
    };
    struct FKeyEvent
    {
        FKey Key;
        EInputEvent Event = IE_Pressed;
        FVector Location; // touches only
        FModifiers Modifiers;
    };
    void Record(const FKey& Key, EInputEvent Event, const FVector& Location = FVector());

    TMap<FName, FKeyState> KeyStates;
    TArray<FKeyEvent> Events;
    FVector Touches[ETouchIndex::MAX_TOUCHES];
};
