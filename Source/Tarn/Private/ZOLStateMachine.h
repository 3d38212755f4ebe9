// The state-machine shape shared by the start-up game mode, the avatar and the realtime game
// mode: a first-in first-out queue of requested states, a current state, and one Blueprint
// event per state, raised with (Mode, DeltaTime).
#pragma once

#include <array>

#include "UObject/BlueprintEvent.h"
#include "ZOLDefinedEnum.h"

// A state's Blueprint event: raised with (Mode, DeltaTime).
using FStateEvent = TBlueprintEvent<void(EGameTickMode, float)>;
constexpr FStateEvent StateEvent(const char* Name, uint32 Flags = FUNC_None)
{
    return FStateEvent(Name, Flags, "Mode", "DeltaTime");
}

template <typename EState>
class TZOLStateMachine
{
public:
    static constexpr size_t NumStates = static_cast<size_t>(EnumCount<EState>());
    // One event per state, in value order. Events have no default, so a table built short
    // does not compile.
    using FEventTable = std::array<FStateEvent, NumStates>;

    static void RegisterEvents(FClassBuilder& B, const FEventTable& Events)
    {
        for (const FStateEvent& Event : Events) B.Event(Event);
    }

    TZOLStateMachine(UObject& InOwner, TArray<EState>& InQueue, EState& InCurrent, const FEventTable& InEvents)
        : Owner(InOwner), Queue(InQueue), Current(InCurrent), Events(InEvents)
    {
    }

    // Appends a state to the queue. A value outside the enumeration is refused: it would
    // index past the table.
    bool Request(EState State)
    {
        if (!IsState(State)) return false;
        Queue.Add(State);
        return true;
    }

    // Takes the oldest queued state, if any: the current state's event receives Leave, the
    // new one's Enter, and the new state becomes current.
    bool TakeNext()
    {
        // Values that never were states (written past Request) are dropped unseen.
        while (Queue.Num() > 0 && !IsState(Queue[0])) Queue.RemoveAt(0);
        if (Queue.Num() == 0) return false;
        // By value: a handler may append to the queue and move its storage.
        const EState Next = Queue[0];
        Raise(Current, EGameTickMode::Leave, 0.f);
        Raise(Next, EGameTickMode::Enter, 0.f);
        Current = Next;
        if (Queue.Num() > 0) Queue.RemoveAt(0);
        return true;
    }

    void TickCurrent(float DeltaTime) { Raise(Current, EGameTickMode::Tick, DeltaTime); }

    // One frame: at most one transition, then the current state's tick.
    void Step(float DeltaTime)
    {
        TakeNext();
        TickCurrent(DeltaTime);
    }

    // Feeds any mode (inputs and actions too) into the current state's event.
    void Feed(EGameTickMode Mode, float Value) { Raise(Current, Mode, Value); }

    static bool IsState(EState State) { return static_cast<size_t>(State) < NumStates; }

private:
    void Raise(EState State, EGameTickMode Mode, float DeltaTime)
    {
        if (!IsState(State)) return;
        Events[static_cast<size_t>(State)](&Owner, Mode, DeltaTime);
    }

    UObject& Owner;
    TArray<EState>& Queue;
    EState& Current;
    const FEventTable& Events;
};
