// The local player's controller: the avatar input it passes on, gated by the input switch.
#include "AvatarTestSupport.h"

TEST_F(ControllerTest, AvatarInputPassesOnlyWhenEnabledAndThePawnIsTheLocalAvatar)
{
    struct FCase
    {
        const char* Pawn; // "me", "remote", "character", "none"
        bool bEnabled;
        bool bReaches;
    };
    const FCase Cases[] = {{"me", false, false},
                           {"me", true, true},
                           {"remote", true, false},
                           {"character", true, false},
                           {"none", true, false}};
    for (const FCase& C : Cases)
    {
        APawn* Pawn = nullptr;
        if (std::string(C.Pawn) == "me") Pawn = Game.Spawn<ATestAvatar>(LoggingAvatarClass());
        if (std::string(C.Pawn) == "remote") Pawn = Game.Spawn<ATestRemote>(LoggingRemoteClass());
        if (std::string(C.Pawn) == "character") Pawn = Game.World()->SpawnActor<ACharacter>();
        PC->UnPossess();
        if (Pawn) PC->Possess(Pawn);
        PC->SetInputEnable(C.bEnabled);
        Game.Step(); // settle
        AvatarLog().clear();
        PC->InputKey(EKeys::LeftMouseButton, IE_Pressed);
        PC->InputKey(EKeys::LeftMouseButton, IE_Released);
        PC->InputAxis(EKeys::MouseWheelAxis, 2.f);
        Game.Step(1, 0.01f);
        const std::string Expected =
            "Null:Attack:1 Null:Attack:0 Null:MoveForward:0 Null:MoveRight:0 Null:Turn:0 Null:Wheel:2 "
            "Null:LookUp:0 Null:TurnRate:0";
        const std::string Log = AvatarLog();
        // The input step comes before any actor ticks: what is fed leads the log.
        std::string Fed = Log.substr(0, Log.find("ReceiveTick"));
        if (!Fed.empty() && Fed.back() == ' ') Fed.pop_back();
        EXPECT_EQ(Fed, C.bReaches ? Expected : "") << C.Pawn << " enabled " << C.bEnabled;
        if (Pawn) Pawn->Destroy();
    }
}
