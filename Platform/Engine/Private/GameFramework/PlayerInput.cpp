/*
 * Collects raw key, axis and touch input and delivers it once per frame to the bindings of a stack
 * of input components. The Input functions update the held state in KeyStates and Touches, and key
 * and touch changes also queue an event. ProcessInputStack matches the queue and the current axis
 * values against the stack from the top down, letting upper components consume keys, then clears
 * the frame's input and finally calls the handlers.
 */
#include "GameFramework/PlayerInput.h"

#include "Components/InputComponent.h"
#include "EnginePackages.h"
#include "GameFramework/InputSettings.h"

IMPLEMENT_CLASS(UPlayerInput, EnginePackage)
void UPlayerInput::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient); }

void UPlayerInput::Record(const FKey& Key, EInputEvent Event, const FVector& Location)
{
    // Modifiers are captured as the event arrives, so a chord still matches if its modifier is
    // released before the frame is processed.
    const FModifiers Held{IsShiftPressed(), IsCtrlPressed(), IsAltPressed(), IsCmdPressed()};
    Events.Add(FKeyEvent{Key, Event, Location, Held});
}

bool UPlayerInput::InputKey(const FKey& Key, EInputEvent Event)
{
    if (!Key.IsValid() || Key.IsAxis()) return false;
    FKeyState& State = KeyStates[Key.KeyName];
    switch (Event)
    {
    case IE_Pressed:
    case IE_DoubleClick: State.bDown = true; break;
    case IE_Released:
    case IE_Repeat:
        // A release or repeat without an earlier press is refused, so bindings do not see a
        // release for a key that was not down.
        if (!State.bDown) return false;
        if (Event == IE_Released) State.bDown = false;
        break;
    default: return false;
    }
    const int32 Touch = Key.GetTouchIndex();
    // Touch events carry the position stored in Touches, which InputTouch therefore updates before
    // it calls here.
    Record(Key, Event, Touch == INDEX_NONE ? FVector() : Touches[Touch]);
    return true;
}

bool UPlayerInput::InputAxis(const FKey& Key, float Value)
{
    if (!Key.IsAxis() || !std::isfinite(Value)) return false;
    FKeyState& State = KeyStates[Key.KeyName];
    // Relative movement adds up over the frame, so reports of 3 and 4 give 7. Other axes hold
    // their latest reading until a new one arrives.
    if (Key.GetKind() == EKeyKind::Relative) State.Value += Value;
    else State.Value = Value;
    return true;
}

bool UPlayerInput::InputTouch(uint32 Handle, ETouchType::Type Type, const FVector2D& Location)
{
    if (Handle >= ETouchIndex::MAX_TOUCHES || !std::isfinite(Location.X) || !std::isfinite(Location.Y)) return false;
    const FKey Key = EKeys::TouchKey(static_cast<int32>(Handle));
    const FVector Previous = Touches[Handle];
    Touches[Handle] = FVector(Location.X, Location.Y, 0.f);
    bool bOk = true;
    switch (Type)
    {
    case ETouchType::Began: bOk = InputKey(Key, IE_Pressed); break;
    case ETouchType::Moved: bOk = InputKey(Key, IE_Repeat); break;
    case ETouchType::Ended: bOk = InputKey(Key, IE_Released); break;
    // A finger at rest queues no event; the call succeeds if the touch is already down.
    case ETouchType::Stationary: bOk = IsPressed(Key); break;
    default: bOk = false; break;
    }
    // A refused touch, such as a move without a start, must not leave its position behind.
    if (!bOk) Touches[Handle] = Previous;
    return bOk;
}

bool UPlayerInput::IsPressed(const FKey& Key) const
{
    const FKeyState* S = KeyStates.Find(Key.KeyName);
    return S && S->bDown;
}

float UPlayerInput::GetKeyValue(const FKey& Key) const
{
    const FKeyState* S = KeyStates.Find(Key.KeyName);
    if (!S) return 0.f;
    // Buttons read as 1 or 0, which lets them drive axis mappings: a held key with scale -1
    // contributes -1.
    return Key.IsAxis() ? S->Value : (S->bDown ? 1.f : 0.f);
}

FVector UPlayerInput::GetTouchLocation(uint32 Handle) const
{
    return Handle < ETouchIndex::MAX_TOUCHES ? Touches[Handle] : FVector();
}

void UPlayerInput::ProcessInputStack(const TArray<UInputComponent*>& Stack, bool bGamePaused)
{
    struct FDispatch
    {
        size_t EventIndex;
        std::function<void()> Call;
    };
    std::vector<FDispatch> NonAxis;
    std::vector<std::function<void()>> Axis;
    std::set<FName> Consumed;
    const FInputSettings& Settings = FInputSettings::Get();
    auto Runs = [&](const FInputBinding& B) { return !bGamePaused || B.bExecuteWhenPaused; };

    for (UInputComponent* IC : Stack)
    {
        if (!IsValid(IC)) continue;
        // Keys are gathered here and reach Consumed after this component is finished, so its
        // bindings do not hide input from one another, just from components further down.
        std::set<FName> ToConsume;
        for (size_t I = 0; I < Events.size(); ++I)
        {
            const FKeyEvent& E = Events[I];
            // Consumption goes by key, not by event: if a component above consumed a press, a
            // release of that key in the same frame is hidden as well.
            if (Consumed.count(E.Key.KeyName)) continue;
            for (const auto& KB : IC->GetKeyBindings())
            {
                const FInputChord& C = KB->Chord;
                if (KB->KeyEvent != E.Event || C.Key != E.Key || !Runs(*KB) ||
                    !E.Modifiers.Match(C.bShift, C.bCtrl, C.bAlt, C.bCmd))
                    continue;
                NonAxis.push_back({I, [KB] { KB->KeyDelegate.ExecuteIfBound(); }});
                if (KB->bConsumeInput) ToConsume.insert(E.Key.KeyName);
            }
            for (const auto& AB : IC->GetActionBindings())
            {
                if (AB->KeyEvent != E.Event || !Runs(*AB)) continue;
                for (const FInputActionKeyMapping& M : Settings.GetActionMappings())
                {
                    if (M.ActionName != AB->ActionName || M.Key != E.Key ||
                        !E.Modifiers.Match(M.bShift, M.bCtrl, M.bAlt, M.bCmd))
                        continue;
                    NonAxis.push_back({I, [AB] { AB->ActionDelegate.ExecuteIfBound(); }});
                    if (AB->bConsumeInput) ToConsume.insert(E.Key.KeyName);
                    // One match is enough; a second mapping of the same action to this key would
                    // fire the binding twice for one event.
                    break;
                }
            }
            const int32 Touch = E.Key.GetTouchIndex();
            if (Touch == INDEX_NONE) continue;
            for (const auto& TB : IC->GetTouchBindings())
            {
                if (TB->KeyEvent != E.Event || !Runs(*TB)) continue;
                const auto Finger = static_cast<ETouchIndex::Type>(Touch);
                // The position from the event itself, since Touches may have moved on by the time
                // the handler runs.
                const FVector Where = E.Location;
                NonAxis.push_back({I, [TB, Finger, Where] { TB->TouchDelegate.ExecuteIfBound(Finger, Where); }});
                if (TB->bConsumeInput) ToConsume.insert(E.Key.KeyName);
            }
        }
        for (const auto& XB : IC->GetAxisBindings())
        {
            if (!Runs(*XB)) continue;
            float Value = 0.f;
            for (const FInputAxisKeyMapping& M : Settings.GetAxisMappings())
            {
                if (M.AxisName != XB->AxisName || Consumed.count(M.Key.KeyName)) continue;
                Value += GetKeyValue(M.Key) * M.Scale;
                // The key is consumed even while its value is 0, so a component below does not
                // receive it when this axis is idle.
                if (XB->bConsumeInput) ToConsume.insert(M.Key.KeyName);
            }
            // Stored for every running axis binding before any handler is called, so handlers that
            // read AxisValue see this frame's number. The delegate is called for a value of 0 too.
            XB->AxisValue = Value;
            Axis.push_back([XB, Value] { XB->AxisDelegate.ExecuteIfBound(Value); });
        }
        Consumed.insert(ToConsume.begin(), ToConsume.end());
    }

    // The frame's input is used up before any handler runs, so a handler that injects input
    // has it delivered in the next frame.
    Events.Empty();
    // Relative motion belongs to one frame; analog readings and held buttons carry over.
    for (auto& [Name, State] : KeyStates)
        if (FKey(Name).GetKind() == EKeyKind::Relative) State.Value = 0.f;

    // Calls were collected component by component. If the top one handles events 0 and 2 and the
    // next one event 1, sorting turns 0, 2, 1 into 0, 1, 2. A stable sort keeps stack order among
    // handlers of the same event.
    std::stable_sort(NonAxis.begin(), NonAxis.end(),
                     [](const FDispatch& A, const FDispatch& B) { return A.EventIndex < B.EventIndex; });
    for (const FDispatch& D : NonAxis) D.Call();
    for (const auto& Call : Axis) Call();
}
