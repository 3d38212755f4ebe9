#pragma once

#include "GameFramework/SaveGame.h"
#include "ZOLDefinedEnum.h"

// The player's options as the "GameOption" slot holds them.
class UZOLSaveOption : public USaveGame
{
    DECLARE_CLASS(UZOLSaveOption, USaveGame)
public:
    EGraphicQuality GraphicQuality = EGraphicQuality::High;
    float BGMVolume = 0.5f;
    float UIVolume = 0.5f;
    float EffectVolume = 0.5f;
};
