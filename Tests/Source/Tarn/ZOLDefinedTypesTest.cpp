// The module's reflected enumerations and structs as the content and the payload converters see
// them: names, numbers, members, types, access and defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <vector>

#include "UObject/Content.h"
#include "ZOLDataTable.h"
#include "ZOLDefinedEnum.h"
#include "ZOLDefinedStruct.h"
#include "ZOLDefinedTypes.h"

namespace
{
// Each enumeration and struct in the tables must report this package. The one exception is a base
// struct, which is expected in /Script/Engine.
constexpr const char* TarnPackage = "/Script/Tarn";

struct FEnumRow
{
    // A getter is kept instead of a UEnum pointer, so building the table touches no reflection
    // data and the enumeration is fetched only when a test asks for it.
    UEnum* (*Get)();
    // Also the stem of the closing entry: "EGender" here means the last enumerator must be named
    // "EGender_MAX".
    const char* Name;
    // Lists only the declared enumerators. The added _MAX entry is left out, which is why the test
    // expects one more than this size.
    std::vector<const char*> Values;
};

// Ties the listed name to the real C++ type through StaticEnum<E>. The compiler does not relate E
// to Name, so a row pairing the wrong two is caught only when the test compares GetName() with
// Name.
template <typename E>
FEnumRow EnumRow(const char* Name, std::vector<const char*> Values)
{
    // Takes the address of the StaticEnum<E> instantiation without calling it. Values arrives by
    // value and is moved on, so the list is not copied a second time here.
    return {&StaticEnum<E>, Name, std::move(Values)};
}

// In the package's registration order.
const std::vector<FEnumRow>& Enums()
{
    static const std::vector<FEnumRow> Rows = {
        EnumRow<EGameTickMode>("EGameTickMode",
                               {"Enter",    "Tick",   "Leave",      "MoveForward", "MoveRight",   "Turn",
                                "TurnRate", "LookUp", "Wheel",      "Emote",       "Jump",        "Sit",
                                "Attack",   "Guard",  "SwitchView", "ApplyDamage", "UnderAttack", "Death",
                                "Idle",     "Riding", "HitReturn"}),
        EnumRow<EMainState>("EMainState", {"ENull", "EUpdate", "ELogo", "ELogin", "EOpening", "EMainMenu",
                                           "ECharacterSelect", "EEnterTheMetaverse"}),
        EnumRow<EPhotonGameState>("EPhotonGameState", {"ENull", "ELoading", "EConnecting", "EJoined", "ELeaving",
                                                       "EDisconnected", "EFatalError"}),
        EnumRow<EGameMode>("EGameMode", {"EMain", "EPhoton", "EPop"}),
        EnumRow<EItem>("EItem",
                       {"ENone",     "EHorse",   "ESkateBoard01", "ESkateBoard02", "EHoverBoard01", "EHoverBoard02",
                        "EBalloon",  "EScooter", "EBicycle",      "ESmile",        "EAngry",        "EThumb",
                        "EGreeting", "ESalute",  "ECheer",        "EDance",        "EPray",         "EClap",
                        "EHiphop",   "ESad",     "EWink",         "EMacarena",     "ERidi",         "EHi",
                        "EWave",     "ECableCar"}),
        EnumRow<EItemType>("EItemType", {"EVehicle", "EEmote"}),
        EnumRow<EChatErrorCode>("EChatErrorCode", {"OK", "kStopped", "kConnectionFailed", "kConnectionTimedOut",
                                                   "kDisconnected", "kReconnecting"}),
        EnumRow<EScreenFader>("EScreenFader", {"ENone", "EFill", "EFadeIn", "EFadeOut"}),
        EnumRow<EScreenFaderEvent>("EScreenFaderEvent", {"FadeInStart", "FadeInEnded", "FadeOutStart", "FadeOutEnded"}),
        EnumRow<ECharacter>("ECharacter", {"None", "Female"}),
        EnumRow<ECostumePart>("ECostumePart", {"Head", "Hair", "Top", "Bottom", "Shoes", "FaceSkin", "EyeBrow", "Lip"}),
        EnumRow<ECustomCategory>("ECustomCategory", {"None", "SkinColor", "Body", "Head", "Eye", "EyeBrow", "Nose",
                                                     "Lip", "Cheek", "Chin", "Top", "Bottom", "Shoes"}),
        EnumRow<EDetailGameMode>("EDetailGameMode", {"EUnknown", "ETutorial", "EQuest"}),
        EnumRow<EEyeMaterialScalarParameter>("EEyeMaterialScalarParameter",
                                             {"EyeColor", "IrisBrightness", "PupilScale", "ScleraBrightness"}),
        EnumRow<EFunapiErrorCode>("EFunapiErrorCode", {"OK", "DISCONNECT_BY_SERVER"}),
        EnumRow<EGender>("EGender", {"Male", "Female"}),
        EnumRow<EHostScreenState>("EHostScreenState", {"ENull", "ENoSignal", "ESignal"}),
        EnumRow<ELoginMethod>("ELoginMethod", {"Guest", "Kakao"}),
        EnumRow<EMorphGroup>("EMorphGroup", {"Head", "Face", "Body", "Hand", "Eye", "All"}),
        EnumRow<EMorphTarget>("EMorphTarget",
                              {"EyeScale", "EyeWide", "EyeLidShapeA", "Termple", "BrowUpdown", "Cheek", "Chin",
                               "ChinTip", "NoseHigh", "LipThic", "LipWide", "NoseShapeA", "NoseTip"}),
        EnumRow<EOrder>("EOrder",
                        {"NA",      "Order0",  "Order1",  "Order2",  "Order3",  "Order4",  "Order5",  "Order6",
                         "Order7",  "Order8",  "Order9",  "Order10", "Order11", "Order12", "Order13", "Order14",
                         "Order15", "Order16", "Order17", "Order18", "Order19", "Order20", "OrderAll"}),
        EnumRow<EPBR>("EPBR", {"High", "Normal", "Low"}),
        EnumRow<EQuestActivateEventType>("EQuestActivateEventType",
                                         {"QuestName", "Weather", "Day", "Talk", "RX", "Item", "Escort", "BGM"}),
        EnumRow<EQuestCompletionAffect>("EQuestCompletionAffect", {"RewardItem", "NextQuest", "Talk", "RX",
                                                                   "MissionAccomplished", "GameRating", "NextLevel"}),
        EnumRow<EQuestFailedEvent>("EQuestFailedEvent", {"RewardItem", "NextQuest", "Talk", "RX", "MissionAccomplished",
                                                         "GameRating", "NextLevel"}),
        EnumRow<EQuestState>("EQuestState", {"ENull", "Activate", "Objective", "Affect", "Fail"}),
        EnumRow<EQuestTickMode>("EQuestTickMode", {"Start", "Enter", "Tick", "Leave"}),
        EnumRow<ERandType>("ERandType", {"MorpherHead", "MorpherFace", "MorpherBody", "MorpherHand", "MorpherEye",
                                         "Head", "Body", "FaceSkin", "SkinColor", "Costume", "All"}),
        EnumRow<EServerType>("EServerType", {"Dedicated", "MO", "MMO", "Lobby", "Game", "LobbyChat", "GameChat",
                                             "Asset", "Announce", "Channel"}),
        EnumRow<ETutorialState>("ETutorialState",
                                {"ENull", "ELogin", "ELoading", "EAction", "EMissionAccomplished", "EMissionFailed"}),
        EnumRow<EGraphicQuality>("EGraphicQuality", {"High", "Normal", "Low"}),
        EnumRow<ESoundClass>("ESoundClass", {"EMusic", "EUI", "EEffect"}),
        EnumRow<EPlayerType>("EPlayerType", {"Me", "Other", "NPC"}),
        EnumRow<EPlayerState>("EPlayerState", {"ENull", "ESpawn", "EIdleMove", "EJump", "EEmote", "ESit", "EGuard",
                                               "EAttack", "EUnderAttack", "EDeath", "ERiding", "ESelfMoving"}),
        EnumRow<EPlayerView>("EPlayerView", {"EThirdPersion", "EFirstPerson"}),
        EnumRow<ETouchPharse>("ETouchPharse", {"Began", "Moved", "Ended", "DoubleTouch"}),
        EnumRow<EHttpDownloadFinished>("EHttpDownloadFinished",
                                       {"ENoError", "EFileOpenFailed", "EInvalidResponse", "ENoResponeLauncherVersion",
                                        "ENoResponeZOLVersion", "ELauncherDownloadFailed", "EResourceDownloadFailed",
                                        "EWriteAppVersionFailed", "EFileListDownloadFailed", "ERunAsAdministrator",
                                        "EInsufficientDiskSpace"}),
        EnumRow<EPhotonErrorCode>("EPhotonErrorCode", {"OK",
                                                       "OPERATION_DENIED",
                                                       "OPERATION_INVALID",
                                                       "INVALID_AUTHENTICATION",
                                                       "GAME_ID_ALREADY_EXISTS",
                                                       "GAME_FULL",
                                                       "GAME_CLOSED",
                                                       "ALREADY_MATCHED",
                                                       "SERVER_FULL",
                                                       "USER_BLOCKED",
                                                       "NO_MATCH_FOUND",
                                                       "GAME_DOES_NOT_EXIST",
                                                       "MAX_CCU_REACHED",
                                                       "INVALID_REGION",
                                                       "CUSTOM_AUTHENTICATION_FAILED",
                                                       "AUTHENTICATION_TOKEN_EXPIRED",
                                                       "PLUGIN_REPORTED_ERROR",
                                                       "PLUGIN_MISMATCH",
                                                       "JOIN_FAILED_PEER_ALREADY_JOINED",
                                                       "JOIN_FAILED_FOUND_INACTIVE_JOINER",
                                                       "JOIN_FAILED_WITH_REJOINER_NOT_FOUND",
                                                       "JOIN_FAILED_FOUND_EXCLUDED_USER_ID",
                                                       "JOIN_FAILED_FOUND_ACTIVE_JOINER",
                                                       "HTTP_LIMIT_REACHED",
                                                       "EXTERNAL_HTTP_CALL_FAILED",
                                                       "SLOT_ERROR",
                                                       "INVALID_ENCRYPTION_PARAMETERS",
                                                       "CLIENT_VERSION_TOO_OLD",
                                                       "CLIENT_VERSION_INVALID",
                                                       "DASHBOARD_VERSION_INVALID",
                                                       "EXCEPTION_ON_CONNECT",
                                                       "CONNECT",
                                                       "DISCONNECT",
                                                       "EXCEPTION",
                                                       "QUEUE_OUTGOING_RELIABLE_WARNING",
                                                       "QUEUE_OUTGOING_UNRELIABLE_WARNING",
                                                       "SEND_ERROR",
                                                       "QUEUE_OUTGOING_ACKS_WARNING",
                                                       "QUEUE_INCOMING_RELIABLE_WARNING",
                                                       "QUEUE_INCOMING_UNRELIABLE_WARNING",
                                                       "QUEUE_SENT_WARNING",
                                                       "INTERNAL_RECEIVE_EXCEPTION",
                                                       "TIMEOUT_DISCONNECT",
                                                       "DISCONNECT_BY_SERVER",
                                                       "DISCONNECT_BY_SERVER_USER_LIMIT",
                                                       "DISCONNECT_BY_SERVER_LOGIC",
                                                       "ENCRYPTION_ESTABLISHED",
                                                       "ENCRYPTION_FAILED_TO_ESTABLISH",
                                                       "EUNDEFINED"}),
    };
    return Rows;
}

// Short names for the access flags, to keep the struct table readable. The test compares the whole
// flag word for equality, so a row must spell out every flag the property carries: RW alone does
// not match a member that is also editable.
constexpr uint64 RW = CPF_BPReadWrite;
constexpr uint64 RO = CPF_BPReadOnly;
constexpr uint64 Edit = CPF_EdEditable;
constexpr uint64 Shown = CPF_EdVisible;

// Expected shape of one reflected member. Its index in the struct's list is checked too, so moving
// a member in the header means moving its row here.
struct FMemberRow
{
    const char* Name;
    // The type as GetCPPType() spells it, with C++ prefixes and template arguments, for example
    // "TMap<ECostumePart, FName>". Struct types keep their F here, while FStructRow::Name drops
    // it.
    const char* CppType;
    // Compared bit for bit with PropertyFlags. CPF_None is a real expectation, not a placeholder:
    // it states that the member has no access or editor flag at all.
    uint64 Flags;
};

// Expected shape of one reflected struct, plus a way to construct it natively, so that the
// defaults test can compare the C++ constructor's result with that of reflection.
struct FStructRow
{
    UScriptStruct* (*Get)();
    // The registered name, without the C++ prefix: FSaleItems is "SaleItems". It is also the first
    // half of the keys used by FindNonZeroDefault.
    const char* Name;
    const char* Super; // registered name of the base struct, or null
    // Must account for everything GetAllProperties() returns, since the test compares the counts
    // before it looks at single members.
    std::vector<FMemberRow> Members;
    // Default-initialises (no value-initialisation, so nothing is zeroed for it) into memory.
    void (*NativeNew)(void*);
};

// Derives the getter and the constructor call from the same S, so the two cannot disagree. Name,
// Super and Members are plain data, and the tests check them against the reflected struct.
template <typename S>
FStructRow StructRow(const char* Name, const char* Super, std::vector<FMemberRow> Members)
{
    // The lambda captures nothing, so it converts to the plain function pointer NativeNew. The
    // missing parentheses after S matter: new (P) S() could zero the memory before the constructor
    // runs and so hide a member that lacks an initialiser.
    return {&S::StaticStruct, Name, Super, std::move(Members), [](void* P) { new (P) S; }};
}

// In the package's registration order.
const std::vector<FStructRow>& Structs()
{
    static const std::vector<FStructRow> Rows = {
        StructRow<FSaleItems>("SaleItems", "TableRowBase",
                              {{"Item", "EItem", RO | Edit},
                               {"Type", "EItemType", RO | Edit},
                               {"Price", "int32", RO | Edit},
                               {"Thumbnail", "TArray<UTexture2D*>", RO | Edit},
                               {"Comment", "FString", RO | Edit}}),
        StructRow<FZoomTokenTable>(
            "ZoomTokenTable", "TableRowBase",
            {{"TPC", "FName", RO | Edit}, {"HostToken", "FString", RO | Edit}, {"GuestToken", "FString", RO | Edit}}),
        StructRow<FAccount>("Account", nullptr,
                            {{"Platform", "FString", RW | Edit},
                             {"ID", "FName", RW | Edit},
                             {"NickName", "FString", RO | Edit},
                             {"ProfileImage", "FString", RO | Edit},
                             {"ConnectedAt", "FString", RO | Edit}}),
        StructRow<FCandidatePlayer>(
            "CandidatePlayer", nullptr,
            {{"Thumnail", "UTexture2D*", RO | Edit}, {"Costume", "TMap<ECostumePart, FName>", RO | Edit}}),
        StructRow<FConference>("Conference", nullptr,
                               {{"ID", "FName", RW | Edit},
                                {"CreatorUID", "FString", RW | Edit},
                                {"SessionName", "FString", RW | Edit},
                                {"HostName", "FString", RW | Edit},
                                {"LevelName", "FString", RW | Edit},
                                {"HostToken", "FString", RO | Edit},
                                {"GuestToken", "FString", RO | Edit},
                                {"IP", "FString", RO | Edit},
                                {"TCPPort", "int32", RO | Edit},
                                {"UDPPort", "int32", RO | Edit},
                                {"UserCount", "int32", RO | Edit},
                                {"IAT", "int32", RO | Edit},
                                {"EXP", "int32", RO | Edit},
                                {"Zoom", "bool", RO | Edit}}),
        StructRow<FGameModeRecord>("GameModeRecord", nullptr,
                                   {{"GameMode", "EGameMode", RO | Edit},
                                    {"StreamingLevelName", "FName", RO | Edit},
                                    {"StartPhotonState", "EPhotonGameState", RO | Edit}}),
        StructRow<FHit>("Hit", nullptr,
                        {{"DamagePoint", "int32", RW},
                         {"Radius", "float", RW},
                         {"Location", "FVector", RW},
                         {"CauserPhotonNr", "int32", RW}}),
        StructRow<FHitReturn>("HitReturn", nullptr,
                              {{"OverlapedPhotonNr", "int32", RW}, {"CauserPhotonNr", "int32", RW}}),
        StructRow<FMorphValue>("MorphValue", nullptr,
                               {{"Name", "FName", RW | Edit},
                                {"Group", "EMorphGroup", RW | Edit},
                                {"Min", "float", RW | Edit},
                                {"Max", "float", RW | Edit},
                                {"Value", "float", RW | Edit}}),
        StructRow<FNextState>("NextState", nullptr,
                              {{"State", "EMainState", RO}, {"Args", "TArray<FObjectValue>", RO}}),
        StructRow<FObjectValue>("ObjectValue", nullptr,
                                {{"Int", "int32", RW | Edit},
                                 {"Float", "float", RW | Edit},
                                 {"String", "FString", RW | Edit},
                                 {"Name", "FName", RW | Edit},
                                 {"Object", "UObject*", RW | Edit}}),
        StructRow<FPlayerDocument>("PlayerDocument", nullptr,
                                   {{"MeshID", "int32", RW | Shown},
                                    {"Name", "FString", RW | Shown},
                                    {"Gold", "int32", RW | Edit},
                                    {"Vehicle", "TArray<FName>", RW | Edit},
                                    {"Emote", "TArray<FName>", RW | Edit}}),
        StructRow<FQuestActivateEvent>("QuestActivateEvent", nullptr,
                                       {{"Type", "EQuestActivateEventType", RW | Edit},
                                        {"Talk", "TArray<FTalk>", RW | Edit},
                                        {"Item", "EItemType", RW | Edit},
                                        {"Text", "FText", RW | Edit}}),
        StructRow<FQuestCompletionAffect>("QuestCompletionAffect", nullptr,
                                          {{"Affect", "EQuestCompletionAffect", RW | Edit},
                                           {"Talk", "TArray<FTalk>", RW | Edit},
                                           {"Item", "EItemType", RW | Edit},
                                           {"NextQuestOrder", "EOrder", RW | Edit},
                                           {"NextLevel", "FName", RW | Edit}}),
        StructRow<FQuestFailedEvent>("QuestFailedEvent", nullptr,
                                     {{"Event", "EQuestFailedEvent", RW | Edit},
                                      {"Talk", "TArray<FTalk>", RW | Edit},
                                      {"NextQuestOrder", "EOrder", RW | Edit},
                                      {"NextLevel", "FName", RW | Edit}}),
        StructRow<FQuestState>("QuestState", nullptr,
                               {{"Delay", "float", RW | Edit}, {"NextState", "EQuestState", RW | Edit}}),
        StructRow<FSave>("Save", nullptr,
                         {{"SelectedSlot", "int32", CPF_None}, {"PlayerSlot", "TArray<FPlayerDocument>", CPF_None}}),
        StructRow<FScreenFadeEffect>("ScreenFadeEffect", nullptr,
                                     {{"Effect", "EScreenFader", RW | Edit},
                                      {"Duration", "float", RW | Edit},
                                      {"Color", "FLinearColor", RW | Edit}}),
        StructRow<FTalk>("Talk", nullptr,
                         {{"ActorName", "FString", RW | Edit}, {"Text", "TArray<FString>", RW | Edit}}),
        StructRow<FTouch>("Touch", nullptr, {{"Position", "FVector", RO}, {"Phase", "ETouchPharse", RO}}),
        StructRow<FUpdateFile>("UpdateFile", nullptr,
                               {{"Size", "int32", RW | Edit},
                                {"MD5", "FString", RW | Edit},
                                {"FileName", "FString", RW | Edit},
                                {"PathPart", "FString", RW | Edit},
                                {"FilenamePart", "FString", RW | Edit},
                                {"ExtensionPart", "FString", RW | Edit}}),
        StructRow<FUpdateFileList>("UpdateFileList", nullptr,
                                   {{"Version", "int32", RW | Edit},
                                    {"AppName", "FString", RW | Edit},
                                    {"TotalSize", "int32", RW | Edit},
                                    {"File", "TArray<FUpdateFile>", RW | Edit}}),
        StructRow<FUserMovement>("UserMovement", nullptr,
                                 {{"Count", "int32", RW},
                                  {"Jump", "bool", RW},
                                  {"Riding", "bool", RW},
                                  {"Item", "EItem", RW},
                                  {"Goal", "FVector", RW},
                                  {"Location", "FVector", RW},
                                  {"Direction", "FRotator", RW}}),
        StructRow<FUserSession>("UserSession", nullptr,
                                {{"Account", "FAccount", RW | Shown}, {"Player", "FPlayerDocument", RW | Shown}}),
        StructRow<FVersion>("Version", nullptr, {{"CDN", "int32", RW | Edit}, {"URL", "FString", RW | Edit}}),
        StructRow<FZoomToken>("ZoomToken", nullptr,
                              {{"SessionName", "FString", RW | Edit},
                               {"HostToken", "FString", RW | Edit},
                               {"GuestToken", "FString", RW | Edit},
                               {"IAT", "int32", RW | Edit},
                               {"EXP", "int32", RW | Edit}}),
    };
    return Rows;
}

// The only members whose default is not zero, none or empty.
const std::function<bool(const void*)>* FindNonZeroDefault(const FString& Member)
{
    // Keys are the registered struct name and the member name, as in "PlayerDocument.Gold", not
    // the path to the member. One entry therefore covers the struct wherever it is nested. Each
    // check casts the raw pointer to the member's exact C++ type, so changing that type means
    // changing the cast here as well. The float limits -1 and 1 are exactly representable, so
    // comparing them with == is exact.
    static const std::map<FString, std::function<bool(const void*)>> Checks = {
        {"Account.Platform", [](const void* V) { return *static_cast<const FString*>(V) == "Guest"; }},
        {"PlayerDocument.Gold", [](const void* V) { return *static_cast<const int32*>(V) == 10000; }},
        {"MorphValue.Group", [](const void* V) { return *static_cast<const EMorphGroup*>(V) == EMorphGroup::All; }},
        {"MorphValue.Min", [](const void* V) { return *static_cast<const float*>(V) == -1.f; }},
        {"MorphValue.Max", [](const void* V) { return *static_cast<const float*>(V) == 1.f; }},
    };
    auto It = Checks.find(Member);
    // The pointer leads into the static map, which is not changed after it is built, so it stays
    // valid for the caller. Null means the member is expected to be empty, not that the member is
    // unknown.
    return It == Checks.end() ? nullptr : &It->second;
}

// Declared ahead because ExpectDefaults calls it before its definition below.
bool IsEmptyValue(const FTypeInfo* T, const void* V);

// Every member holds its listed default; the failures name the member.
void ExpectDefaults(const UStruct* S, const void* Container, const FString& Path)
{
    // Walks what reflection reports and not the rows of the table, so the defaults of a newly
    // added property are checked without an edit here.
    for (FProperty* P : S->GetAllProperties())
    {
        // Turns the struct's address into the address of this member within it. V is untyped from
        // here on, and only the property's own type information says how it may be read.
        const void* V = P->ContainerPtrToValuePtr(Container);
        // Path grows with each level of nesting and serves only for messages. For the gold inside
        // a session it reads "native UserSession.Player.Gold", while the lookup key for that same
        // member is "PlayerDocument.Gold".
        const FString Member = Path + "." + P->GetName();
        // The order of the three cases matters. A listed default is looked up first, because the
        // emptiness test would reject it: Gold is 10000, not 0. Nested structs come next and are
        // checked member by member with their own address as the container, since IsEmptyValue
        // answers false for a struct. What remains must be empty.
        if (auto* Check = FindNonZeroDefault(S->GetName() + "." + P->GetName())) EXPECT_TRUE((*Check)(V)) << Member;
        else if (P->GetKind() == EPropertyKind::Struct) ExpectDefaults(P->Type->GetStruct(), V, Member);
        else EXPECT_TRUE(IsEmptyValue(P->Type, V)) << Member;
    }
}

// Tells whether the value at V is the empty value of its kind. V must point to a constructed value
// of type T: strings, arrays and maps are asked through their own operations, which have no
// meaning on raw garbage.
bool IsEmptyValue(const FTypeInfo* T, const void* V)
{
    switch (T->Kind)
    {
    // ReadInteger handles all these kinds, whatever their width, so one comparison is enough. For
    // an enumeration, zero is its first enumerator in the table, such as EItem's ENone. Untouched
    // fill would show up clearly: four bytes of 0xAB read as an int32 give -1414812757.
    case EPropertyKind::Bool: // read as a byte: a garbage bool must show as not false
    case EPropertyKind::Byte:
    case EPropertyKind::Enum:
    case EPropertyKind::Int:
    case EPropertyKind::Int64: return T->ReadInteger(V) == 0;
    // The comparison is exact on purpose. Four fill bytes of 0xAB read as a float give about
    // -1.2e-12, so a check with an ordinary tolerance would take an uninitialised member for zero.
    case EPropertyKind::Float: return *static_cast<const float*>(V) == 0.f;
    case EPropertyKind::Double: return *static_cast<const double*>(V) == 0.0;
    case EPropertyKind::Name: return static_cast<const FName*>(V)->IsNone();
    case EPropertyKind::Str: return static_cast<const FString*>(V)->IsEmpty();
    case EPropertyKind::Text: return static_cast<const FText*>(V)->IsEmpty();
    // Object and class references share one representation here and are both read as a UObject
    // pointer, which must be null.
    case EPropertyKind::Object:
    case EPropertyKind::Class: return *static_cast<UObject* const*>(V) == nullptr;
    // Only the element count is asked for, so an array of structs needs no look at its element
    // type.
    case EPropertyKind::Array: return T->ArrayNum(V) == 0;
    case EPropertyKind::Map:
    {
        // Map entries are counted by visiting them. The callback is a plain function and cannot
        // capture, so the address of N travels through the context argument and is cast back
        // inside.
        int32 N = 0;
        T->MapForEach(
            V, [](void* Ctx, const void*, const void*) { ++*static_cast<int32*>(Ctx); }, &N);
        return N == 0;
    }
    // A kind not handled above counts as not empty, so a member of a new kind fails the defaults
    // test until a case is written for it.
    default: return false;
    }
}

// Memory for one struct value that starts as garbage, as a native local or heap value does.
class FGarbageMemory
{
public:
    // Raises the alignment to at least that of max_align_t, so a struct that needs only 4 bytes
    // still gets generally aligned memory, while one that needs more gets what it asks for. No
    // object is constructed here; the caller must do that before using the memory as a struct.
    explicit FGarbageMemory(const UScriptStruct* S)
        : Align(std::align_val_t(std::max(S->Alignment, alignof(std::max_align_t)))),
          Data(::operator new(S->Size, Align))
    {
        // A member that no constructor sets keeps these bytes and so fails its default check.
        // Zeroed memory would let the same omission pass unnoticed.
        std::memset(Data, 0xAB, S->Size);
    }
    // Releases the bytes only and runs no destructor, so whoever constructed a struct here must
    // destroy it first. The alignment has to be the one given to operator new, which is why it is
    // stored.
    ~FGarbageMemory() { ::operator delete(Data, Align); }
    // The object owns its block. A copy would hold the same pointer, and the second destructor
    // would free it again.
    FGarbageMemory(const FGarbageMemory&) = delete;
    FGarbageMemory& operator=(const FGarbageMemory&) = delete;
    void* Get() const { return Data; }

private:
    // Must stay declared before Data. Members are initialised in declaration order, and the
    // allocation for Data already reads Align.
    std::align_val_t Align;
    void* Data;
};
} // namespace

// Shared setup for the tests below: the types are registered once for the whole suite, and objects
// are cleared after each test.
class DefinedTypesTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, so pending registrations are processed by the
    // time a test looks up a type or its package.
    static void SetUpTestSuite() { FReflectionRegistry::Get().ProcessPendingRegistrations(); }
    // Clears the global object array after each test, so objects one test leaves behind do not
    // reach the next.
    void TearDown() override { FUObjectArray::Get().DestroyAll(); }
};

// Checks each enumeration in both directions, from index to name and value and from name back to
// value. For EGender that means Male 0, Female 1 and EGender_MAX 2, so three entries in total.
TEST_F(DefinedTypesTest, EveryEnumerationHasItsValuesInOrderAndTheEngineAddedMax)
{
    for (const FEnumRow& Row : Enums())
    {
        // Adds the row's name to any failure below, which would otherwise show only an index or a
        // pair of values.
        SCOPED_TRACE(Row.Name);
        UEnum* E = Row.Get();
        // A fatal check, since the next lines dereference E. It leaves the whole test and not just
        // this row, so later rows go unchecked after such a failure.
        ASSERT_NE(E, nullptr);
        EXPECT_EQ(E->GetName(), Row.Name);
        ASSERT_NE(E->GetPackage(), nullptr);
        EXPECT_EQ(E->GetPackage()->GetName(), TarnPackage);
        const int32 N = static_cast<int32>(Row.Values.size());
        // The extra entry is the added _MAX. This check is fatal too, because the loop and the
        // lines after it index up to N and would run past a shorter enumeration.
        ASSERT_EQ(E->NumEnums(), N + 1);
        for (int32 I = 0; I < N; ++I)
        {
            EXPECT_EQ(E->GetNameStringByIndex(I), Row.Values[static_cast<size_t>(I)]); // case-sensitive
            // Number and index must agree, so the enumerators count up from 0 without gaps.
            // Inserting one in the middle shifts the numbers of all that follow and fails here.
            EXPECT_EQ(E->GetValueByIndex(I), I);
            // The reverse lookup goes through FName, a different route from the index lookups
            // above.
            EXPECT_EQ(E->GetValueByName(FName(Row.Values[static_cast<size_t>(I)])), I);
        }
        EXPECT_EQ(E->GetNameStringByIndex(N), FString(Row.Name) + "_MAX");
        // The _MAX value is one past the last declared enumerator and so equals their count, for
        // example 3 for EGameMode with EMain, EPhoton and EPop.
        EXPECT_EQ(E->GetValueByIndex(N), N);
    }
}

// Compares each struct with its row: identity and base first, then how its values are managed,
// then the members one by one.
TEST_F(DefinedTypesTest, EveryStructHasItsMembersInOrderWithTypeAndAccess)
{
    for (const FStructRow& Row : Structs())
    {
        SCOPED_TRACE(Row.Name);
        UScriptStruct* S = Row.Get();
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(S->GetName(), Row.Name);
        EXPECT_EQ(S->GetPackage()->GetName(), TarnPackage);
        // Both outcomes are asserted, so a struct that gains a base without a change to its row
        // fails just as one that loses its base does.
        if (Row.Super)
        {
            ASSERT_NE(S->GetSuperStruct(), nullptr);
            EXPECT_EQ(S->GetSuperStruct()->GetName(), Row.Super);
            EXPECT_EQ(S->GetSuperStruct()->GetPackage()->GetName(), "/Script/Engine");
        }
        else EXPECT_EQ(S->GetSuperStruct(), nullptr);
        // Only FQuestState is plain data; every other struct is built, copied and destroyed by its
        // own operations.
        const bool bPlain = FString(Row.Name) == "QuestState";
        // The two flags are expected to be exact opposites. A struct that gains or loses members
        // with their own construction or cleanup may change sides, and this expectation has to
        // change with it.
        EXPECT_EQ(S->bIsPlainOldData, bPlain);
        EXPECT_EQ(S->HasDestructor(), !bPlain);

        TArray<FProperty*> All = S->GetAllProperties();
        // Fatal, because the loop indexes the reflected list by the row's positions. It also
        // catches a property that was added to the struct but not to the table.
        ASSERT_EQ(All.Num(), static_cast<int32>(Row.Members.size()));
        for (size_t I = 0; I < Row.Members.size(); ++I)
        {
            const FMemberRow& M = Row.Members[I];
            SCOPED_TRACE(M.Name);
            EXPECT_EQ(All[static_cast<int32>(I)]->GetName(), M.Name); // case-sensitive
            EXPECT_EQ(All[static_cast<int32>(I)]->GetCPPType(), M.CppType);
            // Equality, not a test for single bits: an unexpected extra flag fails as surely as a
            // missing one.
            EXPECT_EQ(All[static_cast<int32>(I)]->PropertyFlags, M.Flags);
        }
    }
}

// Runs the module's registration function against an empty package and compares the result with
// the tables position by position.
TEST_F(DefinedTypesTest, RegistrationAddsStructsAndEnumerationsInPackageOrder)
{
    // A scratch package collects the order without disturbing the module's own.
    UPackage* Scratch = FReflectionRegistry::Get().FindOrCreatePackage("/Temp/DefinedTypesOrder");
    // Binds the registration to the scratch package, so the structs and enumerations added through
    // R are read back from Scratch below.
    FPackageRegistration R(Scratch);
    RegisterTarnDefinedTypes(R);
    // The size must match before the loop, which indexes the package by the table's positions. It
    // also reveals a type that is registered but has no row.
    ASSERT_EQ(Scratch->Structs.Num(), static_cast<int32>(Structs().size()));
    // Compares pointers, so the scratch package must list the very same type objects that the
    // getters return, not equal-looking duplicates.
    for (size_t I = 0; I < Structs().size(); ++I)
        EXPECT_EQ(Scratch->Structs[static_cast<int32>(I)], Structs()[I].Get()) << Structs()[I].Name;
    ASSERT_EQ(Scratch->Enums.Num(), static_cast<int32>(Enums().size()));
    for (size_t I = 0; I < Enums().size(); ++I)
        EXPECT_EQ(Scratch->Enums[static_cast<int32>(I)], Enums()[I].Get()) << Enums()[I].Name;
    // The function is expected to add structs and enumerations only. Registering a class through
    // it would fail here.
    EXPECT_TRUE(Scratch->Classes.empty());
}

// Builds each struct twice over garbage, once with its C++ constructor and once through
// reflection, and holds both to the same defaults. A member without an initialiser may look right
// in zeroed memory and still be wrong in a native local.
TEST_F(DefinedTypesTest, DefaultsHoldWhetherMadeNativelyOrByReflectionFromGarbage)
{
    for (const FStructRow& Row : Structs())
    {
        SCOPED_TRACE(Row.Name);
        UScriptStruct* S = Row.Get();

        // Declared inside the loop, so the memory is freed at the end of each round, after the
        // struct in it has been destroyed.
        FGarbageMemory Native(S);
        Row.NativeNew(Native.Get());
        ExpectDefaults(S, Native.Get(), FString("native ") + Row.Name);
        // Must come before Native goes out of scope, since FGarbageMemory frees bytes without
        // destroying what lives in them. Strings, arrays and maps in the struct would otherwise
        // leak what they hold.
        S->DestroyStruct(Native.Get());

        // A second block with fresh fill. Reusing the first could leave correct values from the
        // native pass in place and hide a member that InitializeStruct does not set.
        FGarbageMemory Reflected(S);
        S->InitializeStruct(Reflected.Get());
        ExpectDefaults(S, Reflected.Get(), FString("reflected ") + Row.Name);
        S->DestroyStruct(Reflected.Get());
    }
}

// Changes copies made by the C++ copy constructor and by reflection, then checks that the source
// kept its contents. The session covers an array inside a nested struct, the candidate a map.
TEST_F(DefinedTypesTest, CopiesAreDeep)
{
    FUserSession Session;
    Session.Player.Vehicle.Add("EHorse");
    FUserSession Copy = Session;
    // If the copy shared its array with Session, this would bring the source to two entries, and
    // the count check below would fail.
    Copy.Player.Vehicle.Add("EBicycle");
    FUserSession Reflected;
    // The destination comes first. It has to be a constructed struct already, which the plain
    // declaration of Reflected provides.
    FUserSession::StaticStruct()->CopyScriptStruct(&Reflected, &Session);
    // Overwrites an element in place instead of adding one. Shared storage would leave the
    // source's count at 1 but turn its "EHorse" into "EScooter", so the element check below is
    // needed besides the count. Element 0 exists only because the copy brought it over, as
    // Reflected began with an empty list.
    Reflected.Player.Vehicle[0] = "EScooter";
    // Fatal, since the next line reads element 0.
    ASSERT_EQ(Session.Player.Vehicle.Num(), 1);
    EXPECT_EQ(Session.Player.Vehicle[0], FName("EHorse"));

    FCandidatePlayer Candidate;
    Candidate.Costume.Add(ECostumePart::Hair, "HairShort");
    FCandidatePlayer CandidateCopy = Candidate;
    // Each of the three maps gets a different value under the same key, so any sharing between
    // them shows up as the wrong hair name.
    CandidateCopy.Costume[ECostumePart::Hair] = "HairLong";
    FCandidatePlayer CandidateReflected;
    FCandidatePlayer::StaticStruct()->CopyScriptStruct(&CandidateReflected, &Candidate);
    CandidateReflected.Costume[ECostumePart::Hair] = "HairBraid";
    EXPECT_EQ(Candidate.Costume[ECostumePart::Hair], FName("HairShort"));
    EXPECT_EQ(CandidateCopy.Costume[ECostumePart::Hair], FName("HairLong"));
}

// Follows from the CPF_None rows of FSave: a member without an access flag can be neither read nor
// written by name.
TEST_F(DefinedTypesTest, SaveMembersAreOutOfBlueprintReach)
{
    FSave Save;
    // The receiving variables have exactly the members' types, int32 and TArray<FPlayerDocument>,
    // so the refusal can only come from visibility and not from a type mismatch.
    int32 Slot = 0;
    TArray<FPlayerDocument> Players;
    EXPECT_EQ(Blueprint::GetMember(Save, "SelectedSlot", Slot), EBlueprintAccess::NotVisible);
    EXPECT_EQ(Blueprint::GetMember(Save, "PlayerSlot", Players), EBlueprintAccess::NotVisible);
    // Writing reports NotVisible as well, not some read-only result: the member is hidden
    // altogether.
    EXPECT_EQ(Blueprint::SetMember(Save, "SelectedSlot", int32(2)), EBlueprintAccess::NotVisible);
}

// The two enumerations list the same seven names in the same order, so comparing names and numbers
// cannot tell them apart. Only the identity of the type can.
TEST_F(DefinedTypesTest, QuestFailedEventAndCompletionAffectAreDistinctTypes)
{
    UEnum* Failed = StaticEnum<EQuestFailedEvent>();
    UEnum* Affect = StaticEnum<EQuestCompletionAffect>();
    EXPECT_NE(Failed, Affect);
    // Follows each member's property to its enumeration object, which shows that the struct is
    // bound to its own enumeration and not to the twin.
    EXPECT_EQ(FQuestFailedEvent::StaticStruct()->FindPropertyByName("Event")->Type->GetEnum(), Failed);
    EXPECT_EQ(FQuestCompletionAffect::StaticStruct()->FindPropertyByName("Affect")->Type->GetEnum(), Affect);
    // A Blueprint value of one type does not pass for the other.
    FQuestFailedEvent Event;
    EQuestCompletionAffect Wrong;
    // Event can be read by Blueprint, so access is not what stops this call. The stored number
    // would fit the other enumeration too, and the result must still be a mismatch of types.
    EXPECT_EQ(Blueprint::GetMember(Event, "Event", Wrong), EBlueprintAccess::TypeMismatch);
}
