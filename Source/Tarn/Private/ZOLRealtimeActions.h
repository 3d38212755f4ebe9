// The realtime actions, one row each: the mode's sender and the parameter its body carries, the
// message's command (which is its reliability) and minor command, what the body holds, and the
// event a receiver raises with the sender's number. The senders, the receiver, the registration
// of the events, the fuzz target and the demo's verdict all read this table.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>

#include "PhotonGameMode.h"
#include "ZOLMOMessage.pb.h"
#include "ZOLPayload.h"
#include "ZOLRealtimeMessage.h"

enum class ERealtimeAction : uint8
{
    Emote,
    Attack,
    Guard,
    ApplyDamage,
    UnderAttack,
    Death,
    Riding,
    Movement,
    Count,
};
inline constexpr std::size_t NumRealtimeActions = static_cast<std::size_t>(ERealtimeAction::Count);

enum class ERealtimeBody : uint8
{
    None,
    Decimal,   // a whole number as decimal text
    Hit,       // FHit as JSON
    HitReturn, // FHitReturn as JSON
    Movement,  // FUserMovement as JSON, compressed
};

namespace RealtimeActions
{
// The body an event's signature takes: (PlayerNr) alone, or (PlayerNr, value).
template <typename Sig>
struct TBodyOf;
template <>
struct TBodyOf<void(int32)>
{
    static constexpr ERealtimeBody Value = ERealtimeBody::None;
};
template <>
struct TBodyOf<void(int32, int32)>
{
    static constexpr ERealtimeBody Value = ERealtimeBody::Decimal;
};
template <>
struct TBodyOf<void(int32, const FHit&)>
{
    static constexpr ERealtimeBody Value = ERealtimeBody::Hit;
};
template <>
struct TBodyOf<void(int32, const FHitReturn&)>
{
    static constexpr ERealtimeBody Value = ERealtimeBody::HitReturn;
};
template <>
struct TBodyOf<void(int32, const FUserMovement&)>
{
    static constexpr ERealtimeBody Value = ERealtimeBody::Movement;
};

template <const auto& Event>
inline constexpr ERealtimeBody BodyOf = TBodyOf<typename std::remove_cvref_t<decltype(Event)>::FSignature>::Value;

// Reads the body as the event's parameter and raises the event; a body that cannot be read
// (a movement that does not inflate) raises nothing.
template <const auto& Event>
void Raise(APhotonGameMode& Mode, int32 Sender, const ZOLMOMessage& Message)
{
    constexpr ERealtimeBody Body = BodyOf<Event>;
    if constexpr (Body == ERealtimeBody::None) Event(&Mode, Sender);
    else if constexpr (Body == ERealtimeBody::Decimal)
        Event(&Mode, Sender, ZOLRealtimeMessage::ReadDecimal(ZOLRealtimeMessage::BodyText(Message)));
    else if constexpr (Body == ERealtimeBody::Hit)
    {
        FHit Hit;
        JsonToHit(Hit, FString(ZOLRealtimeMessage::BodyText(Message)));
        Event(&Mode, Sender, Hit);
    }
    else if constexpr (Body == ERealtimeBody::HitReturn)
    {
        FHitReturn HitReturn;
        JsonToHitReturn(HitReturn, FString(ZOLRealtimeMessage::BodyText(Message)));
        Event(&Mode, Sender, HitReturn);
    }
    else
    {
        if (Message.body().empty()) return;
        const std::string Json = DecompressString(Message.body());
        if (Json.empty()) return;
        FUserMovement Movement;
        JsonToUserMovement(Movement, FString(Json));
        Event(&Mode, Sender, Movement);
    }
}

template <const auto& Event>
void Register(FClassBuilder& B)
{
    B.Event(Event);
}
} // namespace RealtimeActions

struct FRealtimeAction
{
    using FRaise = void (*)(APhotonGameMode&, int32 Sender, const ZOLMOMessage&);
    using FRegister = void (*)(FClassBuilder&);

    // No default: a table built short does not compile.
    constexpr FRealtimeAction(ERealtimeAction InAction, const char* InSend, const char* InSendArg,
                              ZOLMOMessage::Cmd InCmd, int32 InMinorCmd, ERealtimeBody InBody, const char* InEvent,
                              const char* InEventArg, FRaise InRaise, FRegister InRegister)
        : Action(InAction), Send(InSend), SendArg(InSendArg), Cmd(InCmd), MinorCmd(InMinorCmd), Body(InBody),
          Event(InEvent), EventArg(InEventArg), RaiseEvent(InRaise), RegisterEvent(InRegister)
    {
    }

    constexpr bool IsReliable() const { return Cmd == ZOLMOMessage::kSendReliableMessageToAll; }

    ERealtimeAction Action;
    // The mode's Blueprint-callable sender, and its parameter the body carries (null: none).
    const char* Send;
    const char* SendArg;
    ZOLMOMessage::Cmd Cmd;
    int32 MinorCmd;
    ERealtimeBody Body;
    // The event raised on receipt and its parameter the body fills; null when nothing is raised.
    const char* Event;
    const char* EventArg;
    FRaise RaiseEvent;
    FRegister RegisterEvent;
};

namespace RealtimeActions
{
inline constexpr ZOLMOMessage::Cmd Reliable = ZOLMOMessage::kSendReliableMessageToAll;
inline constexpr ZOLMOMessage::Cmd Unreliable = ZOLMOMessage::kSendUnreliableMessageToAll;

// A row whose receipt raises Event; the body is what the event's signature takes.
template <const auto& Event>
constexpr FRealtimeAction Raising(ERealtimeAction Action, const char* Send, const char* SendArg, ZOLMOMessage::Cmd Cmd,
                                  int32 MinorCmd)
{
    constexpr ERealtimeBody Body = BodyOf<Event>;
    const char* EventArg = Body == ERealtimeBody::None ? nullptr : Event.ParamNames.back();
    return FRealtimeAction(Action, Send, SendArg, Cmd, MinorCmd, Body, Event.Name, EventArg, &Raise<Event>,
                           &Register<Event>);
}

// A row that is sent but raises nothing where it arrives.
constexpr FRealtimeAction Unraised(ERealtimeAction Action, const char* Send, const char* SendArg, ZOLMOMessage::Cmd Cmd,
                                   int32 MinorCmd, ERealtimeBody Body)
{
    return FRealtimeAction(Action, Send, SendArg, Cmd, MinorCmd, Body, nullptr, nullptr, nullptr, nullptr);
}

using M = APhotonGameMode;
// In the order of ERealtimeAction.
inline constexpr std::array<FRealtimeAction, NumRealtimeActions> Table = {
    Raising<M::EvUpdateParticipantEmote>(ERealtimeAction::Emote, "SendEmote", "Emote", Reliable, 3),
    Raising<M::EvUpdateParticipantAttack>(ERealtimeAction::Attack, "SendAttack", "SectionIndex", Reliable, 4),
    Raising<M::EvUpdateParticipantGuard>(ERealtimeAction::Guard, "SendGuard", nullptr, Reliable, 5),
    Raising<M::EvUpdateApplyDamage>(ERealtimeAction::ApplyDamage, "SendApplyDamage", "InHit", Reliable, 6),
    Raising<M::EvUpdateUnderAttack>(ERealtimeAction::UnderAttack, "SendUnderAttack", "InHitReturn", Reliable, 7),
    Raising<M::EvUpdateDeath>(ERealtimeAction::Death, "SendDeath", nullptr, Reliable, 8),
    Unraised(ERealtimeAction::Riding, "SendRiding", "Vehicle", Reliable, 9, ERealtimeBody::Decimal),
    Raising<M::EvUpdateParticipantMovement>(ERealtimeAction::Movement, "SendUserMovement", "InUserMovement", Unreliable,
                                            1),
};

constexpr bool SameText(const char* A, const char* B)
{
    if (!A || !B) return A == B;
    for (; *A && *A == *B; ++A, ++B)
    {
    }
    return *A == *B;
}

// Each row in its action's place, each (command, minor command) once, each event once, a
// sender parameter exactly where there is a body.
constexpr bool IsWellFormed()
{
    for (std::size_t I = 0; I < Table.size(); ++I)
    {
        const FRealtimeAction& A = Table[I];
        if (static_cast<std::size_t>(A.Action) != I) return false;
        if ((A.SendArg == nullptr) != (A.Body == ERealtimeBody::None)) return false;
        for (std::size_t J = I + 1; J < Table.size(); ++J)
        {
            if (A.Cmd == Table[J].Cmd && A.MinorCmd == Table[J].MinorCmd) return false;
            if (A.Event && SameText(A.Event, Table[J].Event)) return false;
        }
    }
    return true;
}
static_assert(IsWellFormed(), "the realtime action table is out of order or names a message or event twice");

// The number of actions whose receipt raises an event.
constexpr int32 NumRaising()
{
    int32 N = 0;
    for (const FRealtimeAction& A : Table) N += A.Event != nullptr;
    return N;
}
} // namespace RealtimeActions

constexpr const FRealtimeAction& RealtimeAction(ERealtimeAction Action)
{
    return RealtimeActions::Table[static_cast<std::size_t>(Action)];
}

// The row a received message names; null for any other command and minor command.
constexpr const FRealtimeAction* FindRealtimeAction(ZOLMOMessage::Cmd Cmd, int32 MinorCmd)
{
    for (const FRealtimeAction& A : RealtimeActions::Table)
        if (A.Cmd == Cmd && A.MinorCmd == MinorCmd) return &A;
    return nullptr;
}
