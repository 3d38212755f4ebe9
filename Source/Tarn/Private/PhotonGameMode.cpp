#include "PhotonGameMode.h"

#include <array>
#include <random>
#include <utility>

#include "Components/SceneComponent.h"
#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"
#include "Singleton.h"
#include "Tarn.h"
#include "ZOLOtherGamePlayerCharacter.h"
#include "ZOLPayload.h"
#include "ZOLRealtimeActions.h"
#include "ZOLRealtimeMessage.h"
#include "ZOLSpawnPoint.h"

namespace
{
constexpr TZOLStateMachine<EPhotonGameState>::FEventTable PhotonStateEvents = {
    StateEvent("BP_NullState"),       StateEvent("BP_LoadingState"), StateEvent("BP_ConnectingState"),
    StateEvent("BP_JoinedState"),     StateEvent("BP_LeavingState"), StateEvent("BP_DisconnectedState"),
    StateEvent("BP_FatalErrorState"),
};

constexpr int32 MaxPlayersPerRoom = 64;
// The top of the range that DrawSpawnRandom yields. The factor in SpawnIndex is about 1/32767, so
// the two must change together.
constexpr int32 SpawnDrawMax = 32767;

struct FErrorMapping
{
    // No default: a table built short does not compile.
    constexpr FErrorMapping(int32 InPhotonCode, EPhotonErrorCode InValue) : PhotonCode(InPhotonCode), Value(InValue) {}
    int32 PhotonCode;
    EPhotonErrorCode Value;
};
// Result codes and the errors they report; every other code is EUNDEFINED, and the two codes
// of ReportedAsNothing report nothing at all.
constexpr std::array<FErrorMapping, 37> ErrorMappings = {{
    {32767, EPhotonErrorCode::INVALID_AUTHENTICATION},
    {32766, EPhotonErrorCode::GAME_ID_ALREADY_EXISTS},
    {32765, EPhotonErrorCode::GAME_FULL},
    {32764, EPhotonErrorCode::GAME_CLOSED},
    {32763, EPhotonErrorCode::ALREADY_MATCHED},
    {32762, EPhotonErrorCode::SERVER_FULL},
    {32761, EPhotonErrorCode::USER_BLOCKED},
    {32760, EPhotonErrorCode::NO_MATCH_FOUND},
    {32758, EPhotonErrorCode::GAME_DOES_NOT_EXIST},
    {32757, EPhotonErrorCode::MAX_CCU_REACHED},
    {32756, EPhotonErrorCode::INVALID_REGION},
    {32755, EPhotonErrorCode::CUSTOM_AUTHENTICATION_FAILED},
    {32753, EPhotonErrorCode::AUTHENTICATION_TOKEN_EXPIRED},
    {32752, EPhotonErrorCode::PLUGIN_REPORTED_ERROR},
    {32751, EPhotonErrorCode::PLUGIN_MISMATCH},
    {32750, EPhotonErrorCode::JOIN_FAILED_PEER_ALREADY_JOINED},
    {32749, EPhotonErrorCode::JOIN_FAILED_FOUND_INACTIVE_JOINER},
    {32748, EPhotonErrorCode::JOIN_FAILED_WITH_REJOINER_NOT_FOUND},
    {32747, EPhotonErrorCode::JOIN_FAILED_FOUND_EXCLUDED_USER_ID},
    {32746, EPhotonErrorCode::JOIN_FAILED_FOUND_ACTIVE_JOINER},
    {32745, EPhotonErrorCode::HTTP_LIMIT_REACHED},
    {32744, EPhotonErrorCode::EXTERNAL_HTTP_CALL_FAILED},
    {32742, EPhotonErrorCode::SLOT_ERROR},
    {32741, EPhotonErrorCode::INVALID_ENCRYPTION_PARAMETERS},
    {32667, EPhotonErrorCode::CLIENT_VERSION_TOO_OLD},
    {32666, EPhotonErrorCode::CLIENT_VERSION_INVALID},
    {32665, EPhotonErrorCode::DASHBOARD_VERSION_INVALID},
    {1023, EPhotonErrorCode::EXCEPTION_ON_CONNECT},
    {1025, EPhotonErrorCode::DISCONNECT},
    {1026, EPhotonErrorCode::EXCEPTION},
    {1039, EPhotonErrorCode::INTERNAL_RECEIVE_EXCEPTION},
    {1040, EPhotonErrorCode::TIMEOUT_DISCONNECT},
    {1041, EPhotonErrorCode::DISCONNECT_BY_SERVER},
    {1042, EPhotonErrorCode::DISCONNECT_BY_SERVER_USER_LIMIT},
    {1043, EPhotonErrorCode::DISCONNECT_BY_SERVER_LOGIC},
    {1048, EPhotonErrorCode::ENCRYPTION_ESTABLISHED},
    {1049, EPhotonErrorCode::ENCRYPTION_FAILED_TO_ESTABLISH},
}};
constexpr std::array<int32, 2> ReportedAsNothing = {1024, 1030};

// Each code and each error once; no code both reported and reported as nothing.
constexpr bool ErrorMappingsAreDistinct()
{
    for (std::size_t I = 0; I < ErrorMappings.size(); ++I)
    {
        for (std::size_t J = I + 1; J < ErrorMappings.size(); ++J)
            if (ErrorMappings[I].PhotonCode == ErrorMappings[J].PhotonCode ||
                ErrorMappings[I].Value == ErrorMappings[J].Value)
                return false;
        for (int32 Code : ReportedAsNothing)
            if (ErrorMappings[I].PhotonCode == Code) return false;
        if (ErrorMappings[I].Value == EPhotonErrorCode::OK || ErrorMappings[I].Value == EPhotonErrorCode::EUNDEFINED)
            return false;
    }
    return true;
}
static_assert(ErrorMappingsAreDistinct(), "the error table names a code or an error twice");

std::string Decimal(int32 Value) { return std::to_string(Value); }

FString& ApplicationId()
{
    static FString Id;
    return Id;
}
} // namespace

void APhotonGameMode::SetApplicationId(const FString& InApplicationId) { ApplicationId() = InApplicationId; }

FString APhotonGameMode::GetApplicationId()
{
    return ApplicationId().empty() ? FString(FPhotonApiBridge::DevelopmentApplicationId()) : ApplicationId();
}

IMPLEMENT_CLASS(APhotonGameMode, TARN_PACKAGE)
void APhotonGameMode::StaticRegisterNatives(FClassBuilder& B)
{
    constexpr uint64 Shown = CPF_EdVisible | CPF_BPReadOnly;
    B.Flags(CLASS_Transient | CLASS_NotPlaceable)
        .Property<&APhotonGameMode::NextStates>("NextStates", Shown)
        .Property<&APhotonGameMode::PhotonLocalPlayerNr>("PhotonLocalPlayerNr", Shown)
        .Property<&APhotonGameMode::ServerTag>("ServerTag", Shown)
        .Property<&APhotonGameMode::RoomID>("RoomID", Shown)
        .Property<&APhotonGameMode::ErrorCode>("ErrorCode", Shown)
        .Property<&APhotonGameMode::Conferences>("Conferences", Shown)
        .Property<&APhotonGameMode::UserSession>("UserSession", Shown)
        .Property<&APhotonGameMode::ChatMessage>("ChatMessage", CPF_BPReadOnly);

    constexpr uint32 Callable = FUNC_BlueprintCallable | FUNC_Public;
    constexpr uint32 Pure = Callable | FUNC_BlueprintPure;
    B.Function<&APhotonGameMode::ChangeFSMState>("ChangeFSMState", Callable, {"InNextState", "Delay"})
        .Function<&APhotonGameMode::ChangeFSMStateWithErrorCode>("ChangeFSMStateWithErrorCode", Callable,
                                                                 {"InNextState", "InErrorCode"})
        .Function<&APhotonGameMode::ChangeFSMStateWithRoomID>("ChangeFSMStateWithRoomID", Callable,
                                                              {"InNextState", "InRoomID"})
        .Function<&APhotonGameMode::ChangeFSMStateWithServerTag>("ChangeFSMStateWithServerTag", Callable,
                                                                 {"InNextState", "InServerTag"})
        .Function<&APhotonGameMode::Connect>(
            "Connect", Callable,
            {"InServerTag", "InUID", "InPhotonConnectReturn", "InPhotonDisconnectReturn", "InPhotonErrorReturn"})
        .Function<&APhotonGameMode::CreateRoom>("CreateRoom", Callable,
                                                {"InRoomName", "InPhotonCreateRoomReturn", "InPhotonErrorReturn"})
        .Function<&APhotonGameMode::JoinRoom>("JoinRoom", Callable,
                                              {"InRoomName", "InPhotonJoinRoomReturn", "InPhotonErrorReturn"})
        .Function<&APhotonGameMode::JoinRandomRoom>("JoinRandomRoom", Callable,
                                                    {"InPhotonJoinRoomReturn", "InPhotonErrorReturn"})
        .Function<&APhotonGameMode::SendEmote>("SendEmote", Callable, {"Emote"})
        .Function<&APhotonGameMode::SendAttack>("SendAttack", Callable, {"SectionIndex"})
        .Function<&APhotonGameMode::SendGuard>("SendGuard", Callable)
        .Function<&APhotonGameMode::SendApplyDamage>("SendApplyDamage", Callable, {"InHit"})
        .Function<&APhotonGameMode::SendUnderAttack>("SendUnderAttack", Callable, {"InHitReturn"})
        .Function<&APhotonGameMode::SendDeath>("SendDeath", Callable)
        .Function<&APhotonGameMode::SendRiding>("SendRiding", Callable, {"Vehicle"})
        .Function<&APhotonGameMode::SendUserMovement>("SendUserMovement", Callable, {"InUserMovement"})
        .Function<&APhotonGameMode::JoinChat>("JoinChat", Callable,
                                              {"InUID", "InChatJoinReturn", "InChatErrorReturn", "InChatReceiveReturn"})
        .Function<&APhotonGameMode::IsJoinedChat>("IsJoinedChat", Pure)
        .Function<&APhotonGameMode::SendChatMessage>("SendChatMessage", Callable, {"InMessage"})
        .Function<&APhotonGameMode::GetRoomCount>("GetRoomCount", Callable)
        .Function<&APhotonGameMode::GetRoomName>("GetRoomName", Pure, {"i"})
        .Function<&APhotonGameMode::GetRoomHostToken>("GetRoomHostToken", Pure, {"i"})
        .Function<&APhotonGameMode::GetRoomGuestToken>("GetRoomGuestToken", Pure, {"i"})
        .Function<&APhotonGameMode::GetRoomPlayerCount>("GetRoomPlayerCount", Pure, {"i"})
        .Function<&APhotonGameMode::GetRoomMaxPlayer>("GetRoomMaxPlayer", Pure, {"i"})
        .Function<&APhotonGameMode::UpdateRoomList>("UpdateRoomList", Callable)
        .Function<&APhotonGameMode::FindOtherPlayerCharacterByID>("FindOtherPlayerCharacterByID", Pure,
                                                                  {"PlayerNr", "OtherPlayer"})
        .Function<&APhotonGameMode::GetSpawnTransform>("GetSpawnTransform", Pure)
        .Function<&APhotonGameMode::Spawn>("Spawn", Callable);

    TZOLStateMachine<EPhotonGameState>::RegisterEvents(B, PhotonStateEvents);
    B.Event(EvJoinParticipant).Event(EvLeaveParticipant);
    for (const FRealtimeAction& Action : RealtimeActions::Table)
        if (Action.RegisterEvent) Action.RegisterEvent(B);
}

APhotonGameMode::APhotonGameMode() : Machine(*this, NextStates, CurrentState, PhotonStateEvents)
{
    PrimaryActorTick.bCanEverTick = true;
}

// ---------------------------------------------------------------------------------------------
// State machine

bool APhotonGameMode::RequestState(EPhotonGameState InNextState, float Delay)
{
    // A value that is no state is refused before StateDelay is touched, so a bad request does not
    // disturb the countdown of one already waiting.
    if (!TZOLStateMachine<EPhotonGameState>::IsState(InNextState)) return false;
    // There is one countdown, not one per request: a later request replaces the delay of an
    // earlier one that is still waiting.
    StateDelay = Delay;
    Machine.Request(InNextState);
    return true;
}

void APhotonGameMode::ChangeFSMState(EPhotonGameState InNextState, float Delay) { RequestState(InNextState, Delay); }

void APhotonGameMode::ChangeFSMStateWithErrorCode(EPhotonGameState InNextState, EPhotonErrorCode InErrorCode)
{
    // Tested here as well as in RequestState, so that a refused request leaves ErrorCode as it
    // was. The room ID and server tag variants below do the same for their fields.
    if (!TZOLStateMachine<EPhotonGameState>::IsState(InNextState)) return;
    // Stored ahead of the request, so the value is in place whenever the new state's event runs.
    ErrorCode = InErrorCode;
    RequestState(InNextState, 0.f);
}

void APhotonGameMode::ChangeFSMStateWithRoomID(EPhotonGameState InNextState, const FString& InRoomID)
{
    if (!TZOLStateMachine<EPhotonGameState>::IsState(InNextState)) return;
    RoomID = InRoomID;
    RequestState(InNextState, 0.f);
}

void APhotonGameMode::ChangeFSMStateWithServerTag(EPhotonGameState InNextState, const FString& InServerTag)
{
    if (!TZOLStateMachine<EPhotonGameState>::IsState(InNextState)) return;
    ServerTag = InServerTag;
    RequestState(InNextState, 0.f);
}

void APhotonGameMode::BeginPlay()
{
    Super::BeginPlay();
    // A zero delay makes the loading state due on the first tick.
    StateDelay = 0.f;
    Machine.Request(EPhotonGameState::ELoading);
    Bridge = FPhotonApiBridge::Create();
    ChatClient = FChatClient::Create();
}

void APhotonGameMode::Tick(float DeltaTime)
{
    Super::Tick(DeltaTime);
    // The countdown also runs while nothing is queued and then sinks below zero; RequestState sets
    // it afresh, so no surplus carries over. A delay of 0.5 with ticks of 0.2 leaves 0.3, 0.1 and
    // then -0.1, so the state is taken on the third tick.
    StateDelay -= DeltaTime;
    // Written as "not greater than" so that a NaN delay counts as elapsed; with "less or equal" it
    // would hold the queue back.
    if (!(StateDelay > 0.f) && NextStates.Num() > 0)
    {
        StateDelay = 0.f;
        // Called at most once per tick. With the delay back at zero, a second queued state follows
        // on the next tick unless a new request sets another delay.
        Machine.TakeNext();
    }
    // Outside the condition above, so the current state keeps ticking while a request waits out
    // its delay.
    Machine.TickCurrent(DeltaTime);
    // A callback may end this mode's play; the bridge stays alive until Service returns.
    if (TSharedPtr<FPhotonApiBridge> Serving = Bridge) Serving->Service();
    // If a callback inside Service ended play, ChatClient is already empty here and this step does
    // nothing.
    ChatStep();
}

void APhotonGameMode::EndPlay()
{
    ReleaseChat();
    // This drops the mode's own reference; when play ends from inside Service, the copy held by
    // Tick keeps the object alive until that call returns. The bridge callbacks below test Bridge
    // first, so one that still arrives is ignored.
    Bridge.reset();
    Super::EndPlay();
}

// ---------------------------------------------------------------------------------------------
// Connection and rooms

void APhotonGameMode::Connect(const FString& InServerTag, const FString& InUID,
                              const FPhotonConnectReturn& InPhotonConnectReturn,
                              const FPhotonDisconnectReturn& InPhotonDisconnectReturn,
                              const FPhotonErrorReturn& InPhotonErrorReturn)
{
    ConnectReturn = InPhotonConnectReturn;
    DisconnectReturn = InPhotonDisconnectReturn;
    ErrorReturn = InPhotonErrorReturn;
    if (!Bridge) return;
    const FString AppId = GetApplicationId();
    Bridge->Connect(this, AppId.c_str(), InServerTag.c_str(), InUID.c_str(), false);
}

void APhotonGameMode::CreateRoom(const FString& InRoomName, const FPhotonCreateRoomReturn& InPhotonCreateRoomReturn,
                                 const FPhotonErrorReturn& InPhotonErrorReturn)
{
    CreateRoomReturn = InPhotonCreateRoomReturn;
    ErrorReturn = InPhotonErrorReturn;
    if (Bridge) Bridge->CreateRoom(InRoomName.c_str(), MaxPlayersPerRoom);
}

void APhotonGameMode::JoinRoom(const FString& InRoomName, const FPhotonJoinRoomReturn& InPhotonJoinRoomReturn,
                               const FPhotonErrorReturn& InPhotonErrorReturn)
{
    JoinRoomReturn = InPhotonJoinRoomReturn;
    ErrorReturn = InPhotonErrorReturn;
    if (Bridge) Bridge->JoinRoom(InRoomName.c_str());
}

void APhotonGameMode::JoinRandomRoom(const FPhotonJoinRoomReturn& InPhotonJoinRoomReturn,
                                     const FPhotonErrorReturn& InPhotonErrorReturn)
{
    // Shared with JoinRoom: after two join calls in a row, the answer to either goes to the later
    // handler.
    JoinRoomReturn = InPhotonJoinRoomReturn;
    ErrorReturn = InPhotonErrorReturn;
    if (Bridge) Bridge->JoinRandomRoom();
}

std::optional<EPhotonErrorCode> APhotonGameMode::MapErrorCode(int32 PhotonCode)
{
    // No value means "stay silent" and differs from EUNDEFINED, which is reported. So 32765 gives
    // GAME_FULL, 1024 gives no value, and 5, which is in neither table, gives EUNDEFINED.
    for (int32 Code : ReportedAsNothing)
        if (Code == PhotonCode) return std::nullopt;
    for (const FErrorMapping& Mapping : ErrorMappings)
        if (Mapping.PhotonCode == PhotonCode) return Mapping.Value;
    return EPhotonErrorCode::EUNDEFINED;
}

void APhotonGameMode::OnOperationError(int32 PhotonCode, const char*)
{
    if (!Bridge) return;
    // The layer's error text is not passed on; the handler gets the mapped value alone, and codes
    // that map to nothing do not reach it.
    if (const std::optional<EPhotonErrorCode> Value = MapErrorCode(PhotonCode)) ErrorReturn.ExecuteIfBound(*Value);
}

void APhotonGameMode::OnConnected(int32)
{
    if (!Bridge) return;
    // Without a singleton the default session is published: the room still learns who is there.
    USingleton* Singleton = USingleton::GetSingleton(this);
    // This is a copy taken at connection time: later changes to the singleton's session do not
    // reach the published text until this callback runs again.
    UserSession = Singleton ? Singleton->UserSession : FUserSession();
    // The account's ID and nickname are both replaced by the player's name. SendMessage puts this
    // ID into outgoing messages, so before the first connection they carry whatever ID UserSession
    // held until then.
    UserSession.Account.ID = FName(UserSession.Player.Name);
    UserSession.Account.NickName = UserSession.Player.Name;
    // Published before the connect handler runs, because that handler may enter a room at once and
    // the players there read this text to learn who joined.
    Bridge->SetLocalPlayerProperty("UserSession", UserSessionToJson(UserSession).c_str());
    ConnectReturn.ExecuteIfBound(EPhotonErrorCode::OK);
}

void APhotonGameMode::OnDisconnected()
{
    // The layer gives no reason for a disconnection, so the handler receives the same DISCONNECT
    // value whatever the cause.
    if (Bridge) DisconnectReturn.ExecuteIfBound(EPhotonErrorCode::DISCONNECT);
}

void APhotonGameMode::OnJoinedRoom(int32 LocalPlayerNr)
{
    if (!Bridge) return;
    // Set before the handler runs, so that the handler can call Spawn, which passes this number
    // on. OnPlayersJoined also uses it to skip the local player.
    PhotonLocalPlayerNr = LocalPlayerNr;
    JoinRoomReturn.ExecuteIfBound(LocalPlayerNr);
}

void APhotonGameMode::OnCreatedRoom(int32 LocalPlayerNr)
{
    if (!Bridge) return;
    // The creator gets its number here too, and the answer goes to the create handler, not the
    // join handler.
    PhotonLocalPlayerNr = LocalPlayerNr;
    CreateRoomReturn.ExecuteIfBound(LocalPlayerNr);
}

void APhotonGameMode::OnPlayersJoined(int32, const int32* PlayerNrs, const char* const*,
                                      const char* const* UserSessions, int32 Count)
{
    if (!Bridge || Count <= 0 || !PlayerNrs || !UserSessions) return;
    FoundAvatars.clear();
    for (int32 I = 0; I < Count; ++I)
    {
        const char* Text = UserSessions[I];
        if (PlayerNrs[I] == PhotonLocalPlayerNr || !Text || !*Text) continue;
        FUserSession Other;
        JsonToUserSession(Other, FString(Text));
        EvJoinParticipant(this, PlayerNrs[I], Other);
        FoundAvatars.clear();
    }
}

void APhotonGameMode::OnPlayerLeft(int32 PlayerNr, bool)
{
    if (!Bridge) return;
    FoundAvatars.clear();
    EvLeaveParticipant(this, PlayerNr);
    FoundAvatars.clear();
}

// ---------------------------------------------------------------------------------------------
// Actions

void APhotonGameMode::SendAction(ERealtimeAction Action, const std::string* Body)
{
    if (!Bridge) return;
    const FRealtimeAction& Row = RealtimeAction(Action);
    const ZOLMOMessage Message =
        ZOLRealtimeMessage::Make(Row.Cmd, Row.MinorCmd, UserSession.Account.ID.ToString(), Body);
    // Measured before any narrowing: a message that cannot travel whole is not sent at all.
    if (Message.ByteSizeLong() > ZOLRealtimeMessage::MaxBytes) return;
    const std::string Bytes = ZOLRealtimeMessage::Serialize(Message);
    Bridge->RaiseEvent(Row.IsReliable(), reinterpret_cast<const uint8*>(Bytes.data()),
                       static_cast<uint16>(Bytes.size()));
}

void APhotonGameMode::SendEmote(int32 Emote)
{
    const std::string Body = Decimal(Emote);
    SendAction(ERealtimeAction::Emote, &Body);
}

void APhotonGameMode::SendAttack(int32 SectionIndex)
{
    const std::string Body = Decimal(SectionIndex);
    SendAction(ERealtimeAction::Attack, &Body);
}

void APhotonGameMode::SendGuard() { SendAction(ERealtimeAction::Guard, nullptr); }

void APhotonGameMode::SendApplyDamage(const FHit& InHit)
{
    const std::string Body = HitToJson(InHit);
    SendAction(ERealtimeAction::ApplyDamage, &Body);
}

void APhotonGameMode::SendUnderAttack(const FHitReturn& InHitReturn)
{
    const std::string Body = HitReturnToJson(InHitReturn);
    SendAction(ERealtimeAction::UnderAttack, &Body);
}

void APhotonGameMode::SendDeath() { SendAction(ERealtimeAction::Death, nullptr); }

void APhotonGameMode::SendRiding(int32 Vehicle)
{
    const std::string Body = Decimal(Vehicle);
    SendAction(ERealtimeAction::Riding, &Body);
}

void APhotonGameMode::SendUserMovement(const FUserMovement& InUserMovement)
{
    const std::string Body = CompressString(UserMovementToJson(InUserMovement));
    if (Body.empty()) return;
    SendAction(ERealtimeAction::Movement, &Body);
}

void APhotonGameMode::OnCustomEvent(int32 SenderPlayerNr, const uint8* Data, int32 Length)
{
    if (!Bridge) return;
    ZOLMOMessage Message;
    if (!ZOLRealtimeMessage::Parse(Data, Length, Message)) return;
    const FRealtimeAction* Action = FindRealtimeAction(Message.cmd(), Message.minorcmd());
    if (Action && Action->RaiseEvent) Action->RaiseEvent(*this, SenderPlayerNr, Message);
}

// ---------------------------------------------------------------------------------------------
// Chat

void APhotonGameMode::JoinChat(const FString& InUID, const FChatJoinReturn& InChatJoinReturn,
                               const FChatErrorReturn& InChatErrorReturn, const FChatReceiveReturn& InChatReceiveReturn)
{
    // The three handlers replace those of an earlier JoinChat, even when there is no chat client
    // to connect.
    ChatJoinReturn = InChatJoinReturn;
    ChatErrorReturn = InChatErrorReturn;
    ChatReceiveReturn = InChatReceiveReturn;
    if (ChatClient) ChatClient->Connect(this, InUID);
}

bool APhotonGameMode::IsJoinedChat() { return ChatClient && ChatClient->IsJoined(); }

void APhotonGameMode::SendChatMessage(const FString& InMessage)
{
    // Without a client the message is discarded; it is not kept for sending later.
    if (ChatClient) ChatClient->Send(InMessage);
}

void APhotonGameMode::ChatStep()
{
    // A line's handler may end this mode's play; the client lives until the drain returns.
    if (TSharedPtr<FChatClient> Draining = ChatClient) Draining->DrainReceived();
}

void APhotonGameMode::ReleaseChat()
{
    // Detaching comes first because resetting the pointer may not destroy the client: ChatStep can
    // still hold a copy in mid-drain, and that copy must no longer call this mode.
    FChatClient::DetachListener(this);
    ChatClient.reset();
}

void APhotonGameMode::OnChatJoined() { ChatJoinReturn.ExecuteIfBound(EChatErrorCode::OK); }

void APhotonGameMode::OnChatError(int32_t Code, const char*)
{
    // Only the five stop and failure codes are chat errors; anything else is not passed on.
    if (Code < static_cast<int32_t>(EChatErrorCode::kStopped) ||
        Code > static_cast<int32_t>(EChatErrorCode::kReconnecting))
        return;
    ChatErrorReturn.ExecuteIfBound(static_cast<EChatErrorCode>(Code));
}

void APhotonGameMode::OnChatMessage(const char* Line, uint32_t)
{
    // A null line is read as empty text, and is still recorded and passed on.
    const FString Text(Line ? Line : "");
    // Added before the handler runs, so a handler that reads ChatMessage already finds the new
    // line at its end.
    ChatMessage.Add(Text);
    ChatReceiveReturn.ExecuteIfBound(Text);
}

// ---------------------------------------------------------------------------------------------
// Room list, avatars and spawn points

int32 APhotonGameMode::GetRoomCount() { return Bridge ? Bridge->GetRoomCount() : 0; }
FString APhotonGameMode::GetRoomName(int32 Index) { return Bridge ? Bridge->GetRoomName(Index) : FString(); }
FString APhotonGameMode::GetRoomHostToken(int32 Index) { return Bridge ? Bridge->GetRoomHostToken(Index) : FString(); }
FString APhotonGameMode::GetRoomGuestToken(int32 Index)
{
    return Bridge ? Bridge->GetRoomGuestToken(Index) : FString();
}
int32 APhotonGameMode::GetRoomPlayerCount(int32 Index) { return Bridge ? Bridge->GetRoomPlayerCount(Index) : 0; }
int32 APhotonGameMode::GetRoomMaxPlayer(int32 Index) { return Bridge ? Bridge->GetRoomMaxPlayer(Index) : 0; }

void APhotonGameMode::UpdateRoomList()
{
    // The list is rebuilt from nothing at each call, not merged, so rooms that have gone drop out.
    // Without a bridge the count is 0 and the list ends up empty.
    Conferences.Empty();
    const int32 Count = GetRoomCount();
    for (int32 I = 0; I < Count; ++I)
    {
        FConference& Conference = Conferences.emplace_back();
        Conference.SessionName = GetRoomName(I);
        Conference.UserCount = GetRoomPlayerCount(I);
    }
}

bool APhotonGameMode::FindOtherPlayerCharacterByID(int32 PlayerNr, AZOLOtherGamePlayerCharacter*& OtherPlayer)
{
    UWorld* World = GetWorld();
    if (!World) return false;
    if (auto Kept = FoundAvatars.find(PlayerNr); Kept != FoundAvatars.end())
    {
        AZOLOtherGamePlayerCharacter* Avatar = Kept->second.Get();
        if (Avatar && Avatar->GetWorld() == World && Avatar->PhotonPlayerNr == PlayerNr)
        {
            OtherPlayer = Avatar;
            return true;
        }
        FoundAvatars.erase(Kept);
    }
    AActor* Found = World->FindActor([PlayerNr](AActor* Actor) {
        auto* Other = Cast<AZOLOtherGamePlayerCharacter>(Actor);
        return Other && Other->PhotonPlayerNr == PlayerNr;
    });
    if (!Found) return false;
    OtherPlayer = static_cast<AZOLOtherGamePlayerCharacter*>(Found);
    FoundAvatars[PlayerNr] = OtherPlayer;
    return true;
}

int32 APhotonGameMode::SpawnIndex(int32 R, int32 NumPoints)
{
    // With no points there is no valid index; ChooseSpawnPoint turns the -1 into a null point.
    if (NumPoints <= 0) return -1;
    // Scales R from 0..32767 to 0..NumPoints-1 and then cuts off the fraction. With 5 points, R =
    // 0 gives 0, and R = 16384 gives about 0.500015 * 4 = 2.00006, so index 2.
    const float Scaled = static_cast<float>(R) * 3.0518509e-05f * static_cast<float>(NumPoints - 1);
    const int32 Index = static_cast<int32>(Scaled);
    // Holds the index inside the array even if float rounding, or an R outside the expected range,
    // puts the scaled value past either end.
    return Index < 0 ? 0 : (Index > NumPoints - 1 ? NumPoints - 1 : Index);
}

int32 APhotonGameMode::DrawSpawnRandom()
{
    int32 R;
    // When SpawnDraw is set it replaces the random engine, which makes the choice of spawn point
    // repeatable.
    if (SpawnDraw) R = SpawnDraw();
    else
    {
        // One engine per thread, seeded on first use and kept, so later draws continue a sequence
        // and do not reseed.
        static thread_local std::mt19937 Engine{std::random_device{}()};
        R = std::uniform_int_distribution<int32>(0, SpawnDrawMax)(Engine);
    }
    // The engine's own draws already lie in this range; the clamp is for values that SpawnDraw
    // returns.
    return R < 0 ? 0 : (R > SpawnDrawMax ? SpawnDrawMax : R);
}

namespace
{
AZOLSpawnPoint* ChooseSpawnPoint(APhotonGameMode& Mode, int32 R)
{
    // Points are gathered anew for each choice, so ones added or removed during play are taken
    // into account. The same R therefore names the same point only while that set and its order
    // stay as they are.
    TArray<AActor*> Points;
    UGameplayStatics::GetAllActorsOfClass(&Mode, AZOLSpawnPoint::StaticClass(), Points);
    const int32 Index = APhotonGameMode::SpawnIndex(R, Points.Num());
    return Index < 0 ? nullptr : Cast<AZOLSpawnPoint>(Points[Index]);
}
} // namespace

FTransform APhotonGameMode::GetSpawnTransform()
{
    // Each call draws afresh, and so does Spawn. The transform returned here need not belong to
    // the point that a later Spawn uses.
    AZOLSpawnPoint* Point = ChooseSpawnPoint(*this, DrawSpawnRandom());
    USceneComponent* Root = Point ? Point->GetRootComponent() : nullptr;
    // The identity transform stands in when the level has no spawn point or the chosen one has no
    // root component.
    return Root ? Root->GetComponentTransform() : FTransform::Identity;
}

void APhotonGameMode::Spawn()
{
    // The number passed is the one stored by the latest join or create callback, so this belongs
    // after one of them. With no spawn point in the level nothing is spawned.
    if (AZOLSpawnPoint* Point = ChooseSpawnPoint(*this, DrawSpawnRandom())) Point->SPawn(PhotonLocalPlayerNr);
}
