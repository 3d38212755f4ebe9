/*
 * Describes the module's structs and enumerations to the reflection system, so that Blueprint, the
 * editor and data tables can reach them by name. Each IMPLEMENT_STRUCT body lists a struct's
 * members through the builder B, pairing a name string with a member pointer and access flags.
 * RegisterTarnDefinedTypes then adds every described type to the package. A new type therefore
 * needs its declaration, its IMPLEMENT block and a line in that function. The name strings are
 * what content binds to, so they must survive a rename of the C++ member.
 */
#include "ZOLDefinedTypes.h"

#include "ZOLDataTable.h"
#include "ZOLDefinedEnum.h"
#include "ZOLDefinedStruct.h"

#include "Tarn.h"

namespace
{
// Blueprint access combined with editor access.
constexpr uint64 RW = CPF_BPReadWrite;
// The flag sets differ on two separate axes: whether Blueprint may write the member, and whether
// the editor may edit it, merely show it, or neither. Changing a member's set can break existing
// graphs, since taking write access away invalidates their Set nodes.
constexpr uint64 RWEdit = CPF_BPReadWrite | CPF_EdEditable;
// Blueprint may still write the member at run time; only hand editing in the editor is ruled out.
constexpr uint64 RWShown = CPF_BPReadWrite | CPF_EdVisible;
constexpr uint64 ROEdit = CPF_BPReadOnly | CPF_EdEditable;
// For values that native code fills in: graphs can read them, and the editor offers no field for
// them.
constexpr uint64 RO = CPF_BPReadOnly;
} // namespace

// The three holder classes expose no functions of their own, which is why their
// StaticRegisterNatives bodies are empty. They still need IMPLEMENT_CLASS to supply what
// DECLARE_CLASS declares.
IMPLEMENT_CLASS(UZOLDefinedEnum, TARN_PACKAGE)
void UZOLDefinedEnum::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(UZOLDefinedStruct, TARN_PACKAGE)
void UZOLDefinedStruct::StaticRegisterNatives(FClassBuilder&) {}
IMPLEMENT_CLASS(UZOLDataTable, TARN_PACKAGE)
void UZOLDataTable::StaticRegisterNatives(FClassBuilder&) {}

// ---------------------------------------------------------------------------------------------
// Data-table rows

IMPLEMENT_STRUCT(FSaleItems, TARN_PACKAGE)
{
    // Naming the base matters: a data table accepts only row structs derived from FTableRowBase.
    // Columns are matched to members by these strings, so renaming one orphans that column in
    // existing tables. Rows are authored data, hence editable in the editor but read-only to
    // graphs.
    B.Super<FTableRowBase>()
        .Member("Item", &FSaleItems::Item, ROEdit)
        .Member("Type", &FSaleItems::Type, ROEdit)
        .Member("Price", &FSaleItems::Price, ROEdit)
        .Member("Thumbnail", &FSaleItems::Thumbnail, ROEdit)
        .Member("Comment", &FSaleItems::Comment, ROEdit);
}

IMPLEMENT_STRUCT(FZoomTokenTable, TARN_PACKAGE)
{
    // Same arrangement as the sale rows: tokens are entered in the table, and Blueprint can read
    // but not replace them.
    B.Super<FTableRowBase>()
        .Member("TPC", &FZoomTokenTable::TPC, ROEdit)
        .Member("HostToken", &FZoomTokenTable::HostToken, ROEdit)
        .Member("GuestToken", &FZoomTokenTable::GuestToken, ROEdit);
}

// ---------------------------------------------------------------------------------------------
// Plain structs

IMPLEMENT_STRUCT(FAccount, TARN_PACKAGE)
{
    // Only Platform and ID can be written from Blueprint. The other three are read-only there, so
    // graphs display them but cannot change them.
    B.Member("Platform", &FAccount::Platform, RWEdit)
        .Member("ID", &FAccount::ID, RWEdit)
        .Member("NickName", &FAccount::NickName, ROEdit)
        .Member("ProfileImage", &FAccount::ProfileImage, ROEdit)
        .Member("ConnectedAt", &FAccount::ConnectedAt, ROEdit);
}

IMPLEMENT_STRUCT(FCandidatePlayer, TARN_PACKAGE)
{
    // The string Thumnail is the binding, so keep this exact spelling while content refers to it.
    // Thumnail is also a raw object pointer: registering it as a property is what lets the garbage
    // collector see the reference.
    B.Member("Thumnail", &FCandidatePlayer::Thumnail, ROEdit).Member("Costume", &FCandidatePlayer::Costume, ROEdit);
}

IMPLEMENT_STRUCT(FConference, TARN_PACKAGE)
{
    // The split is deliberate in effect: the first five members can be set by a graph, while
    // everything from HostToken on is read-only to it. Keep new members on the side that matches
    // who is meant to fill them.
    B.Member("ID", &FConference::ID, RWEdit)
        .Member("CreatorUID", &FConference::CreatorUID, RWEdit)
        .Member("SessionName", &FConference::SessionName, RWEdit)
        .Member("HostName", &FConference::HostName, RWEdit)
        .Member("LevelName", &FConference::LevelName, RWEdit)
        .Member("HostToken", &FConference::HostToken, ROEdit)
        .Member("GuestToken", &FConference::GuestToken, ROEdit)
        .Member("IP", &FConference::IP, ROEdit)
        .Member("TCPPort", &FConference::TCPPort, ROEdit)
        .Member("UDPPort", &FConference::UDPPort, ROEdit)
        .Member("UserCount", &FConference::UserCount, ROEdit)
        .Member("IAT", &FConference::IAT, ROEdit)
        .Member("EXP", &FConference::EXP, ROEdit)
        .Member("Zoom", &FConference::Zoom, ROEdit);
}

IMPLEMENT_STRUCT(FGameModeRecord, TARN_PACKAGE)
{
    // Records can be authored in the editor, but a running graph cannot alter one; it asks for a
    // level change through AZOLGameModeBase instead.
    B.Member("GameMode", &FGameModeRecord::GameMode, ROEdit)
        .Member("StreamingLevelName", &FGameModeRecord::StreamingLevelName, ROEdit)
        .Member("StartPhotonState", &FGameModeRecord::StartPhotonState, ROEdit);
}

IMPLEMENT_STRUCT(FHit, TARN_PACKAGE)
{
    // These strings double as JSON keys of the realtime messages, so renaming one changes the wire
    // format, and clients built before and after would no longer read each other's hits. No editor
    // access is given because the values exist only at run time.
    B.Member("DamagePoint", &FHit::DamagePoint, RW)
        .Member("Radius", &FHit::Radius, RW)
        .Member("Location", &FHit::Location, RW)
        .Member("CauserPhotonNr", &FHit::CauserPhotonNr, RW);
}

IMPLEMENT_STRUCT(FHitReturn, TARN_PACKAGE)
{
    // CauserPhotonNr is spelled as in FHit, so both messages name the causing player by the same
    // key.
    B.Member("OverlapedPhotonNr", &FHitReturn::OverlapedPhotonNr, RW)
        .Member("CauserPhotonNr", &FHitReturn::CauserPhotonNr, RW);
}

IMPLEMENT_STRUCT(FMorphValue, TARN_PACKAGE)
{
    // Min and Max are registered as ordinary members, not as limits on Value, so the editor
    // accepts a Value outside them.
    B.Member("Name", &FMorphValue::Name, RWEdit)
        .Member("Group", &FMorphValue::Group, RWEdit)
        .Member("Min", &FMorphValue::Min, RWEdit)
        .Member("Max", &FMorphValue::Max, RWEdit)
        .Member("Value", &FMorphValue::Value, RWEdit);
}

IMPLEMENT_STRUCT(FNextState, TARN_PACKAGE)
{
    // Graphs can inspect the pending state and its arguments but not modify them. Args holds
    // FObjectValue, whose own members are writable, yet that access applies to a copy taken from
    // the array.
    B.Member("State", &FNextState::State, RO).Member("Args", &FNextState::Args, RO);
}

IMPLEMENT_STRUCT(FObjectValue, TARN_PACKAGE)
{
    // All five fields are exposed side by side, because the type cannot say which of them is in
    // use.
    B.Member("Int", &FObjectValue::Int, RWEdit)
        .Member("Float", &FObjectValue::Float, RWEdit)
        .Member("String", &FObjectValue::String, RWEdit)
        .Member("Name", &FObjectValue::Name, RWEdit)
        .Member("Object", &FObjectValue::Object, RWEdit);
}

IMPLEMENT_STRUCT(FPlayerDocument, TARN_PACKAGE)
{
    // MeshID and Name are shown in the editor without being editable, whereas Gold and the two
    // lists can be changed there, for instance to try out a balance other than the default 10000.
    B.Member("MeshID", &FPlayerDocument::MeshID, RWShown)
        .Member("Name", &FPlayerDocument::Name, RWShown)
        .Member("Gold", &FPlayerDocument::Gold, RWEdit)
        .Member("Vehicle", &FPlayerDocument::Vehicle, RWEdit)
        .Member("Emote", &FPlayerDocument::Emote, RWEdit);
}

IMPLEMENT_STRUCT(FQuestActivateEvent, TARN_PACKAGE)
{
    // Every field is offered whatever Type is selected, so an author can fill in a field that the
    // chosen type does not use.
    B.Member("Type", &FQuestActivateEvent::Type, RWEdit)
        .Member("Talk", &FQuestActivateEvent::Talk, RWEdit)
        .Member("Item", &FQuestActivateEvent::Item, RWEdit)
        .Member("Text", &FQuestActivateEvent::Text, RWEdit);
}

IMPLEMENT_STRUCT(FQuestCompletionAffect, TARN_PACKAGE)
{
    // NextQuestOrder stays NA and NextLevel stays empty unless an author sets them.
    B.Member("Affect", &FQuestCompletionAffect::Affect, RWEdit)
        .Member("Talk", &FQuestCompletionAffect::Talk, RWEdit)
        .Member("Item", &FQuestCompletionAffect::Item, RWEdit)
        .Member("NextQuestOrder", &FQuestCompletionAffect::NextQuestOrder, RWEdit)
        .Member("NextLevel", &FQuestCompletionAffect::NextLevel, RWEdit);
}

IMPLEMENT_STRUCT(FQuestFailedEvent, TARN_PACKAGE)
{
    B.Member("Event", &FQuestFailedEvent::Event, RWEdit)
        .Member("Talk", &FQuestFailedEvent::Talk, RWEdit)
        .Member("NextQuestOrder", &FQuestFailedEvent::NextQuestOrder, RWEdit)
        .Member("NextLevel", &FQuestFailedEvent::NextLevel, RWEdit);
}

IMPLEMENT_STRUCT(FQuestState, TARN_PACKAGE)
{
    // PlainOldData lets the engine copy the struct as raw memory and skip its destructor. That
    // holds only while each member is trivial, as the float and the enumeration are; the
    // static_assert beside the declaration guards it.
    B.PlainOldData().Member("Delay", &FQuestState::Delay, RWEdit).Member("NextState", &FQuestState::NextState, RWEdit);
}

IMPLEMENT_STRUCT(FSave, TARN_PACKAGE)
{
    // CPF_None hides both members from Blueprint and the editor, but they are still registered, so
    // code that walks the struct's properties finds them.
    B.Member("SelectedSlot", &FSave::SelectedSlot, CPF_None).Member("PlayerSlot", &FSave::PlayerSlot, CPF_None);
}

IMPLEMENT_STRUCT(FScreenFadeEffect, TARN_PACKAGE)
{
    B.Member("Effect", &FScreenFadeEffect::Effect, RWEdit)
        .Member("Duration", &FScreenFadeEffect::Duration, RWEdit)
        .Member("Color", &FScreenFadeEffect::Color, RWEdit);
}

IMPLEMENT_STRUCT(FTalk, TARN_PACKAGE)
{
    B.Member("ActorName", &FTalk::ActorName, RWEdit).Member("Text", &FTalk::Text, RWEdit);
}

IMPLEMENT_STRUCT(FTouch, TARN_PACKAGE)
{
    // Touches are input reported to graphs, so neither member can be written back.
    B.Member("Position", &FTouch::Position, RO).Member("Phase", &FTouch::Phase, RO);
}

IMPLEMENT_STRUCT(FUpdateFile, TARN_PACKAGE)
{
    // The whole file name and its parts are separate strings; editing one does not update the
    // others.
    B.Member("Size", &FUpdateFile::Size, RWEdit)
        .Member("MD5", &FUpdateFile::MD5, RWEdit)
        .Member("FileName", &FUpdateFile::FileName, RWEdit)
        .Member("PathPart", &FUpdateFile::PathPart, RWEdit)
        .Member("FilenamePart", &FUpdateFile::FilenamePart, RWEdit)
        .Member("ExtensionPart", &FUpdateFile::ExtensionPart, RWEdit);
}

IMPLEMENT_STRUCT(FUpdateFileList, TARN_PACKAGE)
{
    B.Member("Version", &FUpdateFileList::Version, RWEdit)
        .Member("AppName", &FUpdateFileList::AppName, RWEdit)
        .Member("TotalSize", &FUpdateFileList::TotalSize, RWEdit)
        .Member("File", &FUpdateFileList::File, RWEdit);
}

IMPLEMENT_STRUCT(FUserMovement, TARN_PACKAGE)
{
    // Item travels as an EItem value, so inserting an enumerator in the middle of EItem shifts the
    // numbers after it, and peers with different builds may disagree. Append new ones instead.
    B.Member("Count", &FUserMovement::Count, RW)
        .Member("Jump", &FUserMovement::Jump, RW)
        .Member("Riding", &FUserMovement::Riding, RW)
        .Member("Item", &FUserMovement::Item, RW)
        .Member("Goal", &FUserMovement::Goal, RW)
        .Member("Location", &FUserMovement::Location, RW)
        .Member("Direction", &FUserMovement::Direction, RW);
}

IMPLEMENT_STRUCT(FUserSession, TARN_PACKAGE)
{
    // Graphs can replace either half as a whole. The flags inside FAccount remain separate, so
    // NickName is still read-only on its own.
    B.Member("Account", &FUserSession::Account, RWShown).Member("Player", &FUserSession::Player, RWShown);
}

IMPLEMENT_STRUCT(FVersion, TARN_PACKAGE)
{
    B.Member("CDN", &FVersion::CDN, RWEdit).Member("URL", &FVersion::URL, RWEdit);
}

IMPLEMENT_STRUCT(FZoomToken, TARN_PACKAGE)
{
    // Unlike the tokens in FConference, these can be written from Blueprint.
    B.Member("SessionName", &FZoomToken::SessionName, RWEdit)
        .Member("HostToken", &FZoomToken::HostToken, RWEdit)
        .Member("GuestToken", &FZoomToken::GuestToken, RWEdit)
        .Member("IAT", &FZoomToken::IAT, RWEdit)
        .Member("EXP", &FZoomToken::EXP, RWEdit);
}

// ---------------------------------------------------------------------------------------------
// Enumerations

IMPLEMENT_ENUM(EGameTickMode, TARN_PACKAGE)
IMPLEMENT_ENUM(EMainState, TARN_PACKAGE)
IMPLEMENT_ENUM(EPhotonGameState, TARN_PACKAGE)
IMPLEMENT_ENUM(EGameMode, TARN_PACKAGE)
IMPLEMENT_ENUM(EItem, TARN_PACKAGE)
IMPLEMENT_ENUM(EItemType, TARN_PACKAGE)
IMPLEMENT_ENUM(EChatErrorCode, TARN_PACKAGE)
IMPLEMENT_ENUM(EScreenFader, TARN_PACKAGE)
IMPLEMENT_ENUM(EScreenFaderEvent, TARN_PACKAGE)
IMPLEMENT_ENUM(ECharacter, TARN_PACKAGE)
IMPLEMENT_ENUM(ECostumePart, TARN_PACKAGE)
IMPLEMENT_ENUM(ECustomCategory, TARN_PACKAGE)
IMPLEMENT_ENUM(EDetailGameMode, TARN_PACKAGE)
IMPLEMENT_ENUM(EEyeMaterialScalarParameter, TARN_PACKAGE)
IMPLEMENT_ENUM(EFunapiErrorCode, TARN_PACKAGE)
IMPLEMENT_ENUM(EGender, TARN_PACKAGE)
IMPLEMENT_ENUM(EHostScreenState, TARN_PACKAGE)
IMPLEMENT_ENUM(ELoginMethod, TARN_PACKAGE)
IMPLEMENT_ENUM(EMorphGroup, TARN_PACKAGE)
IMPLEMENT_ENUM(EMorphTarget, TARN_PACKAGE)
IMPLEMENT_ENUM(EOrder, TARN_PACKAGE)
IMPLEMENT_ENUM(EPBR, TARN_PACKAGE)
IMPLEMENT_ENUM(EQuestActivateEventType, TARN_PACKAGE)
IMPLEMENT_ENUM(EQuestCompletionAffect, TARN_PACKAGE)
IMPLEMENT_ENUM(EQuestFailedEvent, TARN_PACKAGE)
IMPLEMENT_ENUM(EQuestState, TARN_PACKAGE)
IMPLEMENT_ENUM(EQuestTickMode, TARN_PACKAGE)
IMPLEMENT_ENUM(ERandType, TARN_PACKAGE)
IMPLEMENT_ENUM(EServerType, TARN_PACKAGE)
IMPLEMENT_ENUM(ETutorialState, TARN_PACKAGE)
IMPLEMENT_ENUM(EGraphicQuality, TARN_PACKAGE)
IMPLEMENT_ENUM(ESoundClass, TARN_PACKAGE)
IMPLEMENT_ENUM(EPlayerType, TARN_PACKAGE)
IMPLEMENT_ENUM(EPlayerState, TARN_PACKAGE)
IMPLEMENT_ENUM(EPlayerView, TARN_PACKAGE)
IMPLEMENT_ENUM(ETouchPharse, TARN_PACKAGE)
IMPLEMENT_ENUM(EHttpDownloadFinished, TARN_PACKAGE)
IMPLEMENT_ENUM(EPhotonErrorCode, TARN_PACKAGE)

// ---------------------------------------------------------------------------------------------

void RegisterTarnDefinedTypes(FPackageRegistration& R)
{
    // The order does not follow containment: FNextState comes before the FObjectValue it holds,
    // and FQuestActivateEvent before FTalk. It does mirror the order of the IMPLEMENT blocks
    // above, which makes a forgotten entry easy to spot when the two are compared.
    R.Struct<FSaleItems>()
        .Struct<FZoomTokenTable>()
        .Struct<FAccount>()
        .Struct<FCandidatePlayer>()
        .Struct<FConference>()
        .Struct<FGameModeRecord>()
        .Struct<FHit>()
        .Struct<FHitReturn>()
        .Struct<FMorphValue>()
        .Struct<FNextState>()
        .Struct<FObjectValue>()
        .Struct<FPlayerDocument>()
        .Struct<FQuestActivateEvent>()
        .Struct<FQuestCompletionAffect>()
        .Struct<FQuestFailedEvent>()
        .Struct<FQuestState>()
        .Struct<FSave>()
        .Struct<FScreenFadeEffect>()
        .Struct<FTalk>()
        .Struct<FTouch>()
        .Struct<FUpdateFile>()
        .Struct<FUpdateFileList>()
        .Struct<FUserMovement>()
        .Struct<FUserSession>()
        .Struct<FVersion>()
        .Struct<FZoomToken>();
    // Same order as the IMPLEMENT_ENUM list. An enumeration used by a registered struct member
    // belongs in both lists.
    R.Enum<EGameTickMode>()
        .Enum<EMainState>()
        .Enum<EPhotonGameState>()
        .Enum<EGameMode>()
        .Enum<EItem>()
        .Enum<EItemType>()
        .Enum<EChatErrorCode>()
        .Enum<EScreenFader>()
        .Enum<EScreenFaderEvent>()
        .Enum<ECharacter>()
        .Enum<ECostumePart>()
        .Enum<ECustomCategory>()
        .Enum<EDetailGameMode>()
        .Enum<EEyeMaterialScalarParameter>()
        .Enum<EFunapiErrorCode>()
        .Enum<EGender>()
        .Enum<EHostScreenState>()
        .Enum<ELoginMethod>()
        .Enum<EMorphGroup>()
        .Enum<EMorphTarget>()
        .Enum<EOrder>()
        .Enum<EPBR>()
        .Enum<EQuestActivateEventType>()
        .Enum<EQuestCompletionAffect>()
        .Enum<EQuestFailedEvent>()
        .Enum<EQuestState>()
        .Enum<EQuestTickMode>()
        .Enum<ERandType>()
        .Enum<EServerType>()
        .Enum<ETutorialState>()
        .Enum<EGraphicQuality>()
        .Enum<ESoundClass>()
        .Enum<EPlayerType>()
        .Enum<EPlayerState>()
        .Enum<EPlayerView>()
        .Enum<ETouchPharse>()
        .Enum<EHttpDownloadFinished>()
        .Enum<EPhotonErrorCode>();
}
