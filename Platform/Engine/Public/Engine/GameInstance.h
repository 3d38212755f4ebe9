#pragma once

#include "UObject/Object.h"

class UGameInstance : public UObject
{
    DECLARE_CLASS(UGameInstance, UObject)
public:
    virtual void Init() {}
    virtual void Shutdown() {}
    // The world the game is in now (an empty start-up world before the first map).
    UWorld* GetWorld() const override { return World; }
    void SetWorld(UWorld* InWorld) { World = InWorld; }

private:
    UWorld* World = nullptr;
};
