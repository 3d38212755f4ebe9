#include "GameFramework/PlayerInput.h"

#include "Components/InputComponent.h"
#include "EnginePackages.h"
#include "GameFramework/Controller.h"
#include "GameFramework/InputSettings.h"
#include "GameFramework/Pawn.h"

IMPLEMENT_CLASS(UPlayerInput, EnginePackage)
void UPlayerInput::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient); }
IMPLEMENT_CLASS(UInputComponent, EnginePackage)
void UInputComponent::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient); }

// ---------------------------------------------------------------------------------------------
// Keys

namespace
{
struct FKeyDetails
{
    EKeyKind Kind = EKeyKind::Button;
    int32 TouchIndex = INDEX_NONE;
    bool bModifier = false;
};

const TMap<FName, FKeyDetails>& KeyTable()
{
    static const TMap<FName, FKeyDetails> Table = [] {
        TMap<FName, FKeyDetails> T;
        auto Button = [&](const char* Name) { T.Add(Name, FKeyDetails{}); };
        for (const char* Name :
             {"Escape", "BackSpace", "Tab", "Enter", "SpaceBar", "Up", "Down", "Left", "Right", "Insert", "Delete",
              "Home", "End", "PageUp", "PageDown", "LeftMouseButton", "RightMouseButton", "MiddleMouseButton",
              "Gamepad_FaceButton_Bottom", "Gamepad_FaceButton_Right", "Gamepad_FaceButton_Left",
              "Gamepad_FaceButton_Top", "Gamepad_LeftShoulder", "Gamepad_RightShoulder", "Gamepad_LeftTrigger",
              "Gamepad_RightTrigger", "Gamepad_Special_Left", "Gamepad_Special_Right", "Android_Back",
              "Android_Menu", "Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"})
            Button(Name);
        for (char Letter = 'A'; Letter <= 'Z'; ++Letter) Button(std::string(1, Letter).c_str());
        for (int F = 1; F <= 12; ++F) Button(("F" + std::to_string(F)).c_str());
        for (const char* Name : {"LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
                                 "LeftCommand", "RightCommand"})
            T.Add(Name, FKeyDetails{EKeyKind::Button, INDEX_NONE, true});
        for (const char* Name : {"Gamepad_LeftX", "Gamepad_LeftY", "Gamepad_RightX", "Gamepad_RightY",
                                 "Gamepad_LeftTriggerAxis", "Gamepad_RightTriggerAxis"})
            T.Add(Name, FKeyDetails{EKeyKind::Analog, INDEX_NONE, false});
        for (const char* Name : {"MouseX", "MouseY", "MouseWheelAxis"})
            T.Add(Name, FKeyDetails{EKeyKind::Relative, INDEX_NONE, false});
        for (int32 I = 0; I < ETouchIndex::MAX_TOUCHES; ++I)
            T.Add(FName("Touch" + std::to_string(I + 1)), FKeyDetails{EKeyKind::Button, I, false});
        return T;
    }();
    return Table;
}

const FKeyDetails* DetailsOf(const FKey& Key) { return KeyTable().Find(Key.KeyName); }
} // namespace

bool FKey::IsValid() const { return !KeyName.IsNone() && DetailsOf(*this) != nullptr; }

EKeyKind FKey::GetKind() const
{
    const FKeyDetails* D = DetailsOf(*this);
    return D ? D->Kind : EKeyKind::Button;
}

int32 FKey::GetTouchIndex() const
{
    const FKeyDetails* D = DetailsOf(*this);
    return D ? D->TouchIndex : INDEX_NONE;
}

bool FKey::IsModifierKey() const
{
    const FKeyDetails* D = DetailsOf(*this);
    return D && D->bModifier;
}

FKey EKeys::TouchKey(int32 TouchIndex)
{
    if (TouchIndex < 0 || TouchIndex >= ETouchIndex::MAX_TOUCHES) return FKey();
    return FKey(FName("Touch" + std::to_string(TouchIndex + 1)));
}

// ---------------------------------------------------------------------------------------------
// Input settings

FInputSettings& FInputSettings::Get()
{
    static FInputSettings Settings;
    return Settings;
}

bool FInputSettings::AddActionMapping(const FInputActionKeyMapping& Mapping)
{
    if (Mapping.ActionName.IsNone() || !Mapping.Key.IsValid()) return false;
    for (const FInputActionKeyMapping& M : ActionMappings)
        if (M.ActionName == Mapping.ActionName && M.Key == Mapping.Key && M.bShift == Mapping.bShift &&
            M.bCtrl == Mapping.bCtrl && M.bAlt == Mapping.bAlt && M.bCmd == Mapping.bCmd)
            return true;
    ActionMappings.Add(Mapping);
    return true;
}

bool FInputSettings::AddAxisMapping(const FInputAxisKeyMapping& Mapping)
{
    if (Mapping.AxisName.IsNone() || !Mapping.Key.IsValid() || !std::isfinite(Mapping.Scale)) return false;
    for (const FInputAxisKeyMapping& M : AxisMappings)
        if (M.AxisName == Mapping.AxisName && M.Key == Mapping.Key && M.Scale == Mapping.Scale) return true;
    AxisMappings.Add(Mapping);
    return true;
}

void FInputSettings::ClearMappings()
{
    ActionMappings.Empty();
    AxisMappings.Empty();
}

// ---------------------------------------------------------------------------------------------
// Bindings

FInputActionBinding& UInputComponent::AddAction(const FName& ActionName, EInputEvent KeyEvent)
{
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

// ---------------------------------------------------------------------------------------------
// Player input

void UPlayerInput::Record(const FKey& Key, EInputEvent Event, const FVector& Location)
{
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
        if (!State.bDown) return false;
        if (Event == IE_Released) State.bDown = false;
        break;
    default: return false;
    }
    const int32 Touch = Key.GetTouchIndex();
    Record(Key, Event, Touch == INDEX_NONE ? FVector() : Touches[Touch]);
    return true;
}

bool UPlayerInput::InputAxis(const FKey& Key, float Value)
{
    if (!Key.IsAxis() || !std::isfinite(Value)) return false;
    FKeyState& State = KeyStates[Key.KeyName];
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
    case ETouchType::Stationary: bOk = IsPressed(Key); break;
    default: bOk = false; break;
    }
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
        std::set<FName> ToConsume;
        for (size_t I = 0; I < Events.size(); ++I)
        {
            const FKeyEvent& E = Events[I];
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
                    break;
                }
            }
            const int32 Touch = E.Key.GetTouchIndex();
            if (Touch == INDEX_NONE) continue;
            for (const auto& TB : IC->GetTouchBindings())
            {
                if (TB->KeyEvent != E.Event || !Runs(*TB)) continue;
                const auto Finger = static_cast<ETouchIndex::Type>(Touch);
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
                if (XB->bConsumeInput) ToConsume.insert(M.Key.KeyName);
            }
            XB->AxisValue = Value;
            Axis.push_back([XB, Value] { XB->AxisDelegate.ExecuteIfBound(Value); });
        }
        Consumed.insert(ToConsume.begin(), ToConsume.end());
    }

    // The frame's input is used up before any handler runs, so a handler that injects input
    // has it delivered in the next frame.
    Events.Empty();
    for (auto& [Name, State] : KeyStates)
        if (FKey(Name).GetKind() == EKeyKind::Relative) State.Value = 0.f;

    std::stable_sort(NonAxis.begin(), NonAxis.end(),
                     [](const FDispatch& A, const FDispatch& B) { return A.EventIndex < B.EventIndex; });
    for (const FDispatch& D : NonAxis) D.Call();
    for (const auto& Call : Axis) Call();
}

// ---------------------------------------------------------------------------------------------
// The player controller's input

void APlayerController::PostInitializeComponents()
{
    Super::PostInitializeComponents();
    InitInputSystem();
}

void APlayerController::EndPlay()
{
    if (PlayerInput) PlayerInput->MarkPendingKill();
    PlayerInput = nullptr;
    Super::EndPlay();
}

void APlayerController::InitInputSystem()
{
    if (!PlayerInput) PlayerInput = NewObject<UPlayerInput>(this, nullptr, "PlayerInput");
    SetupInputComponent();
}

void APlayerController::SetupInputComponent()
{
    if (!InputComponent) InputComponent = CreateComponent<UInputComponent>("PC_InputComponent0");
}

void APlayerController::PushInputComponent(UInputComponent* Component)
{
    if (!IsValid(Component)) return;
    for (const auto& W : PushedComponents)
        if (W.Get() == Component) return;
    PushedComponents.Add(Component);
}

bool APlayerController::PopInputComponent(UInputComponent* Component)
{
    for (int32 I = 0; I < PushedComponents.Num(); ++I)
        if (PushedComponents[I].Get(true) == Component)
        {
            PushedComponents.RemoveAt(I);
            return true;
        }
    return false;
}

TArray<UInputComponent*> APlayerController::BuildInputStack() const
{
    TArray<UInputComponent*> Stack;
    for (int32 I = PushedComponents.Num() - 1; I >= 0; --I)
        if (UInputComponent* C = PushedComponents[I].Get()) Stack.Add(C);
    if (IsValid(InputComponent)) Stack.Add(InputComponent);
    return Stack;
}

void APlayerController::TickPlayerInput(float DeltaSeconds, bool bGamePaused)
{
    if (PlayerInput) PlayerInput->ProcessInputStack(BuildInputStack(), bGamePaused);
    if (!bGamePaused && IsValid(this)) UpdateRotation(DeltaSeconds);
}

void APlayerController::UpdateRotation(float DeltaSeconds)
{
    FRotator View = GetControlRotation() + RotationInput;
    RotationInput = FRotator();
    // The view never tips over: pitch stays short of straight up or down.
    View.Pitch = FMath::Clamp(FRotator::NormalizeAxis(View.Pitch), -89.9f, 89.9f);
    View.Yaw = FRotator::NormalizeAxis(View.Yaw);
    View.Roll = FRotator::NormalizeAxis(View.Roll);
    SetControlRotation(View);
    if (APawn* P = GetPawn()) P->FaceRotation(GetControlRotation(), DeltaSeconds);
}

void APlayerController::AddYawInput(float Value)
{
    if (std::isfinite(Value)) RotationInput.Yaw += Value * InputYawScale;
}

void APlayerController::AddPitchInput(float Value)
{
    if (std::isfinite(Value)) RotationInput.Pitch += Value * InputPitchScale;
}

void APlayerController::AddRollInput(float Value)
{
    if (std::isfinite(Value)) RotationInput.Roll += Value * InputRollScale;
}

bool APlayerController::InputKey(const FKey& Key, EInputEvent Event)
{
    return PlayerInput && PlayerInput->InputKey(Key, Event);
}

bool APlayerController::InputAxis(const FKey& Key, float Value)
{
    return PlayerInput && PlayerInput->InputAxis(Key, Value);
}

bool APlayerController::InputTouch(uint32 Handle, ETouchType::Type Type, const FVector2D& Location)
{
    return PlayerInput && PlayerInput->InputTouch(Handle, Type, Location);
}

bool APlayerController::InjectAction(const FName& ActionName, EInputEvent Event)
{
    for (const FInputActionKeyMapping& M : FInputSettings::Get().GetActionMappings())
        if (M.ActionName == ActionName && !M.bShift && !M.bCtrl && !M.bAlt && !M.bCmd) return InputKey(M.Key, Event);
    return false;
}

bool APlayerController::InjectAxis(const FName& AxisName, float Value)
{
    if (!std::isfinite(Value)) return false;
    for (const FInputAxisKeyMapping& M : FInputSettings::Get().GetAxisMappings())
        if (M.AxisName == AxisName && M.Key.GetKind() == EKeyKind::Analog && M.Scale != 0.f)
            return InputAxis(M.Key, Value / M.Scale);
    return false;
}
