// Keys by the engine's names, input events and touch indexes: what devices report and what
// input bindings match against.
#pragma once

#include "Core/CoreTypes.h"

enum EInputEvent : uint8
{
    IE_Pressed = 0,
    IE_Released = 1,
    IE_Repeat = 2,
    IE_DoubleClick = 3,
    IE_Axis = 4,
    IE_MAX = 5,
};

// Fingers on a touch screen; the cursor pointer takes the last index.
namespace ETouchIndex
{
enum Type : uint8
{
    Touch1,
    Touch2,
    Touch3,
    Touch4,
    Touch5,
    Touch6,
    Touch7,
    Touch8,
    Touch9,
    Touch10,
    CursorPointerIndex,
    MAX_TOUCHES,
};
} // namespace ETouchIndex

namespace ETouchType
{
enum Type : uint8
{
    Began,
    Moved,
    Stationary,
    Ended,
};
} // namespace ETouchType

// What kind of value a key reports.
enum class EKeyKind : uint8
{
    Button,   // down or up; reads 1 or 0 on an axis
    Analog,   // a held position (sticks, triggers): keeps its last value
    Relative, // movement since the last frame (mouse, wheel): read once, then 0
};

struct FKey
{
    FKey() = default;
    FKey(const char* Name) : KeyName(Name) {}
    FKey(const FName& Name) : KeyName(Name) {}

    FName GetFName() const { return KeyName; }
    FString ToString() const { return KeyName.ToString(); }
    // A key the engine knows by this name.
    bool IsValid() const;
    EKeyKind GetKind() const;
    bool IsAxis() const { return IsValid() && GetKind() != EKeyKind::Button; }
    bool IsTouch() const { return GetTouchIndex() != INDEX_NONE; }
    // The finger of a touch key, INDEX_NONE for other keys.
    int32 GetTouchIndex() const;
    bool IsModifierKey() const;

    bool operator==(const FKey& O) const { return KeyName == O.KeyName; }
    bool operator!=(const FKey& O) const { return !(*this == O); }
    bool operator<(const FKey& O) const { return KeyName < O.KeyName; }

    FName KeyName;
};

// A key with the modifier keys that must be held (and only those) for a binding to match.
struct FInputChord
{
    FInputChord() = default;
    FInputChord(const FKey& InKey, bool bInShift = false, bool bInCtrl = false, bool bInAlt = false,
                bool bInCmd = false)
        : Key(InKey), bShift(bInShift), bCtrl(bInCtrl), bAlt(bInAlt), bCmd(bInCmd)
    {
    }
    FKey Key;
    bool bShift = false;
    bool bCtrl = false;
    bool bAlt = false;
    bool bCmd = false;
};

// The engine's key names. Names not listed here are not keys: input naming them is refused.
namespace EKeys
{
inline const FKey Escape{"Escape"};
inline const FKey BackSpace{"BackSpace"};
inline const FKey Tab{"Tab"};
inline const FKey Enter{"Enter"};
inline const FKey SpaceBar{"SpaceBar"};
inline const FKey LeftShift{"LeftShift"};
inline const FKey RightShift{"RightShift"};
inline const FKey LeftControl{"LeftControl"};
inline const FKey RightControl{"RightControl"};
inline const FKey LeftAlt{"LeftAlt"};
inline const FKey RightAlt{"RightAlt"};
inline const FKey LeftCommand{"LeftCommand"};
inline const FKey RightCommand{"RightCommand"};
inline const FKey Up{"Up"};
inline const FKey Down{"Down"};
inline const FKey Left{"Left"};
inline const FKey Right{"Right"};
inline const FKey A{"A"};
inline const FKey B{"B"};
inline const FKey C{"C"};
inline const FKey D{"D"};
inline const FKey E{"E"};
inline const FKey J{"J"};
inline const FKey O{"O"};
inline const FKey Q{"Q"};
inline const FKey S{"S"};
inline const FKey V{"V"};
inline const FKey W{"W"};
inline const FKey Z{"Z"};
inline const FKey Zero{"Zero"};
inline const FKey One{"One"};
inline const FKey Two{"Two"};
inline const FKey Three{"Three"};
inline const FKey Four{"Four"};
inline const FKey Five{"Five"};
inline const FKey Six{"Six"};
inline const FKey Seven{"Seven"};
inline const FKey Eight{"Eight"};
inline const FKey Nine{"Nine"};
inline const FKey LeftMouseButton{"LeftMouseButton"};
inline const FKey RightMouseButton{"RightMouseButton"};
inline const FKey MiddleMouseButton{"MiddleMouseButton"};
inline const FKey MouseX{"MouseX"};
inline const FKey MouseY{"MouseY"};
inline const FKey MouseWheelAxis{"MouseWheelAxis"};
inline const FKey Gamepad_LeftX{"Gamepad_LeftX"};
inline const FKey Gamepad_LeftY{"Gamepad_LeftY"};
inline const FKey Gamepad_RightX{"Gamepad_RightX"};
inline const FKey Gamepad_RightY{"Gamepad_RightY"};
inline const FKey Gamepad_LeftTriggerAxis{"Gamepad_LeftTriggerAxis"};
inline const FKey Gamepad_RightTriggerAxis{"Gamepad_RightTriggerAxis"};
inline const FKey Gamepad_FaceButton_Bottom{"Gamepad_FaceButton_Bottom"};
inline const FKey Gamepad_FaceButton_Right{"Gamepad_FaceButton_Right"};
inline const FKey Gamepad_LeftTrigger{"Gamepad_LeftTrigger"};
inline const FKey Gamepad_RightTrigger{"Gamepad_RightTrigger"};
inline const FKey Android_Back{"Android_Back"};
inline const FKey Android_Menu{"Android_Menu"};

// One key per touch index, "Touch1" to "Touch11".
FKey TouchKey(int32 TouchIndex);
} // namespace EKeys
