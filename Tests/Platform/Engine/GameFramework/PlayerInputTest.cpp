// Input: what the game mode's player controller receives from the devices, how its input
// stack matches keys, actions, axes and touches, and when bindings run.
#include "EngineTestSupport.h"

#include "Components/InputComponent.h"
#include "GameFramework/PlayerInput.h"

// Feeds device events to the game mode's player controller and reads back which bindings ran, in
// which order and with which values. An accepted event is only stored; the bindings run in the
// next Engine.Step, so cases send, step and then compare. Bindings append to the fixture's Seen
// string, which a case clears when it wants to see one frame alone. Keys that are held and analog
// values carry over from frame to frame, while relative axes and presses count once.
TEST_F(InputTest, KeyBindingsRunInTheNextFrameOnTheirEventWithExactlyTheirModifiers)
{
    Input->BindKey(FInputChord(EKeys::Escape), IE_Pressed, PC, Note("esc"));
    // The second argument asks for Shift to be held.
    Input->BindKey(FInputChord(EKeys::Escape, true), IE_Pressed, PC, Note("shift+esc"));
    Input->BindKey(FInputChord(EKeys::Escape), IE_Released, PC, Note("esc-up"));

    EXPECT_TRUE(PC->InputKey(EKeys::Escape, IE_Pressed));
    // Accepting the event does not run the binding; that waits for the frame.
    EXPECT_EQ(Seen, "");
    Engine.Step();
    EXPECT_EQ(Seen, "esc");
    Engine.Step(); // held: nothing more
    EXPECT_EQ(Seen, "esc");
    PC->InputKey(EKeys::Escape, IE_Released);
    // Shift goes down before Escape, so the second press matches the chord with Shift. The plain
    // chord stays silent, since it matches only when no modifier is held.
    PC->InputKey(EKeys::LeftShift, IE_Pressed);
    PC->InputKey(EKeys::Escape, IE_Pressed);
    Engine.Step();
    EXPECT_EQ(Seen, "esc esc-up shift+esc");

    // What no device reports is refused.
    EXPECT_FALSE(PC->InputKey("NoSuchKey", IE_Pressed));
    EXPECT_FALSE(PC->InputKey(EKeys::Tab, IE_Released)); // never pressed
    // A wrong kind is refused both ways: MouseX is an axis and has no press, W is a key and takes
    // no axis value.
    EXPECT_FALSE(PC->InputKey(EKeys::MouseX, IE_Pressed));
    EXPECT_FALSE(PC->InputAxis(EKeys::W, 1.f));
    EXPECT_FALSE(PC->InputAxis(EKeys::Gamepad_LeftY, std::nanf("")));
}

// Two keys are mapped to "Jump", and each runs the action's bindings on its own.
TEST_F(InputTest, ActionsFireForEachMappedKeyInArrivalOrder)
{
    Input->BindAction("Jump", IE_Pressed, PC, Note("jump"));
    Input->BindAction("Jump", IE_Released, PC, Note("land"));
    PC->InputKey(EKeys::SpaceBar, IE_Pressed);
    // Pressed and released within one frame; both events must survive until the step instead of
    // cancelling out.
    PC->InputKey(EKeys::SpaceBar, IE_Released);
    PC->InputKey(EKeys::Gamepad_FaceButton_Bottom, IE_Pressed);
    Engine.Step();
    EXPECT_EQ(Seen, "jump land jump");
    Seen.clear();
    PC->InputKey(EKeys::Enter, IE_Pressed); // mapped to nothing
    Engine.Step();
    EXPECT_EQ(Seen, "");
}

// An axis binding runs each frame, even at 0, with the sum of value times scale over its keys.
TEST_F(InputTest, AxesRunEveryFrameWithTheSumOfTheirKeys)
{
    Input->BindAxis("MoveForward", PC, NoteValue("fwd"));
    Input->BindAxis("Turn", PC, NoteValue("turn"));
    struct FFrame
    {
        // Sends the events of one frame before it is stepped.
        std::function<void(APlayerController*)> Before;
        const char* Expected;
    };
    // The rows build on each other, since held keys stay held. The mouse gives 6 * 0.5 = 3.
    // Forward goes from 1 (W) to 1 - 0.25 = 0.75 with the stick, to 0.75 - 1 = -0.25 with S, and
    // to -0.25 - 1 = -1.25 once W is up.
    const FFrame Frames[] = {
        {[](APlayerController*) {}, "fwd=0 turn=0"},
        {[](APlayerController* P) { P->InputKey(EKeys::W, IE_Pressed); }, "fwd=1 turn=0"},
        {[](APlayerController* P) { P->InputAxis(EKeys::MouseX, 6.f); }, "fwd=1 turn=3"},
        {[](APlayerController*) {}, "fwd=1 turn=0"}, // relative: read once
        {[](APlayerController* P) { P->InputAxis(EKeys::Gamepad_LeftY, -0.25f); }, "fwd=0.75 turn=0"},
        {[](APlayerController* P) { P->InputKey(EKeys::S, IE_Pressed); }, "fwd=-0.25 turn=0"},
        {[](APlayerController* P) { P->InputKey(EKeys::W, IE_Released); }, "fwd=-1.25 turn=0"}, // analog holds
    };
    for (const FFrame& F : Frames)
    {
        Seen.clear();
        F.Before(PC);
        Engine.Step();
        EXPECT_EQ(Seen, F.Expected);
    }
    // The value of the last frame can also be read outside a binding.
    EXPECT_FLOAT_EQ(Input->GetAxisValue("MoveForward"), -1.25f);
}

// Input components form a stack: the one pushed last is asked first and, unless told otherwise,
// keeps the input from those below.
TEST_F(InputTest, HigherComponentsConsumeTheirInputUnlessToldNot)
{
    auto* Top = PC->CreateComponent<UInputComponent>("Top");
    PC->PushInputComponent(Top);
    Top->BindKey(FInputChord(EKeys::Tab), IE_Pressed, PC, Note("top-tab"));
    // Turned off for this binding alone, so the press goes on to the controller's own component.
    Top->BindAction("Jump", IE_Pressed, PC, Note("top-jump")).bConsumeInput = false;
    Top->BindAxis("MoveForward", PC, NoteValue("top-fwd"));
    Input->BindKey(FInputChord(EKeys::Tab), IE_Pressed, PC, Note("pc-tab"));
    Input->BindAction("Jump", IE_Pressed, PC, Note("pc-jump"));
    Input->BindAxis("MoveForward", PC, NoteValue("pc-fwd"));

    PC->InputKey(EKeys::Tab, IE_Pressed);
    PC->InputKey(EKeys::SpaceBar, IE_Pressed);
    PC->InputKey(EKeys::W, IE_Pressed);
    Engine.Step();
    // Tab ends at the top and Jump reaches both. The lower axis binding still runs, but with 0,
    // because the top one used up W. Actions and keys run before axes.
    EXPECT_EQ(Seen, "top-tab top-jump pc-jump top-fwd=1 pc-fwd=0");

    Seen.clear();
    EXPECT_TRUE(PC->PopInputComponent(Top));
    // Tab is still down from before, so it is let go first to make the next press a new one.
    PC->InputKey(EKeys::Tab, IE_Released);
    PC->InputKey(EKeys::Tab, IE_Pressed);
    Engine.Step();
    // W was never released, so with the top component gone its value reaches the lower binding
    // again.
    EXPECT_EQ(Seen, "pc-tab pc-fwd=1");
}

// Two bindings share one key, and only the one marked for pauses may run; the axis is silent as
// well.
TEST_F(InputTest, WhilePausedOnlyBindingsThatExecuteWhenPausedRun)
{
    Input->BindKey(FInputChord(EKeys::Escape), IE_Pressed, PC, Note("menu")).bExecuteWhenPaused = true;
    // Does not consume, so it cannot be what keeps the other binding from running.
    Input->BindKey(FInputChord(EKeys::Escape), IE_Pressed, PC, Note("game")).bConsumeInput = false;
    Input->BindAxis("MoveForward", PC, NoteValue("fwd"));
    Engine.World()->SetPaused(true);
    PC->InputKey(EKeys::Escape, IE_Pressed);
    Engine.Step();
    EXPECT_EQ(Seen, "menu");
    Engine.World()->SetPaused(false);
    Seen.clear();
    Engine.Step();
    // The press made during the pause is not kept for later: only the axis runs.
    EXPECT_EQ(Seen, "fwd=0");
}

// Each touch event reaches the binding of its kind with the finger's number and its place.
TEST_F(InputTest, TouchesReachTouchBindingsWithFingerAndPlace)
{
    auto Touch = [this](const char* What) {
        return [this, What](ETouchIndex::Type Finger, FVector At) {
            // Only X and Y are printed; the place arrives as a three-part vector.
            Seen += FString::Printf("%s%s:%d@%g,%g", Seen.empty() ? "" : " ", What, int(Finger), At.X, At.Y);
        };
    };
    Input->BindTouch(IE_Pressed, PC, Touch("down"));
    Input->BindTouch(IE_Repeat, PC, Touch("move"));
    Input->BindTouch(IE_Released, PC, Touch("up"));
    Input->BindTouch(IE_DoubleClick, PC, Touch("double"));

    EXPECT_TRUE(PC->InputTouch(0, ETouchType::Began, FVector2D(10.f, 20.f)));
    EXPECT_TRUE(PC->InputTouch(0, ETouchType::Moved, FVector2D(15.f, 25.f)));
    // Finger 10 is the last one accepted; 11 is refused below.
    EXPECT_TRUE(PC->InputTouch(10, ETouchType::Began, FVector2D(1.f, 2.f)));
    EXPECT_TRUE(PC->InputTouch(0, ETouchType::Ended, FVector2D(16.f, 26.f)));
    // A double click comes as a key event without a place, so it reports where the finger was
    // last, at 16,26.
    EXPECT_TRUE(PC->InputKey(EKeys::TouchKey(0), IE_DoubleClick));
    Engine.Step();
    EXPECT_EQ(Seen, "down:0@10,20 move:0@15,25 down:10@1,2 up:0@16,26 double:0@16,26");

    EXPECT_FALSE(PC->InputTouch(11, ETouchType::Began, FVector2D()));
    EXPECT_FALSE(PC->InputTouch(3, ETouchType::Moved, FVector2D(1.f, 1.f))); // never began
    EXPECT_FALSE(PC->InputTouch(4, ETouchType::Began, FVector2D(INFINITY, 0.f)));
    // The refused move of finger 3 left no place behind.
    EXPECT_EQ(PC->PlayerInput->GetTouchLocation(3), FVector());
}

// A binding is tied to the object given with it and stops running when that object is marked for
// destruction. The other binding on the same key still runs.
TEST_F(InputTest, ABindingOfAnObjectThatIsGoneDoesNotRun)
{
    UObject* Listener = NewObject<UObject>();
    Input->BindKey(FInputChord(EKeys::B), IE_Pressed, Listener, Note("gone"));
    Input->BindKey(FInputChord(EKeys::B), IE_Pressed, PC, Note("alive"));
    Listener->MarkPendingKill();
    Engine.Step();
    PC->InputKey(EKeys::B, IE_Pressed);
    Engine.Step();
    EXPECT_EQ(Seen, "alive");
}

// Injected actions and axes go through the mapped keys, so they look like input from a device.
TEST_F(InputTest, TheSeamInjectsThroughTheProjectsMappings)
{
    Input->BindAction("Jump", IE_Pressed, PC, Note("jump"));
    Input->BindAxis("MoveForward", PC, NoteValue("fwd"));
    EXPECT_TRUE(PC->InjectAction("Jump", IE_Pressed));
    EXPECT_TRUE(PC->InjectAxis("MoveForward", 0.5f));
    Engine.Step();
    EXPECT_EQ(Seen, "jump fwd=0.5");
    // The injected action pressed the first key mapped to "Jump", which now counts as held.
    EXPECT_TRUE(PC->PlayerInput->IsPressed(EKeys::SpaceBar));
    // An action without a mapping has no key to press and is refused.
    EXPECT_FALSE(PC->InjectAction("Fly", IE_Pressed));
    EXPECT_FALSE(PC->InjectAxis("Turn", 1.f)); // only a relative key is mapped
    // A mapping needs a known key and a name; otherwise it is not added.
    EXPECT_FALSE(FInputSettings::Get().AddAxisMapping({"Turn", "NoSuchKey", 1.f}));
    EXPECT_FALSE(FInputSettings::Get().AddActionMapping({NAME_None, EKeys::A}));
}
