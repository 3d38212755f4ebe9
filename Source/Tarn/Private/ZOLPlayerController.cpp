/*
 * Routes player input along two paths. Key presses go straight to functions of the current game
 * mode and leave no state here. Touches are not forwarded: each event updates its finger's entry
 * in Touch and the two summary flags, which Blueprints read when they choose. AnyTouch rises with
 * the first event of a finger that is down, and both flags fall together once every entry is
 * Ended. SetupInputComponent makes the connections, so a handler has to be bound there before the
 * engine calls it for an input event.
 */
#include "ZOLPlayerController.h"

#include "Components/InputComponent.h"
#include "Kismet/GameplayStatics.h"
#include "Tarn.h"
#include "ZOLGameModeBase.h"

IMPLEMENT_CLASS(AZOLPlayerController, TARN_PACKAGE)
void AZOLPlayerController::StaticRegisterNatives(FClassBuilder& B)
{
    B.Flags(CLASS_NotPlaceable)
        .Property<&AZOLPlayerController::Touch>("Touch", CPF_BPReadOnly)
        .Property<&AZOLPlayerController::InputEnable>("InputEnable", CPF_BPReadOnly)
        .Property<&AZOLPlayerController::AnyTouch>("AnyTouch", CPF_BPReadOnly)
        .Property<&AZOLPlayerController::AnyDoubleTouch>("AnyDoubleTouch", CPF_BPReadOnly)
        .Property<&AZOLPlayerController::Acceleration>("Acceleration", CPF_BPReadOnly)
        .Property<&AZOLPlayerController::RotationRate>("RotationRate", CPF_BPReadOnly)
        .Property<&AZOLPlayerController::Tilt>("Tilt", CPF_BPReadOnly)
        .Property<&AZOLPlayerController::Gravity>("Gravity", CPF_BPReadOnly);
    B.Function<&AZOLPlayerController::SetInputEnable>("SetInputEnable", FUNC_BlueprintCallable | FUNC_Public,
                                                      {"Enable"})
        .Function<&AZOLPlayerController::EscKeyPressed>("EscKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::BackPressed>("BackPressed", FUNC_Public)
        .Function<&AZOLPlayerController::TabKeyPressed>("TabKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::EnterKeyPressed>("EnterKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::SpaceKeyPressed>("SpaceKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::BKeyPressed>("BKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::CKeyPressed>("CKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::JKeyPressed>("JKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::OKeyPressed>("OKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::VKeyPressed>("VKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::ZKeyPressed>("ZKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::ZeroKeyPressed>("ZeroKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::OneKeyPressed>("OneKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::TwoKeyPressed>("TwoKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::ThreeKeyPressed>("ThreeKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::FourKeyPressed>("FourKeyPressed", FUNC_Public)
        .Function<&AZOLPlayerController::FiveKeyPressed>("FiveKeyPressed", FUNC_Public);
}

AZOLPlayerController::AZOLPlayerController()
{
    FTouch Up;
    // TouchReleased clears the flags only when every entry is Ended. A finger that was never used
    // must therefore start in that phase, or its entry would keep AnyTouch set after the last real
    // finger lifts.
    Up.Phase = ETouchPharse::Ended;
    Touch.assign(ETouchIndex::MAX_TOUCHES, Up);
}

void AZOLPlayerController::SetInputEnable(bool Enable)
{
    // The key and touch handlers below do not read InputEnable, so they do their work whatever its
    // value. Code that wants to respect the switch has to test the flag itself.
    InputEnable = Enable;
    SetVirtualJoystickVisibility(Enable);
}

void AZOLPlayerController::SetupInputComponent()
{
    // The bindings below use InputComponent without a null check, so the base class's setup has to
    // come first.
    Super::SetupInputComponent();
    InputComponent->BindTouch(IE_Pressed, this, &AZOLPlayerController::TouchPressed);
    // The engine reports a moving finger as a repeat event, hence IE_Repeat leads to TouchMoved.
    InputComponent->BindTouch(IE_Repeat, this, &AZOLPlayerController::TouchMoved);
    InputComponent->BindTouch(IE_Released, this, &AZOLPlayerController::TouchReleased);
    InputComponent->BindTouch(IE_DoubleClick, this, &AZOLPlayerController::TouchDoubleTap);

    using FHandler = void (AZOLPlayerController::*)();
    // One row per key; the handlers share the type void(), which lets a single array hold them.
    // Escape, Backspace and Android's back button lead to the same handler, so the game mode
    // cannot tell them apart. A new key needs a row here and a handler of that type.
    const std::pair<FKey, FHandler> Keys[] = {
        {EKeys::Escape, &AZOLPlayerController::EscKeyPressed},
        {EKeys::Tab, &AZOLPlayerController::TabKeyPressed},
        {EKeys::Enter, &AZOLPlayerController::EnterKeyPressed},
        {EKeys::BackSpace, &AZOLPlayerController::EscKeyPressed},
        {EKeys::Android_Back, &AZOLPlayerController::EscKeyPressed},
        {EKeys::C, &AZOLPlayerController::CKeyPressed},
        {EKeys::B, &AZOLPlayerController::BKeyPressed},
        {EKeys::Z, &AZOLPlayerController::ZKeyPressed},
        {EKeys::O, &AZOLPlayerController::OKeyPressed},
        {EKeys::J, &AZOLPlayerController::JKeyPressed},
        {EKeys::V, &AZOLPlayerController::VKeyPressed},
        {EKeys::Zero, &AZOLPlayerController::ZeroKeyPressed},
        {EKeys::One, &AZOLPlayerController::OneKeyPressed},
        {EKeys::Two, &AZOLPlayerController::TwoKeyPressed},
        {EKeys::Three, &AZOLPlayerController::ThreeKeyPressed},
        {EKeys::Four, &AZOLPlayerController::FourKeyPressed},
        {EKeys::Five, &AZOLPlayerController::FiveKeyPressed},
    };
    // Only the press is bound, so releasing a key calls nothing here.
    for (const auto& [Key, Handler] : Keys) InputComponent->BindKey(FInputChord(Key), IE_Pressed, this, Handler);
}

namespace
{
// Asks the world's game mode, when it is the game's, to handle a key; its answer is not needed.
template <typename... A>
void ForwardKey(const UObject* Context, bool (AZOLGameModeBase::*Key)(A...), A... Args)
{
    // Cast gives null when there is no game mode or when it is of another class, and the key is
    // then dropped without effect.
    if (auto* Mode = Cast<AZOLGameModeBase>(UGameplayStatics::GetGameMode(Context))) (Mode->*Key)(Args...);
}
} // namespace

void AZOLPlayerController::EscKeyPressed() { ForwardKey(this, &AZOLGameModeBase::EscKey); }
void AZOLPlayerController::TabKeyPressed() { ForwardKey(this, &AZOLGameModeBase::TabKey); }
void AZOLPlayerController::EnterKeyPressed() { ForwardKey(this, &AZOLGameModeBase::EnterKey); }
void AZOLPlayerController::SpaceKeyPressed() { ForwardKey(this, &AZOLGameModeBase::SpaceKey); }
void AZOLPlayerController::BKeyPressed() { ForwardKey(this, &AZOLGameModeBase::BKey); }
void AZOLPlayerController::CKeyPressed() { ForwardKey(this, &AZOLGameModeBase::CKey); }
void AZOLPlayerController::JKeyPressed() { ForwardKey(this, &AZOLGameModeBase::JKey); }
void AZOLPlayerController::OKeyPressed() { ForwardKey(this, &AZOLGameModeBase::OKey); }
void AZOLPlayerController::VKeyPressed() { ForwardKey(this, &AZOLGameModeBase::VKey); }
void AZOLPlayerController::ZKeyPressed() { ForwardKey(this, &AZOLGameModeBase::ZKey); }
// The digit keys share one function and pass their number, so pressing 3 calls Num(3). ForwardKey
// deduces its argument types both from the member function and from the values passed; the two
// must agree exactly, or the call does not compile.
void AZOLPlayerController::ZeroKeyPressed() { ForwardKey(this, &AZOLGameModeBase::Num, 0); }
void AZOLPlayerController::OneKeyPressed() { ForwardKey(this, &AZOLGameModeBase::Num, 1); }
void AZOLPlayerController::TwoKeyPressed() { ForwardKey(this, &AZOLGameModeBase::Num, 2); }
void AZOLPlayerController::ThreeKeyPressed() { ForwardKey(this, &AZOLGameModeBase::Num, 3); }
void AZOLPlayerController::FourKeyPressed() { ForwardKey(this, &AZOLGameModeBase::Num, 4); }
void AZOLPlayerController::FiveKeyPressed() { ForwardKey(this, &AZOLGameModeBase::Num, 5); }

bool AZOLPlayerController::SetTouch(ETouchIndex::Type FingerIndex, ETouchPharse Phase, const FVector& Location)
{
    const int32 Index = static_cast<int32>(FingerIndex);
    // The table has MAX_TOUCHES entries, so the last valid index is MAX_TOUCHES - 1. False tells
    // the handlers to leave the summary flags alone too, which keeps the flags in step with the
    // table.
    if (!Touch.IsValidIndex(Index)) return false;
    Touch[Index].Phase = Phase;
    Touch[Index].Position = Location;
    return true;
}

void AZOLPlayerController::TouchPressed(ETouchIndex::Type FingerIndex, FVector Location)
{
    // No code in this class turns Began into another phase as time passes. It stays until the
    // finger's next event, so a reader that polls every frame can see the same press several
    // times.
    if (SetTouch(FingerIndex, ETouchPharse::Began, Location)) AnyTouch = true;
}

void AZOLPlayerController::TouchMoved(ETouchIndex::Type FingerIndex, FVector Location)
{
    // A move replaces whatever phase the entry had, including DoubleTouch; after that, only
    // AnyDoubleTouch still tells of the double tap.
    if (SetTouch(FingerIndex, ETouchPharse::Moved, Location)) AnyTouch = true;
}

void AZOLPlayerController::TouchReleased(ETouchIndex::Type FingerIndex, FVector Location)
{
    if (!SetTouch(FingerIndex, ETouchPharse::Ended, Location)) return;
    // With fingers 0 and 1 down, releasing 0 finds entry 1 in another phase and returns with the
    // flags unchanged. Releasing 1 then finds every entry Ended and clears both. The released
    // finger must be stored as Ended before this loop, or it would block itself.
    for (const FTouch& T : Touch)
        if (T.Phase != ETouchPharse::Ended) return;
    AnyTouch = false;
    AnyDoubleTouch = false;
}

void AZOLPlayerController::TouchDoubleTap(ETouchIndex::Type FingerIndex, FVector Location)
{
    // DoubleTouch counts as a finger that is down: the flags set here stay up until a release
    // leaves every entry Ended.
    if (!SetTouch(FingerIndex, ETouchPharse::DoubleTouch, Location)) return;
    AnyTouch = true;
    AnyDoubleTouch = true;
}
