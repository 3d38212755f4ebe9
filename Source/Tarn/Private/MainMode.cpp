#include "MainMode.h"

#include "Singleton.h"
#include "Tarn.h"

namespace
{
constexpr TZOLStateMachine<EMainState>::FEventTable MainStateEvents = {
    StateEvent("BP_NullState"),
    StateEvent("BP_UpdateState"),
    StateEvent("BP_LogoState"),
    StateEvent("BP_LoginState"),
    StateEvent("BP_OpeningState"),
    StateEvent("BP_MainMenuState"),
    StateEvent("BP_CharacterSelectState"),
    StateEvent("BP_EnterTheMetaverse"),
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
    TZOLStateMachine<EMainState>::RegisterEvents(B, MainStateEvents);
}

IMPLEMENT_CLASS(ALauncherMode, TARN_PACKAGE)
void ALauncherMode::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient | CLASS_NotPlaceable); }

AMainMode::AMainMode() : Machine(*this, NextStates, CurrentState, MainStateEvents)
{
    PrimaryActorTick.bCanEverTick = true;
}

void AMainMode::SaveCharacter(int32 MeshID, const FString& CharacterName)
{
    // Without a singleton the choice is dropped and the caller is not told.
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
