// The task-command interface: content classes (actors, and pages for chat lines) implement
// its events; the executor's commands raise them on every implementer of the world.
#pragma once

#include "UObject/BlueprintEvent.h"
#include "UObject/Interface.h"
#include "ZOLDefinedEnum.h"
#include "ZOLDefinedStruct.h"

// Describes each task command as a constexpr event: a name, its flags and its parameter names,
// with the argument types in the template. The class holds no per-object data, so an event is
// raised by calling the descriptor with a target object and the arguments, as Relay does in the
// executor. StaticClass is what the executor's searches look for, so a class has to implement this
// interface to be found at all. The quoted name must match the content's event, since a raise on a
// class without that event passes silently.
class UTaskCommand : public UInterface
{
    DECLARE_CLASS(UTaskCommand, UInterface)
public:
    // Implemented by the content and callable from it as interface messages. Each raise does
    // nothing on an object whose class lacks the event.
    static constexpr uint32 EventFlags = FUNC_BlueprintCallable | FUNC_Public;
    // The executor raises this one on widgets and the others it knows on actors, so an actor that
    // implements it hears nothing from AddChatMessage.
    static constexpr TBlueprintEvent<void(FString)> EvIAddChatMessage{"IAddChatMessage", EventFlags, "Message"};
    static constexpr TBlueprintEvent<void()> EvICreateZoomSession{"ICreateZoomSession", EventFlags};
    static constexpr TBlueprintEvent<void()> EvIInviteGuest{"IInviteGuest", EventFlags};
    // UTaskCommandExcutor has no command for this event, nor for ILeaveZoomSession, ISetHead,
    // IZoomUserJoin and IZoomUserLeave, so changing its parameters needs no matching edit there.
    static constexpr TBlueprintEvent<void(FString, FString, bool, bool)> EvIJoinZoomSession{
        "IJoinZoomSession", EventFlags, "UserID", "UserName", "isHost", "isManager"};
    static constexpr TBlueprintEvent<void()> EvILeaveZoomSession{"ILeaveZoomSession", EventFlags};
    // One event serves both directions: false is delivered just like true, so an implementer has
    // to look at the argument.
    static constexpr TBlueprintEvent<void(bool)> EvIPlayYoutube{"IPlayYoutube", EventFlags, "Play"};
    static constexpr TBlueprintEvent<void(ERandType)> EvIRand{"IRand", EventFlags, "RandType"};
    // The eight IReplicate events take the same arguments as the Send methods of APhotonGameMode,
    // here those of SendApplyDamage. None carries a player number, unlike the game mode's EvUpdate
    // events, which put PlayerNr first.
    static constexpr TBlueprintEvent<void(const FHit&)> EvIReplicateApplyDamage{"IReplicateApplyDamage", EventFlags,
                                                                                "Hit"};
    static constexpr TBlueprintEvent<void(int32)> EvIReplicateAttack{"IReplicateAttack", EventFlags, "SectionIndex"};
    static constexpr TBlueprintEvent<void()> EvIReplicateDeath{"IReplicateDeath", EventFlags};
    static constexpr TBlueprintEvent<void(int32)> EvIReplicateEmote{"IReplicateEmote", EventFlags, "Emote"};
    static constexpr TBlueprintEvent<void()> EvIReplicateGuard{"IReplicateGuard", EventFlags};
    static constexpr TBlueprintEvent<void(int32)> EvIReplicateRiding{"IReplicateRiding", EventFlags, "Vehicle"};
    static constexpr TBlueprintEvent<void(const FHitReturn&)> EvIReplicateUnderAttack{"IReplicateUnderAttack",
                                                                                      EventFlags, "HitReturn"};
    static constexpr TBlueprintEvent<void(const FUserMovement&)> EvIReplicateUserMovement{"IReplicateUserMovement",
                                                                                          EventFlags, "UserMovement"};
    // The parameter is called Value here and Size in the executor's SetBottomSize. Arguments pass
    // by position, so the two names need not agree.
    static constexpr TBlueprintEvent<void(float)> EvISetBottomSize{"ISetBottomSize", EventFlags, "Value"};
    static constexpr TBlueprintEvent<void(float)> EvISetCheekSize{"ISetCheekSize", EventFlags, "Value"};
    static constexpr TBlueprintEvent<void(ECostumePart, FName)> EvISetCostumePart{"ISetCostumePart", EventFlags, "Part",
                                                                                  "RowName"};
    static constexpr TBlueprintEvent<void(ECustomCategory)> EvISetCustomCategory{"ISetCustomCategory", EventFlags,
                                                                                 "Category"};
    // The enum selects the parameter to set, so one event covers them all and a new parameter
    // needs an enum value, not another event.
    static constexpr TBlueprintEvent<void(EEyeMaterialScalarParameter, float)> EvISetEyeMaterialScalarParameter{
        "ISetEyeMaterialScalarParameter", EventFlags, "Enum", "Value"};
    static constexpr TBlueprintEvent<void(bool)> EvISetFaceFocus{"ISetFaceFocus", EventFlags, "Focus"};
    static constexpr TBlueprintEvent<void(const FVector&)> EvISetFacialBone{"ISetFacialBone", EventFlags, "Value"};
    static constexpr TBlueprintEvent<void(float)> EvISetHandScale{"ISetHandScale", EventFlags, "Scale"};
    static constexpr TBlueprintEvent<void(FName)> EvISetHead{"ISetHead", EventFlags, "RowName"};
    static constexpr TBlueprintEvent<void(float)> EvISetHeadScale{"ISetHeadScale", EventFlags, "Scale"};
    // The spelling differs from the executor's SetMorperTargetValue. Each string is a name of its
    // own that content may refer to, so renaming one for the sake of likeness can break its users.
    static constexpr TBlueprintEvent<void(EMorphTarget, float)> EvISetMorpherTargetValue{"ISetMorpherTargetValue",
                                                                                         EventFlags, "Target", "Value"};
    static constexpr TBlueprintEvent<void(float)> EvISetScale{"ISetScale", EventFlags, "Scale"};
    static constexpr TBlueprintEvent<void(FLinearColor)> EvISetSkinColor{"ISetSkinColor", EventFlags, "SkinColor"};
    static constexpr TBlueprintEvent<void(float)> EvISetTopSize{"ISetTopSize", EventFlags, "Value"};
    static constexpr TBlueprintEvent<void()> EvISpawnPlayer{"ISpawnPlayer", EventFlags};
    static constexpr TBlueprintEvent<void()> EvIStartScreenShare{"IStartScreenShare", EventFlags};
    static constexpr TBlueprintEvent<void(EGameMode, EDetailGameMode, FName)> EvITeleportToNewLevel{
        "ITeleportToNewLevel", EventFlags, "GameMode", "DetailGameMode", "StreamingLevel"};
    static constexpr TBlueprintEvent<void(FString, FString)> EvIZoomUserJoin{"IZoomUserJoin", EventFlags, "UserID",
                                                                             "UserName"};
    // Carries the id alone, while IZoomUserJoin also gives the name; an implementer that wants the
    // name at this point must have kept it from the join, under the same UserID.
    static constexpr TBlueprintEvent<void(FString)> EvIZoomUserLeave{"IZoomUserLeave", EventFlags, "UserID"};
};
