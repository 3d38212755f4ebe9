/*
 * Feeds a fixed script of input to a local avatar and lets a remote one follow it. The content
 * classes, registered once, supply the scripted side: state handlers turn input into movement and
 * state changes, and the replicate event puts movement samples into an outbox. Every frame keeps
 * one order: input, engine tick, clock, delivery of the outbox to the remote avatar, then a
 * watcher that prints what changed there. Clock, state time and outbox live in one static object
 * shared by handlers, watcher and loop, so a run has to reset it first.
 */
#include "DemoAvatars.h"

#include <cmath>
#include <cstdio>
#include <deque>

#include "Components/SkeletalMeshComponent.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/SpringArmComponent.h"
#include "Kismet/GameplayStatics.h"
#include "UObject/Content.h"
#include "ZOLGameModeBase.h"
#include "ZOLMyGamePlayerCharacter.h"
#include "ZOLMyPlayerController.h"
#include "ZOLOtherGamePlayerCharacter.h"
#include "ZOLUserWidget.h"

namespace
{
// The script counts in frames of this length, so frame 60 is 2.0 s. Another value would shift all
// its moments.
constexpr float FrameTime = 1.f / 30.f;

// What the scripted content remembers between events.
struct FDemoState
{
    // Advanced after the tick, so lines printed by handlers during a tick carry the time at which
    // that frame began.
    float Clock = 0.f;
    // Seconds in the current state of the local avatar: zeroed by Enter, raised by Tick. A single
    // value is enough for a single local avatar.
    float StateTime = 0.f;
    // Filled during the tick and emptied after it, oldest first, so the samples keep the order of
    // their numbers.
    std::deque<FUserMovement> Outbox;
};
FDemoState& Demo()
{
    static FDemoState State;
    return State;
}

// Returns a pointer, so the names are kept in a static array; a cached entry is not changed again
// and its pointer stays valid. A value outside the enum gives "?".
const char* StateName(EPlayerState S)
{
    static FString Names[EnumCount<EPlayerState>()];
    const int32 I = static_cast<int32>(S);
    if (I < 0 || I >= EnumCount<EPlayerState>()) return "?";
    if (Names[I].empty()) Names[I] = StaticEnum<EPlayerState>()->GetNameStringByValue(I);
    return Names[I].c_str();
}

// The local avatar's Blueprint: a camera boom, and states that walk, turn, zoom, jump, attack
// and guard on the input they are fed.
FContentHandler LocalState(EPlayerState State)
{
    // The same body serves every state. State is captured by value, so each registered handler
    // keeps its own after LocalState has returned.
    return [State](FContentCall& C) {
        auto* Self = C.GetSelfAs<AZOLMyGamePlayerCharacter>();
        const auto Mode = C.Get<EGameTickMode>("Mode");
        // The parameter's name fits Tick only. In the input modes it carries the input's value: an
        // axis amount, or for jump, attack and guard a number above zero when pressed.
        const float Value = C.Get<float>("DeltaTime");
        FDemoState& D = Demo();
        if (Mode == EGameTickMode::Enter)
        {
            // Reset before the switch, because a state may already change to another one inside
            // its own Enter, as ESpawn does.
            D.StateTime = 0.f;
            std::printf("  %5.2f s  local avatar enters %s\n", D.Clock, StateName(State));
        }
        if (Mode == EGameTickMode::Tick) D.StateTime += Value;
        switch (State)
        {
        case EPlayerState::ENull:
            if (Mode == EGameTickMode::Tick) Self->ChangeFSMState(EPlayerState::ESpawn);
            break;
        case EPlayerState::ESpawn:
            if (Mode == EGameTickMode::Enter) Self->ChangeFSMState(EPlayerState::EIdleMove);
            break;
        case EPlayerState::EIdleMove:
        {
            // Yaw alone gives the walking direction; with the camera's pitch the input would point
            // into the ground or the sky. At yaw 0 forward is +X, and right, at yaw 90, is +Y.
            const FRotator Yaw(0.f, Self->GetControlRotation().Yaw, 0.f);
            if (Mode == EGameTickMode::MoveForward) Self->AddMovementInput(Yaw.Vector(), Value);
            if (Mode == EGameTickMode::MoveRight)
                Self->AddMovementInput(FRotator(0.f, Yaw.Yaw + 90.f, 0.f).Vector(), Value);
            if (Mode == EGameTickMode::Turn) Self->AddControllerYawInput(Value);
            if (Mode == EGameTickMode::Wheel && Value != 0.f)
            {
                // Read before and after the call, so the trace shows the real effect and not the
                // requested step. A missing arm prints as 0.
                const float Before = Self->GetSpringArm() ? Self->GetSpringArm()->TargetArmLength : 0.f;
                Self->SetArmLength(Value);
                std::printf("  %5.2f s  zoom %+.0f: camera arm %.0f -> %.0f\n", D.Clock, Value, Before,
                            Self->GetSpringArm() ? Self->GetSpringArm()->TargetArmLength : 0.f);
            }
            // Values of zero are ignored, so a release starts nothing. Jump, attack and guard
            // begin only here, and movement input is handled only here too: W held through a jump
            // adds nothing until EIdleMove is back.
            if (Mode == EGameTickMode::Jump && Value > 0.f) Self->ChangeFSMState(EPlayerState::EJump);
            if (Mode == EGameTickMode::Attack && Value > 0.f) Self->ChangeFSMState(EPlayerState::EAttack);
            if (Mode == EGameTickMode::Guard && Value > 0.f) Self->ChangeFSMState(EPlayerState::EGuard);
            break;
        }
        case EPlayerState::EJump:
            if (Mode == EGameTickMode::Enter) Self->Jump();
            // Straight after Jump() the avatar may not count as falling yet. Without the 0.1 s
            // wait it could be taken as landed before it has left the ground.
            if (Mode == EGameTickMode::Tick && D.StateTime > 0.1f && !Self->GetCharacterMovement()->IsFalling())
                Self->ChangeFSMState(EPlayerState::EIdleMove);
            break;
        // Ends by time alone. Half a second is about 15 frames, so the attack pressed at frame 95
        // is over before the script raises the guard at frame 112.
        case EPlayerState::EAttack:
            // Sharing the attack (the realtime game mode's SendAttack) would start here.
            if (Mode == EGameTickMode::Tick && D.StateTime >= 0.5f) Self->ChangeFSMState(EPlayerState::EIdleMove);
            break;
        case EPlayerState::EGuard:
            // Guard lasts as long as the button: the value falls to zero on release and ends the
            // state.
            if (Mode == EGameTickMode::Guard && Value == 0.f) Self->ChangeFSMState(EPlayerState::EIdleMove);
            break;
        default: break;
        }
    };
}

// Prints the reason for a failure and passes the null on, so the remaining classes are still
// tried. RunAvatarDemo checks all four results.
UClass* Register(FContentClass& Def)
{
    UClass* Class = Def.Register();
    if (!Class) std::fprintf(stderr, "tarn: content class: %s\n", Def.Error().c_str());
    return Class;
}

struct FDemoClasses
{
    UClass* GameMode = nullptr;
    UClass* Local = nullptr;
    UClass* Remote = nullptr;
    UClass* Hud = nullptr;
};

const FDemoClasses& DefineClasses()
{
    // Runs once per process, since the classes stay registered. A later call gets the same
    // pointers, null ones included.
    static const FDemoClasses Classes = [] {
        FDemoClasses C;
        FContentClass Mode("BP_AvatarGameMode", AZOLGameModeBase::StaticClass());
        // This default is why the level's first controller passes the cast to
        // AZOLMyPlayerController in RunAvatarDemo.
        Mode.Default("PlayerControllerClass", AZOLMyPlayerController::StaticClass());
        C.GameMode = Register(Mode);

        FContentClass Local("BP_LocalAvatar", AZOLMyGamePlayerCharacter::StaticClass());
        for (int32 S = 0; S < EnumCount<EPlayerState>(); ++S)
        {
            // The event name is the enumerator without its first letter, between "BP_" and
            // "State": EJump becomes BP_JumpState. A state without a case in LocalState still gets
            // a handler, which traces its entry.
            const auto State = static_cast<EPlayerState>(S);
            Local.On(FName(FString("BP_") + FString(StateName(State)).substr(1) + "State"), LocalState(State));
        }
        Local
            .On("UserConstructionScript",
                [](FContentCall& Call) {
                    auto* Self = Call.GetSelfAs<AZOLMyGamePlayerCharacter>();
                    auto* Boom = Self->CreateComponent<USpringArmComponent>("CameraBoom");
                    Boom->SetupAttachment(Self->GetRootComponent());
                    Boom->ComponentTags.Add("SprintArm");
                    // Makes the boom follow the control rotation, which the Turn input changes, so
                    // the camera swings with the mouse.
                    Boom->bUsePawnControlRotation = true;
                })
            .On("BP_ReplicateMovement",
                [](FContentCall& Call) {
                    auto* Self = Call.GetSelfAs<AZOLMyGamePlayerCharacter>();
                    FUserMovement M;
                    // Raised before use, so each offer has a higher number than the one before it.
                    M.Count = ++Self->UserMoveCount;
                    M.Jump = Self->GetCharacterMovement()->IsFalling();
                    M.Goal = Self->GetGoal();
                    M.Location = Self->GetActorLocation();
                    M.Direction = Self->GetActorRotation();
                    std::printf("  %5.2f s  offer #%d: speed %3.0f, rate %.1f/s, at (%.0f, %.0f, %.0f) facing %.0f%s\n",
                                Demo().Clock, M.Count, Self->GetSpeed(), Self->NetworkHZ, M.Location.X, M.Location.Y,
                                M.Location.Z, M.Direction.Yaw, M.Jump ? ", in the air" : "");
                    // Only queued here. The remote avatar gets the sample after the tick, not in
                    // the middle of the local avatar's update.
                    Demo().Outbox.push_back(M);
                })
            .Default("TargetArmLengthMinMax", FVector2D(150.f, 600.f));
        C.Local = Register(Local);

        FContentClass Remote("BP_RemoteAvatar", AZOLOtherGamePlayerCharacter::StaticClass());
        Remote.Default("Type", EPlayerType::Other).On("UserConstructionScript", [](FContentCall& Call) {
            Call.GetSelfAs<AActor>()->SetActorHiddenInGame(true);
        });
        C.Remote = Register(Remote);

        FContentClass Hud("WBP_Hud", UZOLUserWidget::StaticClass());
        Hud.Default("ShowVirtualJoystick", true);
        C.Hud = Register(Hud);
        return C;
    }();
    return Classes;
}

// The scripted player: what the keyboard and mouse report at each frame.
void ScriptInput(APlayerController* PC, int Frame, AZOLMyGamePlayerCharacter* Local)
{
    auto Press = [&](const FKey& K) { PC->InputKey(K, IE_Pressed); };
    auto Release = [&](const FKey& K) { PC->InputKey(K, IE_Released); };
    // Keys are reported as edges: W goes down at frame 5 and counts as held until frame 80, so
    // zoom, turn and jump happen while walking. The mouse turn after the switch adds 15 frames of
    // 2.4, 36 in all.
    switch (Frame)
    {
    case 5: Press(EKeys::W); break;
    case 20: PC->InputAxis(EKeys::MouseWheelAxis, -5.f); break;
    case 60: Press(EKeys::SpaceBar); break;
    case 61: Release(EKeys::SpaceBar); break;
    case 80: Release(EKeys::W); break;
    case 95: Press(EKeys::LeftMouseButton); break;
    case 96: Release(EKeys::LeftMouseButton); break;
    case 112: Press(EKeys::RightMouseButton); break;
    case 124: Release(EKeys::RightMouseButton); break;
    // Placed between the guard's release at 124 and the next key at 135, so that no other scripted
    // input blurs the jump in position.
    case 130:
        // A portal of the level carries the avatar far away.
        Local->TeleportTo(Local->GetActorLocation() + FVector(1200.f, 0.f, 0.f), Local->GetActorRotation());
        std::printf("  %5.2f s  a portal moves the local avatar 1200 units\n", Demo().Clock);
        break;
    case 135: Press(EKeys::D); break;
    case 150: Release(EKeys::D); break;
    default: break;
    }
    // Turning right by mouse for half a second.
    if (Frame >= 30 && Frame < 45) PC->InputAxis(EKeys::MouseX, 2.4f);
}

// What the remote avatar did since the last look, told once per change.
struct FFollowWatch
{
    // Location at the previous look. It is compared only once the avatar has been shown, so its
    // starting value has no effect.
    FVector Last;
    // The three flags hold what was last printed; a line appears only when the avatar no longer
    // matches them.
    bool bShown = false;
    bool bArrived = false;
    bool bInAir = false;
    void Look(AZOLOtherGamePlayerCharacter* R)
    {
        const float Clock = Demo().Clock;
        const FVector Now = R->GetActorLocation();
        if (R->GetCharacterMovement()->IsFalling() != bInAir)
        {
            bInAir = !bInAir;
            std::printf("  %5.2f s  remote avatar %s\n", Clock, bInAir ? "jumps" : "lands");
        }
        if (!bShown && !R->IsHidden())
        {
            bShown = true;
            std::printf("  %5.2f s  remote avatar placed at (%.0f, %.0f, %.0f) and shown\n", Clock, Now.X, Now.Y,
                        Now.Z);
        }
        else if (bShown && FVector::Dist(Now, Last) > 100.f)
        {
            // More than 100 units in one frame would be over 3000 units a second, too fast for a
            // walk. The frame of the first placement takes the branch above and is not counted as
            // such a move.
            std::printf("  %5.2f s  remote avatar was %.0f units from its goal: moved there at once\n", Clock,
                        FVector::Dist(Now, Last));
        }
        const FVector Goal = R->GetGoal();
        // Measured on the ground plane, so a jump does not count as distance. With 30 units left
        // in X and 40 in Y the result is 50, which is not near.
        const float Away = std::sqrt((Goal.X - Now.X) * (Goal.X - Now.X) + (Goal.Y - Now.Y) * (Goal.Y - Now.Y));
        const bool bNear = Away < 16.f;
        // bArrived starts out false, so the "walks" line can come only after a first arrival.
        if (bShown && bNear != bArrived)
        {
            if (bNear)
                std::printf("  %5.2f s  remote avatar reached its goal, turns to %.0f\n", Clock,
                            R->GetLastMovement().Direction.Yaw);
            else std::printf("  %5.2f s  remote avatar walks toward its goal, %.0f units away\n", Clock, Away);
            bArrived = bNear;
        }
        Last = Now;
    }
};
} // namespace

void RunAvatarDemo(FEngineLoop& Loop)
{
    const FDemoClasses& Classes = DefineClasses();
    if (!Classes.GameMode || !Classes.Local || !Classes.Remote || !Classes.Hud) return;
    // The state is static; without this a second run would start with the old clock and any
    // samples left over.
    Demo() = FDemoState();

    std::printf("avatars: opening level \"Avatars\"\n");
    UGameplayStatics::OpenLevel(Loop.GetWorld(), "Avatars");
    Loop.Tick(FrameTime);
    // Fetched after the tick that carries out the travel; a world pointer taken earlier would be
    // the old level's.
    UWorld* World = Loop.GetWorld();
    auto* Mode = Cast<AZOLGameModeBase>(World->GetAuthGameMode());
    auto* PC = Cast<AZOLMyPlayerController>(World->GetFirstPlayerController());
    if (!Mode || !PC)
    {
        std::printf("avatars: the level has no game mode of the game or no local controller\n");
        return;
    }
    std::printf("  game mode %s spawned controller %s\n", Mode->GetClass()->GetName().c_str(),
                PC->GetClass()->GetName().c_str());

    const FTransform Start(FVector(0.f, 0.f, 88.f));
    auto* Local = World->SpawnActor<AZOLMyGamePlayerCharacter>(Classes.Local, Start, "LocalAvatar");
    // Spawned deferred so that the name and player number are in place before FinishSpawning
    // completes construction and play begins for the actor.
    auto* Remote = World->SpawnActorDeferred<AZOLOtherGamePlayerCharacter>(
        Classes.Remote, FTransform(FVector(0.f, 0.f, 88.f)), "RemoteAvatar");
    if (!Local || !Remote) return;
    Remote->PlayerDocument.Name = "Remote";
    Remote->PhotonPlayerNr = 2;
    Remote->FinishSpawning(FTransform(FVector(0.f, 0.f, 88.f)));
    std::printf("  local avatar spawned, possessed by %s; input %s\n",
                Local->GetController() ? Local->GetController()->GetClass()->GetName().c_str() : "nobody",
                PC->InputEnable ? "on" : "off");

    auto* Hud = NewObject<UZOLUserWidget>(World, Classes.Hud, "Hud");
    Mode->PushWidget(Hud, false);
    std::printf("  page %s active: avatar input %s, touch joystick %s\n", Hud->GetName().c_str(),
                PC->InputEnable ? "on" : "off", PC->IsVirtualJoystickVisible() ? "shown" : "hidden");

    std::printf("avatars: five seconds of input at 30 frames a second\n");
    FFollowWatch Watch;
    // 165 frames are 5.5 s. The last key is released at frame 150, which leaves the follower 15
    // frames to catch up.
    for (int Frame = 0; Frame < 165; ++Frame)
    {
        // Before the tick, so that this frame's tick can already act on the input.
        ScriptInput(PC, Frame, Local);
        Loop.Tick(FrameTime);
        Demo().Clock += FrameTime;
        // The offers of this frame reach the remote copy (the network would carry them).
        while (!Demo().Outbox.empty())
        {
            Remote->SetUserMovement(Demo().Outbox.front());
            Demo().Outbox.pop_front();
        }
        // Comes last: the goal may be from an offer delivered just now, while the position is the
        // one the tick left.
        Watch.Look(Remote);
    }
    const FVector L = Local->GetActorLocation(), R = Remote->GetActorLocation();
    std::printf("avatars: local at (%.0f, %.0f) facing %.0f, remote at (%.0f, %.0f) facing %.0f, %d samples applied\n",
                L.X, L.Y, Local->GetActorRotation().Yaw, R.X, R.Y, Remote->GetActorRotation().Yaw,
                Remote->GetLastCount());
    // Undoes the PushWidget above, so the game mode's page stack is left as it was found.
    Mode->PopWidget(1);
}
