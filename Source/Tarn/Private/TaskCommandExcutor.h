// The content's commands to whoever accepts them: each raises its task-command event on every
// actor of the context's world that implements the interface (chat lines: on every page).
#pragma once

#include "Kismet/BlueprintFunctionLibrary.h"
#include "TaskCommand.h"

class UTaskCommandExcutor : public UBlueprintFunctionLibrary
{
    DECLARE_CLASS(UTaskCommandExcutor, UBlueprintFunctionLibrary)
public:
    static void AddChatMessage(UObject* WorldContextObject, FString Message);
    static void CreateZoomSession(UObject* WorldContextObject);
    static void InviteGuest(UObject* WorldContextObject);
    static void PlayYoutube(UObject* WorldContextObject, bool Playing);
    static void Rand(const UObject* WorldContextObject, ERandType RandType);
    static void ReplicateApplyDamage(UObject* WorldContextObject, FHit Hit);
    static void ReplicateAttack(UObject* WorldContextObject, int32 SectionIndex);
    static void ReplicateDeath(UObject* WorldContextObject);
    static void ReplicateEmote(UObject* WorldContextObject, int32 Emote);
    static void ReplicateGuard(UObject* WorldContextObject);
    static void ReplicateRiding(UObject* WorldContextObject, int32 Vehicle);
    static void ReplicateUnderAttack(UObject* WorldContextObject, FHitReturn HitReturn);
    static void ReplicateUserMovement(UObject* WorldContextObject, const FUserMovement& UserMovement);
    static void SetBottomSize(const UObject* WorldContextObject, float Size);
    static void SetCheekSize(const UObject* WorldContextObject, float Size);
    static void SetCostumePart(const UObject* WorldContextObject, ECostumePart Part, FName RowName);
    static void SetCustomCategory(UObject* WorldContextObject, ECustomCategory Category);
    static void SetEyeMaterialScalarParameter(const UObject* WorldContextObject, EEyeMaterialScalarParameter Enum,
                                              float Value);
    static void SetFaceFocus(const UObject* WorldContextObject, bool Focus);
    static void SetFacialBone(const UObject* WorldContextObject, const FVector& Value);
    static void SetHandScale(const UObject* WorldContextObject, float Scale);
    static void SetHeadScale(const UObject* WorldContextObject, float Scale);
    static void SetMorperTargetValue(const UObject* WorldContextObject, EMorphTarget Target, float Value);
    static void SetScale(const UObject* WorldContextObject, float Scale);
    static void SetSkinColor(const UObject* WorldContextObject, FLinearColor SkinColor);
    static void SetTopSize(const UObject* WorldContextObject, float Size);
    static void SpawnPlayer(const UObject* WorldContextObject);
    static void StartScreenShare(UObject* WorldContextObject);
    static void TeleportToNewLevel(UObject* WorldContextObject, EGameMode GameMode, EDetailGameMode DetailGameMode,
                                   FName StreamingLevel);
};
