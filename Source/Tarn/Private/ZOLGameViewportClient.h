#pragma once

#include "Engine/GameViewportClient.h"

// The viewport client the game is drawn under; it adds nothing to the engine's.
class UZOLGameViewportClient : public UGameViewportClient
{
    DECLARE_CLASS(UZOLGameViewportClient, UGameViewportClient)
public:
    void PostRender() override { Super::PostRender(); }
};
