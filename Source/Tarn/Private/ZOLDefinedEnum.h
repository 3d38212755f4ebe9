// The reflected enumerations of the game module. Content binds to the value names and numbers,
// and the realtime payloads carry value names as text, so neither may change (misspellings
// such as Termple, EThirdPersion or ENoResponeZOLVersion included).
#pragma once

#include "Engine/UserDefinedTypes.h"
#include "UObject/Object.h"

DECLARE_ENUM(EGameTickMode, Enter, Tick, Leave, MoveForward, MoveRight, Turn, TurnRate, LookUp, Wheel, Emote, Jump, Sit,
             Attack, Guard, SwitchView, ApplyDamage, UnderAttack, Death, Idle, Riding, HitReturn)
DECLARE_ENUM(EMainState, ENull, EUpdate, ELogo, ELogin, EOpening, EMainMenu, ECharacterSelect, EEnterTheMetaverse)
DECLARE_ENUM(EPhotonGameState, ENull, ELoading, EConnecting, EJoined, ELeaving, EDisconnected, EFatalError)
DECLARE_ENUM(EGameMode, EMain, EPhoton, EPop)
DECLARE_ENUM(EItem, ENone, EHorse, ESkateBoard01, ESkateBoard02, EHoverBoard01, EHoverBoard02, EBalloon, EScooter,
             EBicycle, ESmile, EAngry, EThumb, EGreeting, ESalute, ECheer, EDance, EPray, EClap, EHiphop, ESad, EWink,
             EMacarena, ERidi, EHi, EWave, ECableCar)
DECLARE_ENUM(EItemType, EVehicle, EEmote)
DECLARE_ENUM(EChatErrorCode, OK, kStopped, kConnectionFailed, kConnectionTimedOut, kDisconnected, kReconnecting)
DECLARE_ENUM(EScreenFader, ENone, EFill, EFadeIn, EFadeOut)
DECLARE_ENUM(EScreenFaderEvent, FadeInStart, FadeInEnded, FadeOutStart, FadeOutEnded)

DECLARE_ENUM(ECharacter, None, Female)
DECLARE_ENUM(ECostumePart, Head, Hair, Top, Bottom, Shoes, FaceSkin, EyeBrow, Lip)
DECLARE_ENUM(ECustomCategory, None, SkinColor, Body, Head, Eye, EyeBrow, Nose, Lip, Cheek, Chin, Top, Bottom, Shoes)
DECLARE_ENUM(EDetailGameMode, EUnknown, ETutorial, EQuest)
DECLARE_ENUM(EEyeMaterialScalarParameter, EyeColor, IrisBrightness, PupilScale, ScleraBrightness)
DECLARE_ENUM(EFunapiErrorCode, OK, DISCONNECT_BY_SERVER)
DECLARE_ENUM(EGender, Male, Female)
DECLARE_ENUM(EHostScreenState, ENull, ENoSignal, ESignal)
DECLARE_ENUM(ELoginMethod, Guest, Kakao)
DECLARE_ENUM(EMorphGroup, Head, Face, Body, Hand, Eye, All)
DECLARE_ENUM(EMorphTarget, EyeScale, EyeWide, EyeLidShapeA, Termple, BrowUpdown, Cheek, Chin, ChinTip, NoseHigh,
             LipThic, LipWide, NoseShapeA, NoseTip)
DECLARE_ENUM(EOrder, NA, Order0, Order1, Order2, Order3, Order4, Order5, Order6, Order7, Order8, Order9, Order10,
             Order11, Order12, Order13, Order14, Order15, Order16, Order17, Order18, Order19, Order20, OrderAll)
DECLARE_ENUM(EPBR, High, Normal, Low)
DECLARE_ENUM(EQuestActivateEventType, QuestName, Weather, Day, Talk, RX, Item, Escort, BGM)
DECLARE_ENUM(EQuestCompletionAffect, RewardItem, NextQuest, Talk, RX, MissionAccomplished, GameRating, NextLevel)
// The same values as EQuestCompletionAffect, kept a type of its own for the failure side.
DECLARE_ENUM(EQuestFailedEvent, RewardItem, NextQuest, Talk, RX, MissionAccomplished, GameRating, NextLevel)
DECLARE_ENUM(EQuestState, ENull, Activate, Objective, Affect, Fail)
DECLARE_ENUM(EQuestTickMode, Start, Enter, Tick, Leave)
DECLARE_ENUM(ERandType, MorpherHead, MorpherFace, MorpherBody, MorpherHand, MorpherEye, Head, Body, FaceSkin, SkinColor,
             Costume, All)
DECLARE_ENUM(EServerType, Dedicated, MO, MMO, Lobby, Game, LobbyChat, GameChat, Asset, Announce, Channel)
DECLARE_ENUM(ETutorialState, ENull, ELogin, ELoading, EAction, EMissionAccomplished, EMissionFailed)

DECLARE_ENUM(EGraphicQuality, High, Normal, Low)
DECLARE_ENUM(ESoundClass, EMusic, EUI, EEffect)
DECLARE_ENUM(EPlayerType, Me, Other, NPC)
DECLARE_ENUM(EPlayerState, ENull, ESpawn, EIdleMove, EJump, EEmote, ESit, EGuard, EAttack, EUnderAttack, EDeath,
             ERiding, ESelfMoving)
DECLARE_ENUM(EPlayerView, EThirdPersion, EFirstPerson)
DECLARE_ENUM(ETouchPharse, Began, Moved, Ended, DoubleTouch)
DECLARE_ENUM(EHttpDownloadFinished, ENoError, EFileOpenFailed, EInvalidResponse, ENoResponeLauncherVersion,
             ENoResponeZOLVersion, ELauncherDownloadFailed, EResourceDownloadFailed, EWriteAppVersionFailed,
             EFileListDownloadFailed, ERunAsAdministrator, EInsufficientDiskSpace)
// Photon results as the content sees them; the realtime layer maps Photon's codes onto these.
DECLARE_ENUM(EPhotonErrorCode, OK, OPERATION_DENIED, OPERATION_INVALID, INVALID_AUTHENTICATION, GAME_ID_ALREADY_EXISTS,
             GAME_FULL, GAME_CLOSED, ALREADY_MATCHED, SERVER_FULL, USER_BLOCKED, NO_MATCH_FOUND, GAME_DOES_NOT_EXIST,
             MAX_CCU_REACHED, INVALID_REGION, CUSTOM_AUTHENTICATION_FAILED, AUTHENTICATION_TOKEN_EXPIRED,
             PLUGIN_REPORTED_ERROR, PLUGIN_MISMATCH, JOIN_FAILED_PEER_ALREADY_JOINED, JOIN_FAILED_FOUND_INACTIVE_JOINER,
             JOIN_FAILED_WITH_REJOINER_NOT_FOUND, JOIN_FAILED_FOUND_EXCLUDED_USER_ID, JOIN_FAILED_FOUND_ACTIVE_JOINER,
             HTTP_LIMIT_REACHED, EXTERNAL_HTTP_CALL_FAILED, SLOT_ERROR, INVALID_ENCRYPTION_PARAMETERS,
             CLIENT_VERSION_TOO_OLD, CLIENT_VERSION_INVALID, DASHBOARD_VERSION_INVALID, EXCEPTION_ON_CONNECT, CONNECT,
             DISCONNECT, EXCEPTION, QUEUE_OUTGOING_RELIABLE_WARNING, QUEUE_OUTGOING_UNRELIABLE_WARNING, SEND_ERROR,
             QUEUE_OUTGOING_ACKS_WARNING, QUEUE_INCOMING_RELIABLE_WARNING, QUEUE_INCOMING_UNRELIABLE_WARNING,
             QUEUE_SENT_WARNING, INTERNAL_RECEIVE_EXCEPTION, TIMEOUT_DISCONNECT, DISCONNECT_BY_SERVER,
             DISCONNECT_BY_SERVER_USER_LIMIT, DISCONNECT_BY_SERVER_LOGIC, ENCRYPTION_ESTABLISHED,
             ENCRYPTION_FAILED_TO_ESTABLISH, EUNDEFINED)

// The enumerations above are declared beside this class; it has nothing of its own.
class UZOLDefinedEnum : public UUserDefinedEnum
{
    // The enumerations are free types, not members, so adding a value to one of them does not
    // touch this class. It is still listed in the package's registration in Tarn.cpp, so removing
    // or renaming it means changing that list as well.
    DECLARE_CLASS(UZOLDefinedEnum, UUserDefinedEnum)
};
