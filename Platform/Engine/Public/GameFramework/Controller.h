// Controllers: what possesses a pawn and where it looks. The player controller also owns the
// local player's input: its input stack, its input state, and the device side that tests and
// the demo inject through.
#pragma once

#include "GameFramework/Actor.h"
#include "InputCoreTypes.h"

class APawn;
class UInputComponent;
class UPlayerInput;

class AController : public AActor
{
    DECLARE_CLASS(AController, AActor)
public:
    APawn* GetPawn() const;
    template <typename T>
    T* GetPawn() const
    {
        return Cast<T>(GetPawn());
    }

    // Takes control of InPawn: its previous controller lets it go, and so does this one's
    // previous pawn. The control rotation starts as the pawn's rotation. A missing or dying
    // pawn, or the pawn already held, changes nothing.
    virtual void Possess(APawn* InPawn);
    virtual void UnPossess();

    FRotator GetControlRotation() const { return ControlRotation; }
    // Non-finite rotations are refused.
    virtual void SetControlRotation(const FRotator& NewRotation);

    void SetIgnoreMoveInput(bool bIgnore) { bIgnoreMoveInput = bIgnore; }
    bool IsMoveInputIgnored() const { return bIgnoreMoveInput; }

    void EndPlay() override;

private:
    TWeakObjectPtr<APawn> Pawn;
    FRotator ControlRotation;
    bool bIgnoreMoveInput = false;
};

class APlayerController : public AController
{
    DECLARE_CLASS(APlayerController, AController)
public:
    // Built by InitInputSystem; the bottom of the input stack.
    UInputComponent* InputComponent = nullptr;
    UPlayerInput* PlayerInput = nullptr;
    // Look input collected this frame, applied to the control rotation by UpdateRotation.
    FRotator RotationInput;
    float InputYawScale = 2.5f;
    float InputPitchScale = -2.5f;
    float InputRollScale = 1.f;

    // The engine's step after the components are initialised: the input system is built.
    void PostInitializeComponents() override;
    void EndPlay() override;
    // Creates the input state and the input component and lets SetupInputComponent bind.
    void InitInputSystem();
    // Where subclasses bind their input; the engine's own step makes sure the component exists.
    virtual void SetupInputComponent();

    // Components pushed later take input first; the controller's own component comes last.
    void PushInputComponent(UInputComponent* Component);
    bool PopInputComponent(UInputComponent* Component);
    TArray<UInputComponent*> BuildInputStack() const;

    // Engine side of the frame: the input stack runs against this frame's input, then the
    // look input turns the control rotation and the pawn faces it.
    virtual void TickPlayerInput(float DeltaSeconds, bool bGamePaused);
    virtual void UpdateRotation(float DeltaSeconds);
    void AddYawInput(float Value);
    void AddPitchInput(float Value);
    void AddRollInput(float Value);

    // Device side: what the local player's keyboard, mouse, pads and touch screen report,
    // delivered to the bindings in the next frame. False when the input is refused (see
    // UPlayerInput).
    bool InputKey(const FKey& Key, EInputEvent Event);
    bool InputAxis(const FKey& Key, float Value);
    bool InputTouch(uint32 Handle, ETouchType::Type Type, const FVector2D& Location);
    // Test and demo seam: presses or releases the first key the project maps to an action,
    // or sets the first analog key mapped to an axis so that the axis reads Value. False
    // when the project maps no such key.
    bool InjectAction(const FName& ActionName, EInputEvent Event);
    bool InjectAxis(const FName& AxisName, float Value);

    // The touch joystick is not drawn: its visibility is recorded.
    virtual void SetVirtualJoystickVisibility(bool bVisible) { bVirtualJoystickVisible = bVisible; }
    bool IsVirtualJoystickVisible() const { return bVirtualJoystickVisible; }

private:
    TArray<TWeakObjectPtr<UInputComponent>> PushedComponents;
    bool bVirtualJoystickVisible = false;
};
