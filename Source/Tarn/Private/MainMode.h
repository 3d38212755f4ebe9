// The start-up map's game mode: the start-up screens as a state machine whose states are
// Blueprint events; the content decides what each shows and which comes next.
#pragma once

#include "ZOLGameModeBase.h"
#include "ZOLStateMachine.h"

class AMainMode : public AZOLGameModeBase
{
    DECLARE_CLASS(AMainMode, AZOLGameModeBase)
public:
    AMainMode();

    TArray<EMainState> NextStates;
    EMainState CurrentState = EMainState::ENull;

    void ChangeFSMState(EMainState InNextState) { Machine.Request(InNextState); }
    void SaveCharacter(int32 MeshID, const FString& CharacterName);
    void SaveAccount() {}

    void BeginPlay() override;
    void Tick(float DeltaTime) override;
    void EndPlay() override;

private:
    TZOLStateMachine<EMainState> Machine;
};

class ALauncherMode : public AZOLGameModeBase
{
    DECLARE_CLASS(ALauncherMode, AZOLGameModeBase)
};
