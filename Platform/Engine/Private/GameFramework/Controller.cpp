/*
 * Links controllers to pawns and, for players, carries raw input to bindings and on to the view
 * rotation. Possess and UnPossess keep both ends of the link in step, since controller and pawn
 * each point at the other. A player controller feeds key, axis and touch events to its
 * PlayerInput; TickPlayerInput later runs the bound handlers, whose rotation input gathers in
 * RotationInput until UpdateRotation applies it to the control rotation and the pawn.
 */
#include "GameFramework/Controller.h"

#include "Components/InputComponent.h"
#include "EnginePackages.h"
#include "GameFramework/InputSettings.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerInput.h"

IMPLEMENT_CLASS(AController, EnginePackage)
void AController::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_NotPlaceable); }
IMPLEMENT_CLASS(APlayerController, EnginePackage)
void APlayerController::StaticRegisterNatives(FClassBuilder& B) { B.Config("Game"); }

APawn* AController::GetPawn() const { return Pawn.Get(); }

void AController::Possess(APawn* InPawn)
{
    if (!IsValid(InPawn) || InPawn == GetPawn()) return;
    // The previous controller lets go first; done after PossessedBy, its release would find the
    // pawn already owned by this one and leave the pawn's link alone.
    if (AController* Previous = InPawn->GetController(); Previous && Previous != this) Previous->UnPossess();
    if (GetPawn()) UnPossess();
    Pawn = InPawn;
    InPawn->PossessedBy(this);
    // The view starts out facing the way the pawn faces. Possessing the same pawn again returns
    // early above and so leaves the view as it is.
    SetControlRotation(InPawn->GetActorRotation());
}

void AController::UnPossess()
{
    APawn* Old = GetPawn();
    Pawn.Reset();
    // The pawn's link is cleared just when it still points here, so a pawn taken over by another
    // controller keeps its new owner.
    if (Old && Old->GetController() == this) Old->UnPossessed();
}

void AController::SetControlRotation(const FRotator& NewRotation)
{
    if (!NewRotation.ContainsNaN()) ControlRotation = NewRotation;
}

void AController::EndPlay()
{
    UnPossess();
    Super::EndPlay();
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
    // Pushing a component that is already on the stack succeeds silently and does not move it to
    // the top.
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

// Highest priority first: after pushing A and then B the order is B, A, and finally the
// controller's own InputComponent. Entries whose component is gone are skipped.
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
    // Handlers run before UpdateRotation, so the yaw and pitch they add turn the view in the same
    // frame.
    if (PlayerInput) PlayerInput->ProcessInputStack(BuildInputStack(), bGamePaused);
    // A handler may have destroyed this controller, hence the second validity check.
    if (!bGamePaused && IsValid(this)) UpdateRotation(DeltaSeconds);
}

void APlayerController::UpdateRotation(float DeltaSeconds)
{
    FRotator View = GetControlRotation() + RotationInput;
    // Input counts once; left in place it would keep the view spinning.
    RotationInput = FRotator();
    // The view never tips over: pitch stays short of straight up or down.
    View.Pitch = FMath::Clamp(FRotator::NormalizeAxis(View.Pitch), -89.9f, 89.9f);
    View.Yaw = FRotator::NormalizeAxis(View.Yaw);
    View.Roll = FRotator::NormalizeAxis(View.Roll);
    SetControlRotation(View);
    // Reads the rotation back instead of passing View, because SetControlRotation refuses a NaN
    // and keeps the old value.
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
    // Just the key is sent, without modifiers, so mappings that need one are passed over.
    for (const FInputActionKeyMapping& M : FInputSettings::Get().GetActionMappings())
        if (M.ActionName == ActionName && !M.bShift && !M.bCtrl && !M.bAlt && !M.bCmd) return InputKey(M.Key, Event);
    return false;
}

bool APlayerController::InjectAxis(const FName& AxisName, float Value)
{
    if (!std::isfinite(Value)) return false;
    // Dividing by the scale cancels the multiplication done when axis bindings are evaluated:
    // Value 1 with Scale -0.5 sends -2, and -2 * -0.5 is 1 again. A zero scale could not be
    // undone.
    for (const FInputAxisKeyMapping& M : FInputSettings::Get().GetAxisMappings())
        if (M.AxisName == AxisName && M.Key.GetKind() == EKeyKind::Analog && M.Scale != 0.f)
            return InputAxis(M.Key, Value / M.Scale);
    return false;
}
