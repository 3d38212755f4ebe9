/*
 * Builds the project's configuration in code and fills the shared input settings.
 * MakeTarnProjectConfig returns its names by value but also calls ApplyTarnInputSettings, so each
 * call resets the mappings too.
 */
#include "TarnProjectConfig.h"

#include "GameFramework/InputSettings.h"

void ApplyTarnInputSettings()
{
    FInputSettings& S = FInputSettings::Get();
    // Clearing first lets this run twice without doubling the mappings; it also drops whatever was
    // added before.
    S.ClearMappings();
    // Opposite keys share a name and differ in sign: W gives MoveForward 1 and S gives it -1. The
    // mouse turns through Turn, while the stick and arrow keys use TurnRate, so the two can be
    // handled differently.
    const FInputAxisKeyMapping Axes[] = {
        {"MoveForward", EKeys::W, 1.f},
        {"MoveForward", EKeys::S, -1.f},
        {"MoveForward", EKeys::Up, 1.f},
        {"MoveForward", EKeys::Down, -1.f},
        {"MoveForward", EKeys::Gamepad_LeftY, 1.f},
        {"MoveRight", EKeys::D, 1.f},
        {"MoveRight", EKeys::A, -1.f},
        {"MoveRight", EKeys::Gamepad_LeftX, 1.f},
        {"Turn", EKeys::MouseX, 1.f},
        {"TurnRate", EKeys::Gamepad_RightX, 1.f},
        {"TurnRate", EKeys::Left, -1.f},
        {"TurnRate", EKeys::Right, 1.f},
        {"LookUp", EKeys::MouseY, -1.f},
        {"Wheel", EKeys::MouseWheelAxis, 1.f},
    };
    for (const FInputAxisKeyMapping& M : Axes) S.AddAxisMapping(M);
    const FInputActionKeyMapping Actions[] = {
        {"Jump", EKeys::SpaceBar},          {"Jump", EKeys::Gamepad_FaceButton_Bottom},
        {"Attack", EKeys::LeftMouseButton}, {"Attack", EKeys::Gamepad_RightTrigger},
        {"Guard", EKeys::RightMouseButton}, {"Guard", EKeys::Gamepad_LeftTrigger},
    };
    for (const FInputActionKeyMapping& M : Actions) S.AddActionMapping(M);
}

FProjectConfig MakeTarnProjectConfig(const FString& SingletonClass)
{
    FProjectConfig Config;
    Config.GameInstanceClass = "/Script/Tarn.ZOLGameInstance";
    Config.GameSingletonClassName = SingletonClass;
    Config.GameViewportClientClassName = "/Script/Tarn.ZOLGameViewportClient";
    Config.GameDefaultMap = "Entry";
    Config.GlobalDefaultGameMode = "/Script/Engine.GameModeBase";
    ApplyTarnInputSettings();
    return Config;
}
