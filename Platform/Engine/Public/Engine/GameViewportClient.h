#pragma once

#include "UObject/Object.h"

// Nothing is drawn here: the client records what it would draw so tests can read it back.
class UGameViewportClient : public UObject
{
    DECLARE_CLASS(UGameViewportClient, UObject)
public:
    virtual void PostRender() { ++RenderedFrames; }
    // The world-drawing switch.
    bool bDisableWorldRendering = false;
    int32 RenderedFrames = 0;
};
