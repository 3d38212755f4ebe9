/*
 * Plays one player's side of a two-player session from a fixed script and writes a timeline of
 * what was sent and received. RunPlay resets the shared FPlayState, has DefineContent register the
 * content classes, starts the engine and then ticks it at a steady pace. The mode's state handlers
 * and delegate handlers drive each other: a state's entry makes a request, and the answering
 * delegate moves to the next state. Once joined, RunScript sends the actions when they fall due.
 * Handlers never stop the loop themselves; they set bFailed or FinishedAt, which the loop reads
 * before each frame.
 */
#include "Play.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Engine/World.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/SaveGame.h"
#include "Kismet/GameplayStatics.h"
#include "PhotonGameMode.h"
#include "TarnProjectConfig.h"
#include "Singleton.h"
#include "UObject/Content.h"
#include "ZOLMyGamePlayerCharacter.h"
#include "ZOLMyPlayerController.h"
#include "ZOLOtherGamePlayerCharacter.h"
#include "ZOLPayload.h"
#include "ZOLRealtimeActions.h"
#include "ZOLSpawnPoint.h"
#include "ZOLUserWidget.h"

namespace
{
using json = nlohmann::json;
constexpr float FrameTime = 1.f / 60.f;
// The application version both players connect with: rooms meet only within one version.
constexpr const char* ServerTag = "tarn-play";
constexpr float RejoinDelay = 0.5f;
// Play time the loop goes on ticking after the run is finished, so that the last messages still
// get frames to travel in.
constexpr float Linger = 0.5f;

// The shared actions, in the order the script sends them, seconds after the other player was
// first seen.
enum class EAction
{
    // The values index ActionTimes and RunScript casts a running counter to this type, so the two
    // lists must keep the same order and length.
    Emote,
    Attack,
    Guard,
    ApplyDamage,
    UnderAttack,
    Death,
    Riding,
};
// Must rise: RunScript stops at the first time that is not due, so an earlier time placed after a
// later one would wait behind it.
constexpr float ActionTimes[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f};
// The script's length lies past the last action (1.4), the last chat line (1.5) and the end of the
// walk (2.0), so a finished script has reached all of these times.
constexpr float WalkFrom = 0.1f, WalkUntil = 2.0f, ScriptLength = 2.5f;
// Chat lines, seconds after the other player was first seen (sent once the chat is joined).
constexpr float ChatTimes[] = {0.3f, 0.9f, 1.5f};
constexpr int ChatLines = static_cast<int>(std::size(ChatTimes));
// What each player expects to receive: every action that raises an event (all but riding).
constexpr int ReceivedKindsWanted = RealtimeActions::NumRaising();

// The state of the one run in this process. The content handlers reach it through Play() rather
// than by capture, and RunPlay replaces it whole at the start.
struct FPlayState
{
    FPlayOptions Options;
    // Simulated time, the sum of the frame steps, not the time on the wall. Every other time kept
    // here is a reading of it.
    float Clock = 0.f;
    // Zero means that no room has been entered: a joiner may then retry a missing room, and a run
    // that ends with it still zero has failed.
    int32 LocalNr = 0;
    int32 OtherNr = 0;
    // Negative until the first other player is announced. The script's times count from here, and
    // later announcements do not move it.
    float MetAt = -1.f;
    int NextAction = 0;
    int NextChat = 0;
    // Lines this player sent whose echo has not come back yet: a received line is the other's
    // unless it is one of these, which also tells two players of the same name apart.
    std::multiset<std::string> OwnLinesInFlight;
    // Chat lines received from the other player.
    int OtherChatLines = 0;
    // Event names, not events: ten movement samples count as one kind. The size is compared with
    // ReceivedKindsWanted.
    std::set<std::string> ReceivedKinds;
    bool bOtherLeft = false;
    // Negative while the run still has work to do; set once, and the linger time counts from it.
    float FinishedAt = -1.f;
    bool bFailed = false;
    // Why the run could not play, for standard error.
    std::string Reason;
    // Where the JSON lines go: the process's standard output, which nothing else writes to
    // while it runs with --json.
    std::FILE* JsonOut = nullptr;
    // Written by RunScript during a tick and turned into a key press or release by the loop before
    // the next one.
    bool bWalking = false;
    // Weak, so that it does not keep the avatar alive; it reads as null once the actor is gone,
    // and users must check.
    TWeakObjectPtr<AZOLMyGamePlayerCharacter> Local;
    UClass* LocalClass = nullptr;
    UClass* RemoteClass = nullptr;
};
FPlayState& Play()
{
    static FPlayState State;
    return State;
}

// The engine writes well-formed JSON; anything else is shown as null rather than as a value
// that would not print.
json StructJson(const FString& Text)
{
    // The third argument turns exceptions off: text such as "{" gives a discarded value, which is
    // replaced by null here.
    json Parsed = json::parse(Text, nullptr, false);
    return Parsed.is_discarded() ? json() : Parsed;
}

// A peer's bytes may be any bytes: what is not UTF-8 is written as U+FFFD, never refused.
std::string Dump(const json& Value) { return Value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Only the first reason is kept, since a later failure is often a consequence of it. Calling this
// merely marks the run; the caller carries on, and the loop ends before its next frame.
void Fail(const std::string& Reason)
{
    FPlayState& P = Play();
    if (!P.bFailed) P.Reason = Reason;
    P.bFailed = true;
}

// One line of the timeline: what the content received (an event or a delegate) or sent.
void Line(const char* Kind, const std::string& Name, const json& Args, const json& Extra = json::object())
{
    FPlayState& P = Play();
    if (P.Options.bJson)
    {
        // Kind is itself the key, so a line holds either "event" or "sent" with the name as its
        // value. Time is rounded to milliseconds, and Extra's entries land beside "args", not
        // inside it.
        json L = {
            {"t", std::round(P.Clock * 1000.f) / 1000.f}, {"player", P.Options.Name}, {Kind, Name}, {"args", Args}};
        for (const auto& [Key, Value] : Extra.items()) L[Key] = Value;
        std::fprintf(P.JsonOut, "%s\n", Dump(L).c_str());
        // Flushed line by line, so that a program reading through a pipe sees each one as it
        // happens.
        std::fflush(P.JsonOut);
        return;
    }
    std::string Text;
    // The text form prints Args alone; what is passed as Extra, such as "applied", shows only in
    // the JSON form.
    for (const auto& [Key, Value] : Args.items()) Text += " " + Key + "=" + Dump(Value);
    std::printf("%6.2f s  %-8s %-5s %s%s\n", P.Clock, P.Options.Name.c_str(), Kind, Name.c_str(), Text.c_str());
    std::fflush(stdout);
}

// Takes the name from the delegate's signature, so the timeline shows the delegate type and not
// the name of the content function bound to it.
template <typename D>
std::string DelegateName()
{
    return D::StaticSignature()->GetName();
}

template <typename E>
std::string EnumName(E Value)
{
    return StaticEnum<E>()->GetNameStringByValue(static_cast<int64>(Value));
}

// Null when the mode knows no character by that number, as before the avatar is spawned; callers
// test for it.
AZOLOtherGamePlayerCharacter* Avatar(APhotonGameMode* Mode, int32 PlayerNr)
{
    AZOLOtherGamePlayerCharacter* Found = nullptr;
    return Mode->FindOtherPlayerCharacterByID(PlayerNr, Found) ? Found : nullptr;
}

// Runs at each entry into the connecting state, so a joiner's retry comes through here again. The
// function names given to BindDelegate must be ones DefineContent registers on the mode. The
// answer arrives later, in OnDelegate.
void EnterRoom(APhotonGameMode* Mode)
{
    FPlayState& P = Play();
    if (P.Options.bCreate)
        Mode->CreateRoom(P.Options.Room, BindDelegate<FPhotonCreateRoomReturn>(Mode, "OnCreated"),
                         BindDelegate<FPhotonErrorReturn>(Mode, "OnError"));
    else
        Mode->JoinRoom(P.Options.Room, BindDelegate<FPhotonJoinRoomReturn>(Mode, "OnJoined"),
                       BindDelegate<FPhotonErrorReturn>(Mode, "OnError"));
}

// Each case sends first and then writes the same values to the timeline. A "sent" line therefore
// says that the call was made, not that the other player received anything.
void SendAction(APhotonGameMode* Mode, EAction Action)
{
    FPlayState& P = Play();
    switch (Action)
    {
    case EAction::Emote:
        Mode->SendEmote(3);
        Line("sent", "SendEmote", {{"Emote", 3}});
        break;
    case EAction::Attack:
        Mode->SendAttack(-2);
        Line("sent", "SendAttack", {{"SectionIndex", -2}});
        break;
    case EAction::Guard:
        Mode->SendGuard();
        Line("sent", "SendGuard", json::object());
        break;
    case EAction::ApplyDamage:
    {
        FHit Hit;
        Hit.DamagePoint = 15;
        Hit.Radius = 120.f;
        // Without a living local avatar the hit is still sent, with the location FHit starts out
        // with.
        if (AZOLMyGamePlayerCharacter* Local = P.Local.Get()) Hit.Location = Local->GetActorLocation();
        Hit.CauserPhotonNr = P.LocalNr;
        Mode->SendApplyDamage(Hit);
        Line("sent", "SendApplyDamage", {{"InHit", StructJson(HitToJson(Hit))}});
        break;
    }
    case EAction::UnderAttack:
    {
        // The roles are the reverse of those in the ApplyDamage case: here this player is the one
        // hit and the other player is the causer.
        FHitReturn HitReturn;
        HitReturn.OverlapedPhotonNr = P.LocalNr;
        HitReturn.CauserPhotonNr = P.OtherNr;
        Mode->SendUnderAttack(HitReturn);
        Line("sent", "SendUnderAttack", {{"InHitReturn", StructJson(HitReturnToJson(HitReturn))}});
        break;
    }
    case EAction::Death:
        Mode->SendDeath();
        Line("sent", "SendDeath", json::object());
        break;
    // The one action that raises no event at the other end, so ReceivedKindsWanted leaves it out.
    case EAction::Riding:
        Mode->SendRiding(1);
        Line("sent", "SendRiding", {{"Vehicle", 1}});
        break;
    }
}

// The script of the joined state: the actions one by one, a walk, and the end of the run.
void RunScript(APhotonGameMode* Mode)
{
    FPlayState& P = Play();
    // Nothing is due until another player is there to receive it.
    if (P.MetAt < 0.f) return;
    const float Since = P.Clock - P.MetAt;
    // Sends everything that has fallen due: with two actions sent and 0.61 s gone, the guard (0.6)
    // goes out and the loop stops at 0.8. The counter moves before the send, so no action is
    // repeated.
    while (P.NextAction < static_cast<int>(std::size(ActionTimes)) && Since >= ActionTimes[P.NextAction])
        SendAction(Mode, static_cast<EAction>(P.NextAction++));
    // Lines that fall due before the chat is joined wait for it. If it joins at 1.0 s, the lines
    // for 0.3 and 0.9 go out in the same tick and the third follows at 1.5.
    while (P.NextChat < ChatLines && Since >= ChatTimes[P.NextChat] && Mode->IsJoinedChat())
    {
        const FString Text = FString::Printf("line %d from %s", ++P.NextChat, P.Options.Name.c_str());
        // This is the exact text the echo is expected to have, sender's name in brackets first. It
        // is recorded before the send so that an echo can't arrive unknown and be counted as the
        // other player's line.
        P.OwnLinesInFlight.insert("[" + P.Options.Name + "] " + Text);
        Mode->SendChatMessage(Text);
        Line("sent", "SendChatMessage", {{"InMessage", Text}});
    }
    P.bWalking = Since >= WalkFrom && Since < WalkUntil;
    // Keeps the first finishing time: setting it again on every tick would push the linger period
    // ahead for ever.
    if (P.FinishedAt >= 0.f) return;
    // The joiner ends once it has played its script and seen everything of the other's; the
    // creator stays until the other has gone.
    const bool bScriptDone = Since >= ScriptLength;
    // A joiner needs all four: 2.5 s since the meeting, every wanted kind of event, its own three
    // lines sent and three lines from the other. A creator looks only at whether the other has
    // left. If the condition never holds, Options.Seconds ends the run.
    const bool bFinished = P.Options.bCreate
                               ? P.bOtherLeft
                               : bScriptDone && static_cast<int>(P.ReceivedKinds.size()) >= ReceivedKindsWanted &&
                                     P.NextChat == ChatLines && P.OtherChatLines >= ChatLines;
    if (bFinished) P.FinishedAt = P.Clock;
}

// Builds the handler for all of the mode's bound functions and picks the branch by name when
// called. Only the pointer is captured, so Name must outlive the content class; callers pass
// string literals.
FContentHandler OnDelegate(const char* Name)
{
    return [Name](FContentCall& C) {
        FPlayState& P = Play();
        auto* Mode = C.GetSelfAs<APhotonGameMode>();
        const FString Function(Name);
        if (Function == "OnConnect")
        {
            Line("event", DelegateName<FPhotonConnectReturn>(),
                 {{"ErrorCode", EnumName(C.Get<EPhotonErrorCode>("ErrorCode"))}});
            // Entering this state is what creates or joins the room, so no room is asked for
            // before the connection has been answered.
            Mode->ChangeFSMState(EPhotonGameState::EConnecting, 0.f);
        }
        else if (Function == "OnDisconnect")
        {
            const std::string Code = EnumName(C.Get<EPhotonErrorCode>("ErrorCode"));
            Line("event", DelegateName<FPhotonDisconnectReturn>(), {{"ErrorCode", Code}});
            // Nothing plays on without the session: the run ends now, unless its part was done.
            if (P.FinishedAt < 0.f) Fail("the realtime session was lost (" + Code + ")");
            Mode->ChangeFSMState(EPhotonGameState::EDisconnected, 0.f);
        }
        else if (Function == "OnError")
        {
            const EPhotonErrorCode Code = C.Get<EPhotonErrorCode>("ErrorCode");
            Line("event", DelegateName<FPhotonErrorReturn>(), {{"ErrorCode", EnumName(Code)}});
            // A room that is not there yet may come: ask again a little later.
            if (P.Options.bJoin && P.LocalNr == 0 && Code == EPhotonErrorCode::GAME_DOES_NOT_EXIST)
                Mode->ChangeFSMState(EPhotonGameState::EConnecting, RejoinDelay);
            else
            {
                // Recorded before the state change, because entering the fatal state calls Fail
                // with a more general reason, and the first one stays.
                Fail("the realtime layer reported " + EnumName(Code));
                Mode->ChangeFSMStateWithErrorCode(EPhotonGameState::EFatalError, Code);
            }
        }
        else if (Function == "OnChatJoined" || Function == "OnChatError")
        {
            // A chat error is shown but does not fail the run. A joiner whose chat never joins
            // can't send its lines, so it plays until its time is up.
            Line("event",
                 Function == "OnChatJoined" ? DelegateName<FChatJoinReturn>() : DelegateName<FChatErrorReturn>(),
                 {{"ErrorCode", EnumName(C.Get<EChatErrorCode>("ErrorCode"))}});
        }
        else if (Function == "OnChatReceive")
        {
            const FString Message = C.Get<FString>("Message");
            Line("event", DelegateName<FChatReceiveReturn>(), {{"Message", Message}});
            if (auto Own = P.OwnLinesInFlight.find(Message); Own != P.OwnLinesInFlight.end())
                P.OwnLinesInFlight.erase(Own);
            else ++P.OtherChatLines;
        }
        else
        {
            // Creating and joining both end here. The number is stored before the state changes,
            // so the joined state's handlers already find it set.
            P.LocalNr = C.Get<int32>("LocalPlayerNr");
            Line("event",
                 Function == "OnCreated" ? DelegateName<FPhotonCreateRoomReturn>()
                                         : DelegateName<FPhotonJoinRoomReturn>(),
                 {{"LocalPlayerNr", P.LocalNr}});
            Mode->ChangeFSMStateWithRoomID(EPhotonGameState::EJoined, P.Options.Room);
        }
    };
}

// Builds the handler for one state. Ticks matter only in the joined state, which runs the script;
// apart from those, only the entry into a state is acted on.
FContentHandler OnState(EPhotonGameState State)
{
    return [State](FContentCall& C) {
        FPlayState& P = Play();
        auto* Mode = C.GetSelfAs<APhotonGameMode>();
        const EGameTickMode TickMode = C.Get<EGameTickMode>("Mode");
        if (TickMode == EGameTickMode::Tick)
        {
            if (State == EPhotonGameState::EJoined) RunScript(Mode);
            return;
        }
        if (TickMode != EGameTickMode::Enter) return;
        switch (State)
        {
        case EPhotonGameState::ELoading:
            // The realtime identity is the player's name.
            if (USingleton* S = USingleton::GetSingleton(Mode)) S->UserSession.Player.Name = P.Options.Name;
            Mode->Connect(ServerTag, P.Options.Name, BindDelegate<FPhotonConnectReturn>(Mode, "OnConnect"),
                          BindDelegate<FPhotonDisconnectReturn>(Mode, "OnDisconnect"),
                          BindDelegate<FPhotonErrorReturn>(Mode, "OnError"));
            // Asked for without waiting for the room connection. The two proceed independently,
            // which is why RunScript checks the chat before each line.
            Mode->JoinChat(P.Options.Name, BindDelegate<FChatJoinReturn>(Mode, "OnChatJoined"),
                           BindDelegate<FChatErrorReturn>(Mode, "OnChatError"),
                           BindDelegate<FChatReceiveReturn>(Mode, "OnChatReceive"));
            break;
        case EPhotonGameState::EConnecting: EnterRoom(Mode); break;
        case EPhotonGameState::EJoined: Mode->Spawn(); break;
        case EPhotonGameState::EDisconnected:
            // When OnDisconnect brought the mode here, its reason with the error code is already
            // recorded and stays. Once the run is finished, losing the session is no failure.
            if (P.FinishedAt < 0.f) Fail("the realtime session was lost");
            break;
        case EPhotonGameState::EFatalError: Fail("the realtime layer reported a fatal error"); break;
        default: break;
        }
    };
}

void OnParticipantEvent(FContentClass& Mode)
{
    Mode.On("BP_JoinParticipant", [](FContentCall& C) {
        FPlayState& P = Play();
        auto* Self = C.GetSelfAs<APhotonGameMode>();
        const int32 Nr = C.Get<int32>("PlayerNr");
        const FUserSession Session = C.Get<FUserSession>("OtherUserSession");
        Line("event", "BP_JoinParticipant",
             {{"PlayerNr", Nr}, {"OtherUserSession", StructJson(UserSessionToJson(Session))}});
        // Done before the check for an existing avatar, so the meeting counts whether or not one
        // has to be spawned.
        if (P.MetAt < 0.f) P.MetAt = P.Clock;
        P.OtherNr = Nr;
        if (Avatar(Self, Nr)) return; // every join announces the others again
        // Deferred, so that the number and the player document are in place before FinishSpawning
        // completes the actor.
        auto* Other = Self->GetWorld()->SpawnActorDeferred<AZOLOtherGamePlayerCharacter>(P.RemoteClass, FTransform());
        if (!Other) return;
        Other->PhotonPlayerNr = Nr;
        Other->PlayerDocument = Session.Player;
        Other->FinishSpawning(FTransform());
    });
    Mode.On("BP_LeaveParticipant", [](FContentCall& C) {
        const int32 Nr = C.Get<int32>("PlayerNr");
        Line("event", "BP_LeaveParticipant", {{"PlayerNr", Nr}});
        if (AZOLOtherGamePlayerCharacter* Other = Avatar(C.GetSelfAs<APhotonGameMode>(), Nr)) Other->Destroy();
        // Only the player met last counts as gone; the creator's run finishes on this flag.
        if (Nr == Play().OtherNr) Play().bOtherLeft = true;
    });
}

// The other player's actions land on the other player's avatar.
void OnActionEvents(FContentClass& Mode)
{
    // The part shared by the action events: writes the line with the sender's number added, notes
    // the kind and returns the sender's avatar. The kind counts even when there is no avatar. Each
    // handler captures this by value because it is called long after the function has returned.
    auto Received = [](FContentCall& C, const char* Event, json Args) {
        const int32 Nr = C.Get<int32>("PlayerNr");
        Args["PlayerNr"] = Nr;
        Line("event", Event, Args);
        Play().ReceivedKinds.insert(Event);
        return Avatar(C.GetSelfAs<APhotonGameMode>(), Nr);
    };
    Mode.On("BP_UpdateParticipantEmote", [Received](FContentCall& C) {
        const int32 Emote = C.Get<int32>("Emote");
        if (auto* A = Received(C, "BP_UpdateParticipantEmote", {{"Emote", Emote}})) A->SetEmote(Emote);
    });
    Mode.On("BP_UpdateParticipantAttack", [Received](FContentCall& C) {
        const int32 Index = C.Get<int32>("SectionIndex");
        if (auto* A = Received(C, "BP_UpdateParticipantAttack", {{"SectionIndex", Index}})) A->SetAttack(Index);
    });
    Mode.On("BP_UpdateParticipantGuard", [Received](FContentCall& C) {
        if (auto* A = Received(C, "BP_UpdateParticipantGuard", json::object())) A->SetGuard();
    });
    Mode.On("BP_UpdateApplyDamage", [Received](FContentCall& C) {
        const FHit Hit = C.Get<FHit>("Hit");
        if (auto* A = Received(C, "BP_UpdateApplyDamage", {{"Hit", StructJson(HitToJson(Hit))}}))
            A->SetApplyDamage(Hit);
    });
    Mode.On("BP_UpdateUnderAttack", [Received](FContentCall& C) {
        const FHitReturn HitReturn = C.Get<FHitReturn>("HitReturn");
        if (auto* A = Received(C, "BP_UpdateUnderAttack", {{"HitReturn", StructJson(HitReturnToJson(HitReturn))}}))
            A->SetHitReturn(HitReturn);
    });
    Mode.On("BP_UpdateDeath", [Received](FContentCall& C) {
        if (auto* A = Received(C, "BP_UpdateDeath", json::object())) A->SetDeath();
    });
    // Does not use Received: the sample must be applied before the line is written, since
    // "applied" reports the avatar's count afterwards. It is 0 when there is no avatar.
    Mode.On("BP_UpdateParticipantMovement", [](FContentCall& C) {
        const int32 Nr = C.Get<int32>("PlayerNr");
        const FUserMovement Movement = C.Get<FUserMovement>("Movement");
        AZOLOtherGamePlayerCharacter* A = Avatar(C.GetSelfAs<APhotonGameMode>(), Nr);
        if (A) A->SetUserMovement(Movement);
        Play().ReceivedKinds.insert("BP_UpdateParticipantMovement");
        // Whether the avatar took the sample: its last applied count.
        Line("event", "BP_UpdateParticipantMovement",
             {{"PlayerNr", Nr}, {"Movement", StructJson(UserMovementToJson(Movement))}},
             {{"applied", A ? A->GetLastCount() : 0}});
    });
}

// Registers the five content classes. The three that RunPlay needs go out through the parameters;
// the two avatar classes go into the play state, where the spawning handlers find them. False if
// any registration gave no class.
bool DefineContent(UClass*& OutMode, UClass*& OutPoint, UClass*& OutPage)
{
    FPlayState& P = Play();
    FContentClass Mode("BP_PlayMode", APhotonGameMode::StaticClass());
    Mode.Default("PlayerControllerClass", AZOLMyPlayerController::StaticClass());
    // Indexed by the value of EPhotonGameState, and the loop runs to that enum's count, so the
    // names must follow its order and there must be one for each state.
    const char* StateEvents[] = {"BP_NullState",    "BP_LoadingState",      "BP_ConnectingState", "BP_JoinedState",
                                 "BP_LeavingState", "BP_DisconnectedState", "BP_FatalErrorState"};
    for (int32 S = 0; S < EnumCount<EPhotonGameState>(); ++S)
        Mode.On(StateEvents[S], OnState(static_cast<EPhotonGameState>(S)));
    OnParticipantEvent(Mode);
    OnActionEvents(Mode);
    // These names are the ones given to BindDelegate elsewhere, and each signature must be that of
    // the delegate type bound to the name.
    Mode.Function("OnConnect", FPhotonConnectReturn::StaticSignature(), OnDelegate("OnConnect"))
        .Function("OnDisconnect", FPhotonDisconnectReturn::StaticSignature(), OnDelegate("OnDisconnect"))
        .Function("OnError", FPhotonErrorReturn::StaticSignature(), OnDelegate("OnError"))
        .Function("OnCreated", FPhotonCreateRoomReturn::StaticSignature(), OnDelegate("OnCreated"))
        .Function("OnJoined", FPhotonJoinRoomReturn::StaticSignature(), OnDelegate("OnJoined"))
        .Function("OnChatJoined", FChatJoinReturn::StaticSignature(), OnDelegate("OnChatJoined"))
        .Function("OnChatError", FChatErrorReturn::StaticSignature(), OnDelegate("OnChatError"))
        .Function("OnChatReceive", FChatReceiveReturn::StaticSignature(), OnDelegate("OnChatReceive"));

    // The local avatar walks on the input it is fed and shares its movement offers.
    FContentClass Local("BP_PlayLocalAvatar", AZOLMyGamePlayerCharacter::StaticClass());
    Local
        .On("BP_NullState",
            [](FContentCall& C) {
                // The first tick moves the avatar on to idle movement, the state whose handler
                // below takes the walking input.
                if (C.Get<EGameTickMode>("Mode") == EGameTickMode::Tick)
                    C.GetSelfAs<AZOLGamePlayerCharacter>()->ChangeFSMState(EPlayerState::EIdleMove);
            })
        .On("BP_IdleMoveState",
            [](FContentCall& C) {
                auto* Self = C.GetSelfAs<AZOLGamePlayerCharacter>();
                // In this mode the value named DeltaTime is used as the strength of the input. The
                // direction takes only the yaw, so looking up or down does not tilt the walk: a
                // yaw of 90 gives (0, 1, 0).
                if (C.Get<EGameTickMode>("Mode") == EGameTickMode::MoveForward)
                    Self->AddMovementInput(FRotator(0.f, Self->GetControlRotation().Yaw, 0.f).Vector(),
                                           C.Get<float>("DeltaTime"));
            })
        .On("BP_ReplicateMovement", [](FContentCall& C) {
            auto* Self = C.GetSelfAs<AZOLMyGamePlayerCharacter>();
            auto* Mode = Cast<APhotonGameMode>(Self->GetWorld()->GetAuthGameMode());
            // Movement is neither counted nor sent until another player has been met.
            if (!Mode || Play().MetAt < 0.f) return;
            FUserMovement M;
            // Raised before use, so each sample carries a higher number than the one before it.
            M.Count = ++Self->UserMoveCount;
            M.Jump = Self->GetCharacterMovement()->IsFalling();
            M.Goal = Self->GetGoal();
            M.Location = Self->GetActorLocation();
            M.Direction = Self->GetActorRotation();
            Mode->SendUserMovement(M);
            Line("sent", "SendUserMovement", {{"InUserMovement", StructJson(UserMovementToJson(M))}});
        });
    P.LocalClass = Local.Register();

    FContentClass Remote("BP_PlayRemoteAvatar", AZOLOtherGamePlayerCharacter::StaticClass());
    Remote.Default("Type", EPlayerType::Other);
    P.RemoteClass = Remote.Register();

    // The level's spawn points bring the local avatar in.
    FContentClass Point("BP_PlaySpawnPoint", AZOLSpawnPoint::StaticClass());
    Point.On("SPawn", [](FContentCall& C) {
        auto* Self = C.GetSelfAs<AZOLSpawnPoint>();
        FTransform At = Self->GetActorTransform();
        Play().Local = Self->GetWorld()->SpawnActor<AZOLMyGamePlayerCharacter>(Play().LocalClass, At, "LocalAvatar");
    });
    OutPoint = Point.Register();

    FContentClass Page("WBP_PlayHud", UZOLUserWidget::StaticClass());
    Page.Default("ShowVirtualJoystick", true);
    OutPage = Page.Register();
    OutMode = Mode.Register();
    return OutMode && OutPoint && OutPage && P.LocalClass && P.RemoteClass;
}
} // namespace

// The steps depend on their order: output is set aside before anything can print, the save handler
// is in place before the start writes the options, and the mode class exists before the
// configuration names it.
int RunPlay(const FPlayOptions& Options)
{
    FPlayState& P = Play();
    P = FPlayState();
    P.Options = Options;
    if (Options.bJson)
    {
        // Standard output carries the JSON lines alone: whatever else the process writes there
        // (the realtime layer's trace lines) goes to standard error.
        std::fflush(stdout);
        // The copy must be taken first: dup2 then points the standard output descriptor at
        // standard error, and this copy is the only way left to the original.
        const int JsonFd = ::dup(STDOUT_FILENO);
        P.JsonOut = JsonFd >= 0 ? ::fdopen(JsonFd, "w") : nullptr;
        if (!P.JsonOut || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        {
            std::fprintf(stderr, "tarn play: cannot set standard output aside for the JSON lines\n");
            return 1;
        }
    }
    FSaveGameSystem::SetSaveDirectory(Options.SaveDirectory);
    FSaveGameSystem::SetSaveFailureHandler([](const FString& Slot, const FString& Why) {
        std::fprintf(stderr, "tarn play: %s: slot \"%s\" cannot be saved: %s\n", Play().Options.Name.c_str(),
                     Slot.c_str(), Why.c_str());
        Fail("the options cannot be saved");
    });
    InitReflection();
    UClass *ModeClass = nullptr, *PointClass = nullptr, *PageClass = nullptr;
    if (!DefineContent(ModeClass, PointClass, PageClass)) return 1;

    FProjectConfig Config = MakeTarnProjectConfig();
    Config.GameDefaultMap = "Realtime";
    // Ties the level to the mode by its registered name, so that starting on this map brings up
    // the scripted mode.
    Config.MapGameModes.Add("Realtime", ModeClass->GetName());
    FEngineLoop Loop;
    if (!Loop.Init(Config)) return 1;
    UWorld* World = Loop.GetWorld();
    // The start writes the options back; a folder that takes no save ends the run before it plays.
    if (P.bFailed)
    {
        Loop.Exit();
        std::fprintf(stderr, "tarn play: %s: could not play: %s\n", Options.Name.c_str(), P.Reason.c_str());
        return 1;
    }
    auto* Mode = Cast<APhotonGameMode>(World->GetAuthGameMode());
    auto* PC = Cast<AZOLMyPlayerController>(World->GetFirstPlayerController());
    if (!Mode || !PC) return 1;
    for (const float X : {0.f, 300.f}) World->SpawnActor<AZOLSpawnPoint>(PointClass, FTransform(FVector(X, 0.f, 88.f)));
    Mode->PushWidget(NewObject<UZOLUserWidget>(World, PageClass, "Hud"), false);

    // Frames of the game at sixty a second, paced like a game's: the other player's process
    // runs beside this one.
    const auto FrameLength = std::chrono::microseconds(16667);
    // Each deadline is counted from the last deadline, not from the present time. If the first
    // frame takes 20 ms, the next is still due at about 33.3 ms, so the delay is made up instead
    // of adding to every later frame.
    auto NextFrame = std::chrono::steady_clock::now();
    bool bWasWalking = false;
    // Ends at the time limit, at a failure, or half a second after finishing: a run finished at
    // 6.0 s ticks on to about 6.5 s.
    while (P.Clock < Options.Seconds && !P.bFailed && !(P.FinishedAt >= 0.f && P.Clock - P.FinishedAt >= Linger))
    {
        // Only a change is passed on, one press and one release for the whole walk. The flag was
        // set in the previous tick, so the key follows one frame later.
        if (P.bWalking != bWasWalking) PC->InputKey(EKeys::W, P.bWalking ? IE_Pressed : IE_Released);
        bWasWalking = P.bWalking;
        Loop.Tick(FrameTime);
        P.Clock += FrameTime;
        NextFrame += FrameLength;
        std::this_thread::sleep_until(NextFrame);
    }
    // Running out of time is a normal end once a room has been entered, and a failure before that.
    if (!P.bFailed && P.LocalNr == 0) Fail("no room was entered in " + Dump(Options.Seconds) + " s");
    // Must come before the result is read: a save that fails here calls Fail and turns the exit
    // code to 1.
    Loop.Exit(); // saves the options once more
    if (!Options.bJson)
        std::printf("%6.2f s  %-8s %s\n", P.Clock, Options.Name.c_str(), P.bFailed ? "could not play" : "done");
    std::fflush(stdout);
    if (P.bFailed) std::fprintf(stderr, "tarn play: %s: could not play: %s\n", Options.Name.c_str(), P.Reason.c_str());
    return P.bFailed ? 1 : 0;
}
