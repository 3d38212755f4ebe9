/*
 * Offers content a set of static commands, each of which broadcasts one UTaskCommand event to the
 * implementers in the caller's world. A command passes its arguments to RelayToActors, which
 * gathers the actors with the interface, and Relay then raises the event on them one after
 * another; AddChatMessage gathers widgets instead. No state is kept between calls, and no result
 * comes back: a command with no implementers ends quietly. The handlers run inside the call, so
 * their effects are in place when the command returns.
 */
#include "TaskCommandExcutor.h"

#include "GameFramework/Actor.h"
#include "Kismet/GameplayStatics.h"
#include "Tarn.h"
#include "UMG/Widget.h"

IMPLEMENT_CLASS(UTaskCommandExcutor, TARN_PACKAGE)
void UTaskCommandExcutor::StaticRegisterNatives(FClassBuilder& B)
{
    // Content calls these as public functions with no pure flag, since their whole point is the
    // effect on the receivers.
    constexpr uint32 Callable = FUNC_BlueprintCallable | FUNC_Public;
    // The names follow the C++ parameters by position, context first, so a parameter added or
    // moved in a signature must be added or moved here as well. The definitions below shorten the
    // context to W, which does not change the registered name.
    B.Function<&AddChatMessage>("AddChatMessage", Callable, {"WorldContextObject", "Message"})
        .Function<&CreateZoomSession>("CreateZoomSession", Callable, {"WorldContextObject"})
        .Function<&InviteGuest>("InviteGuest", Callable, {"WorldContextObject"})
        .Function<&PlayYoutube>("PlayYoutube", Callable, {"WorldContextObject", "Playing"})
        .Function<&Rand>("Rand", Callable, {"WorldContextObject", "RandType"})
        .Function<&ReplicateApplyDamage>("ReplicateApplyDamage", Callable, {"WorldContextObject", "Hit"})
        .Function<&ReplicateAttack>("ReplicateAttack", Callable, {"WorldContextObject", "SectionIndex"})
        .Function<&ReplicateDeath>("ReplicateDeath", Callable, {"WorldContextObject"})
        .Function<&ReplicateEmote>("ReplicateEmote", Callable, {"WorldContextObject", "Emote"})
        .Function<&ReplicateGuard>("ReplicateGuard", Callable, {"WorldContextObject"})
        .Function<&ReplicateRiding>("ReplicateRiding", Callable, {"WorldContextObject", "Vehicle"})
        .Function<&ReplicateUnderAttack>("ReplicateUnderAttack", Callable, {"WorldContextObject", "HitReturn"})
        .Function<&ReplicateUserMovement>("ReplicateUserMovement", Callable, {"WorldContextObject", "UserMovement"})
        .Function<&SetBottomSize>("SetBottomSize", Callable, {"WorldContextObject", "Size"})
        .Function<&SetCheekSize>("SetCheekSize", Callable, {"WorldContextObject", "Size"})
        .Function<&SetCostumePart>("SetCostumePart", Callable, {"WorldContextObject", "Part", "RowName"})
        .Function<&SetCustomCategory>("SetCustomCategory", Callable, {"WorldContextObject", "Category"})
        .Function<&SetEyeMaterialScalarParameter>("SetEyeMaterialScalarParameter", Callable,
                                                  {"WorldContextObject", "Enum", "Value"})
        .Function<&SetFaceFocus>("SetFaceFocus", Callable, {"WorldContextObject", "Focus"})
        .Function<&SetFacialBone>("SetFacialBone", Callable, {"WorldContextObject", "Value"})
        .Function<&SetHandScale>("SetHandScale", Callable, {"WorldContextObject", "Scale"})
        .Function<&SetHeadScale>("SetHeadScale", Callable, {"WorldContextObject", "Scale"})
        .Function<&SetMorperTargetValue>("SetMorperTargetValue", Callable, {"WorldContextObject", "Target", "Value"})
        .Function<&SetScale>("SetScale", Callable, {"WorldContextObject", "Scale"})
        .Function<&SetSkinColor>("SetSkinColor", Callable, {"WorldContextObject", "SkinColor"})
        .Function<&SetTopSize>("SetTopSize", Callable, {"WorldContextObject", "Size"})
        .Function<&SpawnPlayer>("SpawnPlayer", Callable, {"WorldContextObject"})
        .Function<&StartScreenShare>("StartScreenShare", Callable, {"WorldContextObject"})
        .Function<&TeleportToNewLevel>("TeleportToNewLevel", Callable,
                                       {"WorldContextObject", "GameMode", "DetailGameMode", "StreamingLevel"});
}

namespace
{
using UTC = UTaskCommand;

// Receivers are gathered once, before any event is raised, and held weakly: one that an
// earlier handler destroyed is skipped, one that a handler spawned is not reached.
template <typename TEvent, typename... A>
void Relay(const TArray<TWeakObjectPtr<UObject>>& Receivers, const TEvent& Event, const A&... Args)
{
    // The weak pointer is resolved right before each raise, not once up front, because the handler
    // that just ran may have destroyed a later receiver. With three receivers of which the first
    // destroys the second, the first and the third get the event. All receive the same argument
    // objects.
    for (const TWeakObjectPtr<UObject>& Receiver : Receivers)
        if (UObject* Object = Receiver.Get()) Event(Object, Args...);
}

// The common path of every command except AddChatMessage. The context object serves to find the
// world and gets the event only if it is itself an implementing actor there.
template <typename TEvent, typename... A>
void RelayToActors(const UObject* WorldContextObject, const TEvent& Event, const A&... Args)
{
    TArray<AActor*> Actors;
    // The search runs anew for each command, so no list has to be maintained as actors come and
    // go: an actor spawned between two commands gets the second. The price is a search of the
    // world per call, which counts for commands sent often.
    UGameplayStatics::GetAllActorsWithInterface(WorldContextObject, UTC::StaticClass(), Actors);
    // The raw pointers become weak ones before the first handler runs; after that point the Actors
    // array must not be dereferenced, since handlers may destroy what it points to.
    Relay(TArray<TWeakObjectPtr<UObject>>(Actors.begin(), Actors.end()), Event, Args...);
}
} // namespace

// Chat lines go to pages, which are widgets and not actors, so RelayToActors would never find
// them.
void UTaskCommandExcutor::AddChatMessage(UObject* WorldContextObject, FString Message)
{
    TArray<UUserWidget*> Widgets;
    // The final false asks for more than top-level widgets, so a page nested inside another widget
    // gets the line too.
    UWidgetBlueprintLibrary::GetAllWidgetsWithInterface(WorldContextObject, Widgets, UTC::StaticClass(), false);
    Relay(TArray<TWeakObjectPtr<UObject>>(Widgets.begin(), Widgets.end()), UTC::EvIAddChatMessage, Message);
}

void UTaskCommandExcutor::CreateZoomSession(UObject* W) { RelayToActors(W, UTC::EvICreateZoomSession); }
void UTaskCommandExcutor::InviteGuest(UObject* W) { RelayToActors(W, UTC::EvIInviteGuest); }
// Forwards false as well as true and does not remember the last value, so repeating a command
// raises the event again.
void UTaskCommandExcutor::PlayYoutube(UObject* W, bool Playing) { RelayToActors(W, UTC::EvIPlayYoutube, Playing); }
void UTaskCommandExcutor::Rand(const UObject* W, ERandType RandType) { RelayToActors(W, UTC::EvIRand, RandType); }
void UTaskCommandExcutor::ReplicateApplyDamage(UObject* W, FHit Hit)
{
    // Hit is this command's own copy, so the reference the event hands out stays valid until the
    // last handler has returned, whatever happens to the caller's struct.
    RelayToActors(W, UTC::EvIReplicateApplyDamage, Hit);
}
void UTaskCommandExcutor::ReplicateAttack(UObject* W, int32 SectionIndex)
{
    // The index goes out unchecked; a receiver that uses it to pick a section has to check the
    // range itself.
    RelayToActors(W, UTC::EvIReplicateAttack, SectionIndex);
}
void UTaskCommandExcutor::ReplicateDeath(UObject* W) { RelayToActors(W, UTC::EvIReplicateDeath); }
void UTaskCommandExcutor::ReplicateEmote(UObject* W, int32 Emote) { RelayToActors(W, UTC::EvIReplicateEmote, Emote); }
void UTaskCommandExcutor::ReplicateGuard(UObject* W) { RelayToActors(W, UTC::EvIReplicateGuard); }
void UTaskCommandExcutor::ReplicateRiding(UObject* W, int32 Vehicle)
{
    RelayToActors(W, UTC::EvIReplicateRiding, Vehicle);
}
void UTaskCommandExcutor::ReplicateUnderAttack(UObject* W, FHitReturn HitReturn)
{
    RelayToActors(W, UTC::EvIReplicateUnderAttack, HitReturn);
}
void UTaskCommandExcutor::ReplicateUserMovement(UObject* W, const FUserMovement& UserMovement)
{
    // Here the caller's struct is passed on by reference without a copy, so it must stay alive and
    // unchanged until the command returns. A handler that altered it would change what later
    // receivers see.
    RelayToActors(W, UTC::EvIReplicateUserMovement, UserMovement);
}
void UTaskCommandExcutor::SetBottomSize(const UObject* W, float Size) { RelayToActors(W, UTC::EvISetBottomSize, Size); }
void UTaskCommandExcutor::SetCheekSize(const UObject* W, float Size) { RelayToActors(W, UTC::EvISetCheekSize, Size); }
void UTaskCommandExcutor::SetCostumePart(const UObject* W, ECostumePart Part, FName RowName)
{
    // Neither the part nor the row is looked up here, so a RowName that no table holds still
    // reaches the receivers.
    RelayToActors(W, UTC::EvISetCostumePart, Part, RowName);
}
void UTaskCommandExcutor::SetCustomCategory(UObject* W, ECustomCategory Category)
{
    RelayToActors(W, UTC::EvISetCustomCategory, Category);
}
void UTaskCommandExcutor::SetEyeMaterialScalarParameter(const UObject* W, EEyeMaterialScalarParameter Enum, float Value)
{
    // Value is forwarded as given, with no clamping, like the sizes and scales of the neighbouring
    // commands.
    RelayToActors(W, UTC::EvISetEyeMaterialScalarParameter, Enum, Value);
}
void UTaskCommandExcutor::SetFaceFocus(const UObject* W, bool Focus) { RelayToActors(W, UTC::EvISetFaceFocus, Focus); }
void UTaskCommandExcutor::SetFacialBone(const UObject* W, const FVector& Value)
{
    RelayToActors(W, UTC::EvISetFacialBone, Value);
}
void UTaskCommandExcutor::SetHandScale(const UObject* W, float Scale) { RelayToActors(W, UTC::EvISetHandScale, Scale); }
void UTaskCommandExcutor::SetHeadScale(const UObject* W, float Scale) { RelayToActors(W, UTC::EvISetHeadScale, Scale); }
void UTaskCommandExcutor::SetMorperTargetValue(const UObject* W, EMorphTarget Target, float Value)
{
    // Raises the event spelled ISetMorpherTargetValue; the command's own spelling is the one
    // registered above, and the two are tied together by this line alone.
    RelayToActors(W, UTC::EvISetMorpherTargetValue, Target, Value);
}
void UTaskCommandExcutor::SetScale(const UObject* W, float Scale) { RelayToActors(W, UTC::EvISetScale, Scale); }
void UTaskCommandExcutor::SetSkinColor(const UObject* W, FLinearColor SkinColor)
{
    RelayToActors(W, UTC::EvISetSkinColor, SkinColor);
}
void UTaskCommandExcutor::SetTopSize(const UObject* W, float Size) { RelayToActors(W, UTC::EvISetTopSize, Size); }
// Spawns nothing itself: with two implementing actors both get the event, and with none no player
// appears and no error is reported.
void UTaskCommandExcutor::SpawnPlayer(const UObject* W) { RelayToActors(W, UTC::EvISpawnPlayer); }
void UTaskCommandExcutor::StartScreenShare(UObject* W) { RelayToActors(W, UTC::EvIStartScreenShare); }
void UTaskCommandExcutor::TeleportToNewLevel(UObject* W, EGameMode GameMode, EDetailGameMode DetailGameMode,
                                             FName StreamingLevel)
{
    // The travel is left to the receivers. If one of them tears down actors while handling this,
    // those still waiting in the list are skipped by Relay.
    RelayToActors(W, UTC::EvITeleportToNewLevel, GameMode, DetailGameMode, StreamingLevel);
}
