// The reflected plain structs of the game module. Member names are content bindings and, for
// the participant, movement and hit records, JSON keys of the realtime payloads.
#pragma once

#include <type_traits>

#include "Core/MathTypes.h"
#include "Engine/Texture2D.h"
#include "Engine/UserDefinedTypes.h"
#include "UObject/Object.h"
#include "ZOLDefinedEnum.h"

// A default-constructed effect is a no-op: ENone, zero seconds and a fully transparent black.
// Whoever starts a fade has to set all three.
struct FScreenFadeEffect
{
    GENERATED_STRUCT_BODY()
    EScreenFader Effect = EScreenFader::ENone;
    float Duration = 0.f;
    FLinearColor Color = FLinearColor(0.f, 0.f, 0.f, 0.f);
};

// AZOLGameModeBase::FrontGameModeRecord returns a default-constructed record when there is no
// singleton, so EMain with ENull and an empty level name also has to read as "nothing recorded".
struct FGameModeRecord
{
    GENERATED_STRUCT_BODY()
    EGameMode GameMode = EGameMode::EMain;
    FName StreamingLevelName;
    EPhotonGameState StartPhotonState = EPhotonGameState::ENull;
};

struct FAccount
{
    GENERATED_STRUCT_BODY()
    FString Platform = "Guest";
    FName ID;
    FString NickName;
    FString ProfileImage;
    FString ConnectedAt;
};

struct FPlayerDocument
{
    GENERATED_STRUCT_BODY()
    int32 MeshID = 0;
    FString Name;
    // A document that has not been filled from stored data already holds 10000 gold, so a non-zero
    // balance does not prove that anything was loaded.
    int32 Gold = 10000;
    TArray<FName> Vehicle;
    TArray<FName> Emote;
};

struct FUserSession
{
    GENERATED_STRUCT_BODY()
    FAccount Account;
    FPlayerDocument Player;
};

// The defaults describe an ordinary state, on foot at the world origin with no item, so a reader
// cannot tell an unset record from a real one by its values.
struct FUserMovement
{
    GENERATED_STRUCT_BODY()
    int32 Count = 0;
    bool Jump = false;
    bool Riding = false;
    EItem Item = EItem::ENone;
    FVector Goal = FVector(0.f, 0.f, 0.f);
    FVector Location = FVector(0.f, 0.f, 0.f);
    FRotator Direction = FRotator(0.f, 0.f, 0.f);
};

struct FHit
{
    GENERATED_STRUCT_BODY()
    int32 DamagePoint = 0;
    float Radius = 0.f;
    FVector Location = FVector(0.f, 0.f, 0.f);
    int32 CauserPhotonNr = 0;
};

struct FHitReturn
{
    GENERATED_STRUCT_BODY()
    int32 OverlapedPhotonNr = 0;
    int32 CauserPhotonNr = 0;
};

struct FCandidatePlayer
{
    GENERATED_STRUCT_BODY()
    UTexture2D* Thumnail = nullptr;
    TMap<ECostumePart, FName> Costume;
};

// Nothing here clamps Value to Min and Max; code that writes it has to keep it in range. By
// default that is -1 to 1 with 0 in the middle.
struct FMorphValue
{
    GENERATED_STRUCT_BODY()
    FName Name;
    EMorphGroup Group = EMorphGroup::All;
    float Min = -1.f;
    float Max = 1.f;
    float Value = 0.f;
};

// Not a union: each field has its own storage and no tag says which one was set. Writer and reader
// must agree on that beforehand.
struct FObjectValue
{
    GENERATED_STRUCT_BODY()
    int32 Int = 0;
    float Float = 0.f;
    FString String;
    FName Name;
    UObject* Object = nullptr;
};

struct FNextState
{
    GENERATED_STRUCT_BODY()
    EMainState State = EMainState::ENull;
    // Arguments are told apart by position alone. If a state expects a number and then a name,
    // Args[0].Int and Args[1].Name carry them, and reordering breaks the reader without a compile
    // error.
    TArray<FObjectValue> Args;
};

struct FTalk
{
    GENERATED_STRUCT_BODY()
    FString ActorName;
    TArray<FString> Text;
};

struct FQuestActivateEvent
{
    GENERATED_STRUCT_BODY()
    EQuestActivateEventType Type = EQuestActivateEventType::QuestName;
    TArray<FTalk> Talk;
    // Holds EVehicle even when no item was chosen, so look at Type before trusting it.
    EItemType Item = EItemType::EVehicle;
    FText Text;
};

struct FQuestCompletionAffect
{
    GENERATED_STRUCT_BODY()
    EQuestCompletionAffect Affect = EQuestCompletionAffect::RewardItem;
    TArray<FTalk> Talk;
    EItemType Item = EItemType::EVehicle;
    EOrder NextQuestOrder = EOrder::NA;
    FName NextLevel;
};

struct FQuestFailedEvent
{
    GENERATED_STRUCT_BODY()
    EQuestFailedEvent Event = EQuestFailedEvent::RewardItem;
    TArray<FTalk> Talk;
    EOrder NextQuestOrder = EOrder::NA;
    FName NextLevel;
};

// Registered as plain data: the engine copies it as raw memory and never destroys it.
struct FQuestState
{
    GENERATED_STRUCT_BODY()
    float Delay = 0.f;
    EQuestState NextState = EQuestState::ENull;
};
// Stops the build if a member breaks the plain-data promise. Adding an FString, for instance,
// would make raw copies share one buffer.
static_assert(std::is_trivially_copyable_v<FQuestState> && std::is_trivially_destructible_v<FQuestState>,
              "FQuestState is registered as plain data");

// Reachable from native code only.
struct FSave
{
    GENERATED_STRUCT_BODY()
    int32 SelectedSlot = 0;
    // Empty in a new save while SelectedSlot is already 0, so check the length before using that
    // number as an index.
    TArray<FPlayerDocument> PlayerSlot;
};

struct FTouch
{
    GENERATED_STRUCT_BODY()
    FVector Position = FVector(0.f, 0.f, 0.f);
    ETouchPharse Phase = ETouchPharse::Began;
};

struct FUpdateFile
{
    GENERATED_STRUCT_BODY()
    int32 Size = 0;
    FString MD5;
    FString FileName;
    FString PathPart;
    FString FilenamePart;
    FString ExtensionPart;
};

struct FUpdateFileList
{
    GENERATED_STRUCT_BODY()
    int32 Version = 0;
    FString AppName;
    // Stored separately from the Size of each entry in File; nothing here keeps the sum in step.
    int32 TotalSize = 0;
    TArray<FUpdateFile> File;
};

struct FVersion
{
    GENERATED_STRUCT_BODY()
    int32 CDN = 0;
    FString URL;
};

struct FZoomToken
{
    GENERATED_STRUCT_BODY()
    FString SessionName;
    FString HostToken;
    FString GuestToken;
    int32 IAT = 0;
    int32 EXP = 0;
};

struct FConference
{
    GENERATED_STRUCT_BODY()
    FName ID;
    FString CreatorUID;
    FString SessionName;
    FString HostName;
    FString LevelName;
    FString HostToken;
    FString GuestToken;
    FString IP;
    int32 TCPPort = 0;
    int32 UDPPort = 0;
    int32 UserCount = 0;
    int32 IAT = 0;
    int32 EXP = 0;
    bool Zoom = false;
};

// The structs above are declared beside this class; it has nothing of its own.
class UZOLDefinedStruct : public UUserDefinedStruct
{
    DECLARE_CLASS(UZOLDefinedStruct, UUserDefinedStruct)
};
