/*
 * Builds the engine configuration, in which the singleton class is the caller's choice and the
 * other class paths and the default map are fixed.
 */
#include "ProjectConfig.h"

FProjectConfig MakeTarnProjectConfig(const FString& SingletonClass)
{
    FProjectConfig Config;
    Config.GameInstanceClass = "/Script/Tarn.ZOLGameInstance";
    Config.GameSingletonClassName = SingletonClass;
    Config.GameViewportClientClassName = "/Script/Tarn.ZOLGameViewportClient";
    Config.GameDefaultMap = "Entry";
    Config.GlobalDefaultGameMode = "/Script/Engine.GameModeBase";
    return Config;
}
