/*
 * Registers the task-command interface with the reflection system. The event constants of the
 * class already carry their names, flags and parameter names, so this code only lists them, in the
 * order of their declaration. An event added to the class has to be added to this chain as well.
 */
#include "TaskCommand.h"

#include "Tarn.h"

IMPLEMENT_CLASS(UTaskCommand, TARN_PACKAGE)
void UTaskCommand::StaticRegisterNatives(FClassBuilder& B)
{
    // The class is only a contract for others to implement, so it is abstract as well as an
    // interface.
    B.Flags(CLASS_Abstract | CLASS_Interface);
    B.Event(EvIAddChatMessage)
        .Event(EvICreateZoomSession)
        .Event(EvIInviteGuest)
        .Event(EvIJoinZoomSession)
        .Event(EvILeaveZoomSession)
        .Event(EvIPlayYoutube)
        .Event(EvIRand)
        .Event(EvIReplicateApplyDamage)
        .Event(EvIReplicateAttack)
        .Event(EvIReplicateDeath)
        .Event(EvIReplicateEmote)
        .Event(EvIReplicateGuard)
        .Event(EvIReplicateRiding)
        .Event(EvIReplicateUnderAttack)
        .Event(EvIReplicateUserMovement)
        .Event(EvISetBottomSize)
        .Event(EvISetCheekSize)
        .Event(EvISetCostumePart)
        .Event(EvISetCustomCategory)
        .Event(EvISetEyeMaterialScalarParameter)
        .Event(EvISetFaceFocus)
        .Event(EvISetFacialBone)
        .Event(EvISetHandScale)
        .Event(EvISetHead)
        .Event(EvISetHeadScale)
        .Event(EvISetMorpherTargetValue)
        .Event(EvISetScale)
        .Event(EvISetSkinColor)
        .Event(EvISetTopSize)
        .Event(EvISpawnPlayer)
        .Event(EvIStartScreenShare)
        .Event(EvITeleportToNewLevel)
        .Event(EvIZoomUserJoin)
        .Event(EvIZoomUserLeave);
}
