#include "MainMode.h"

#include "Singleton.h"
#include "Tarn.h"

namespace
{
const TZOLStateMachine<EMainState>::FEventTable MainStateEvents = {
    "BP_NullState",   "BP_UpdateState",   "BP_LogoState",           "BP_LoginState",
    "BP_OpeningState", "BP_MainMenuState", "BP_CharacterSelectState", "BP_EnterTheMetaverse",
};
} // namespace

IMPLEMENT_CLASS(AMainMode, TARN_PACKAGE)
void AMainMode::StaticRegisterNatives(FClassBuilder& B)
{
    B.Flags(CLASS_Transient | CLASS_NotPlaceable)
        .Property<&AMainMode::NextStates>("NextStates", CPF_EdVisible | CPF_BPReadOnly)
        .Function<&AMainMode::ChangeFSMState>("ChangeFSMState", FUNC_BlueprintCallable, {"InNextState"})
        .Function<&AMainMode::SaveCharacter>("SaveCharacter", FUNC_BlueprintCallable, {"MeshID", "CharacterName"})
        .Function<&AMainMode::SaveAccount>("SaveAccount", FUNC_BlueprintCallable);
    for (const FName& Event : MainStateEvents) B.Event<void(EGameTickMode, float)>(Event, FUNC_None, {"Mode", "DeltaTime"});
}

IMPLEMENT_CLASS(ALauncherMode, TARN_PACKAGE)
void ALauncherMode::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient | CLASS_NotPlaceable); }

AMainMode::AMainMode() : Machine(*this, NextStates, CurrentState, MainStateEvents) { PrimaryActorTick.bCanEverTick = true; }

void AMainMode::SaveCharacter(int32 MeshID, const FString& CharacterName)
{
    if (USingleton* S = USingleton::GetSingleton(this))
    {
        S->UserSession.Player.MeshID = MeshID;
        S->UserSession.Player.Name = CharacterName;
    }
}

void AMainMode::BeginPlay()
{
    Super::BeginPlay();
    Machine.Request(EMainState::ELogo);
}

void AMainMode::Tick(float DeltaTime)
{
    Super::Tick(DeltaTime);
    Machine.Step(DeltaTime);
}

void AMainMode::EndPlay() { Super::EndPlay(); }
