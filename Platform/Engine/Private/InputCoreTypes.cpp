/*
 * Answers questions about input keys by looking their names up in one static table, built on first
 * use. The FKey queries go through DetailsOf, and a name missing from the table gets neutral
 * answers: a button, no touch index, no modifier. TouchKey works in the other direction and makes
 * a key from a finger index. It has to spell the name exactly as the table builder does, or the
 * key it returns would not be found.
 */
#include "InputCoreTypes.h"

namespace
{
// The defaults describe a plain button, so most keys are added as FKeyDetails{}. The other rows
// fill the members by position, so reordering them here would change what those rows mean.
struct FKeyDetails
{
    EKeyKind Kind = EKeyKind::Button;
    int32 TouchIndex = INDEX_NONE;
    bool bModifier = false;
};

const TMap<FName, FKeyDetails>& KeyTable()
{
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. It is const afterwards, so lookups need no lock.
    static const TMap<FName, FKeyDetails> Table = [] {
        TMap<FName, FKeyDetails> T;
        auto Button = [&](const char* Name) { T.Add(Name, FKeyDetails{}); };
        for (const char* Name : {"Escape",
                                 "BackSpace",
                                 "Tab",
                                 "Enter",
                                 "SpaceBar",
                                 "Up",
                                 "Down",
                                 "Left",
                                 "Right",
                                 "Insert",
                                 "Delete",
                                 "Home",
                                 "End",
                                 "PageUp",
                                 "PageDown",
                                 "LeftMouseButton",
                                 "RightMouseButton",
                                 "MiddleMouseButton",
                                 "Gamepad_FaceButton_Bottom",
                                 "Gamepad_FaceButton_Right",
                                 "Gamepad_FaceButton_Left",
                                 "Gamepad_FaceButton_Top",
                                 "Gamepad_LeftShoulder",
                                 "Gamepad_RightShoulder",
                                 "Gamepad_LeftTrigger",
                                 "Gamepad_RightTrigger",
                                 "Gamepad_Special_Left",
                                 "Gamepad_Special_Right",
                                 "Android_Back",
                                 "Android_Menu",
                                 "Zero",
                                 "One",
                                 "Two",
                                 "Three",
                                 "Four",
                                 "Five",
                                 "Six",
                                 "Seven",
                                 "Eight",
                                 "Nine"})
            Button(Name);
        for (char Letter = 'A'; Letter <= 'Z'; ++Letter) Button(std::string(1, Letter).c_str());
        // Yields F1 to F12. The temporary string lives until Button returns.
        for (int F = 1; F <= 12; ++F) Button(("F" + std::to_string(F)).c_str());
        for (const char* Name : {"LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
                                 "LeftCommand", "RightCommand"})
            T.Add(Name, FKeyDetails{EKeyKind::Button, INDEX_NONE, true});
        for (const char* Name : {"Gamepad_LeftX", "Gamepad_LeftY", "Gamepad_RightX", "Gamepad_RightY",
                                 "Gamepad_LeftTriggerAxis", "Gamepad_RightTriggerAxis"})
            T.Add(Name, FKeyDetails{EKeyKind::Analog, INDEX_NONE, false});
        for (const char* Name : {"MouseX", "MouseY", "MouseWheelAxis"})
            T.Add(Name, FKeyDetails{EKeyKind::Relative, INDEX_NONE, false});
        // Names count from one while the stored index counts from zero: Touch1 holds 0, Touch2
        // holds 1.
        for (int32 I = 0; I < ETouchIndex::MAX_TOUCHES; ++I)
            T.Add(FName("Touch" + std::to_string(I + 1)), FKeyDetails{EKeyKind::Button, I, false});
        return T;
    }();
    return Table;
}

// The pointer refers into the static table, which does not change once built, so callers may hold
// on to it. It is null for an unknown name.
const FKeyDetails* DetailsOf(const FKey& Key) { return KeyTable().Find(Key.KeyName); }
} // namespace

bool FKey::IsValid() const { return !KeyName.IsNone() && DetailsOf(*this) != nullptr; }

EKeyKind FKey::GetKind() const
{
    const FKeyDetails* D = DetailsOf(*this);
    // An unknown key is reported as a button too; call IsValid to tell the two apart.
    return D ? D->Kind : EKeyKind::Button;
}

int32 FKey::GetTouchIndex() const
{
    const FKeyDetails* D = DetailsOf(*this);
    // INDEX_NONE covers both a known key that is not a touch and a name the table lacks.
    return D ? D->TouchIndex : INDEX_NONE;
}

bool FKey::IsModifierKey() const
{
    const FKeyDetails* D = DetailsOf(*this);
    return D && D->bModifier;
}

FKey EKeys::TouchKey(int32 TouchIndex)
{
    // An index outside 0 to MAX_TOUCHES - 1 gives a default key instead of a name the table does
    // not hold. Index 0 gives Touch1.
    if (TouchIndex < 0 || TouchIndex >= ETouchIndex::MAX_TOUCHES) return FKey();
    return FKey(FName("Touch" + std::to_string(TouchIndex + 1)));
}
