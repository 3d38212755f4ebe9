// The game mode of the realtime levels: connects the local player to the realtime service,
// publishes the player's session, creates and joins rooms, reports the other participants and
// their actions to the content, sends the local player's actions, and runs a state machine with
// a delay in front of each transition; it also relays the chat, finds the other players' avatars
// and picks spawn points.
#pragma once

#include <functional>
#include <optional>

#include "FunapiChatClient.h"
#include "PhotonApi.h"
#include "ZOLGameModeBase.h"
#include "ZOLStateMachine.h"

class AZOLOtherGamePlayerCharacter;
enum class ERealtimeAction : uint8;

class APhotonGameMode : public AZOLGameModeBase, public IPhotonApiCallbacks, public IChatListener
{
    DECLARE_CLASS(APhotonGameMode, AZOLGameModeBase)
public:
    APhotonGameMode();

    // The events the content implements, each declared once.
    static constexpr TBlueprintEvent<void(int32, const FUserSession&)> EvJoinParticipant{
        "BP_JoinParticipant", FUNC_None, "PlayerNr", "OtherUserSession"};
    static constexpr TBlueprintEvent<void(int32)> EvLeaveParticipant{"BP_LeaveParticipant", FUNC_None, "PlayerNr"};
    static constexpr TBlueprintEvent<void(int32, int32)> EvUpdateParticipantEmote{"BP_UpdateParticipantEmote",
                                                                                  FUNC_None, "PlayerNr", "Emote"};
    static constexpr TBlueprintEvent<void(int32, int32)> EvUpdateParticipantAttack{
        "BP_UpdateParticipantAttack", FUNC_None, "PlayerNr", "SectionIndex"};
    static constexpr TBlueprintEvent<void(int32)> EvUpdateParticipantGuard{"BP_UpdateParticipantGuard", FUNC_None,
                                                                           "PlayerNr"};
    static constexpr TBlueprintEvent<void(int32, const FHit&)> EvUpdateApplyDamage{"BP_UpdateApplyDamage", FUNC_None,
                                                                                   "PlayerNr", "Hit"};
    static constexpr TBlueprintEvent<void(int32, const FHitReturn&)> EvUpdateUnderAttack{
        "BP_UpdateUnderAttack", FUNC_None, "PlayerNr", "HitReturn"};
    static constexpr TBlueprintEvent<void(int32)> EvUpdateDeath{"BP_UpdateDeath", FUNC_None, "PlayerNr"};
    static constexpr TBlueprintEvent<void(int32, const FUserMovement&)> EvUpdateParticipantMovement{
        "BP_UpdateParticipantMovement", FUNC_None, "PlayerNr", "Movement"};

    // Reflected, in this order.
    TArray<EPhotonGameState> NextStates;
    int32 PhotonLocalPlayerNr = 0;
    FString ServerTag;
    FString RoomID;
    EPhotonErrorCode ErrorCode = EPhotonErrorCode::OK;
    TArray<FConference> Conferences;
    FUserSession UserSession;
    TArray<FString> ChatMessage;

    // State requests: each appends a state that a later Tick enters. A value outside the
    // enumeration is refused and changes nothing.
    void ChangeFSMState(EPhotonGameState InNextState, float Delay);
    void ChangeFSMStateWithErrorCode(EPhotonGameState InNextState, EPhotonErrorCode InErrorCode);
    void ChangeFSMStateWithRoomID(EPhotonGameState InNextState, const FString& InRoomID);
    void ChangeFSMStateWithServerTag(EPhotonGameState InNextState, const FString& InServerTag);
    EPhotonGameState GetCurrentState() const { return CurrentState; }
    float GetStateDelay() const { return StateDelay; }

    // The application id Connect names (the program's setting); the realtime layer's
    // development id until one is set, and again after an empty one.
    static void SetApplicationId(const FString& InApplicationId);
    static FString GetApplicationId();

    void Connect(const FString& InServerTag, const FString& InUID, const FPhotonConnectReturn& InPhotonConnectReturn,
                 const FPhotonDisconnectReturn& InPhotonDisconnectReturn,
                 const FPhotonErrorReturn& InPhotonErrorReturn);
    void CreateRoom(const FString& InRoomName, const FPhotonCreateRoomReturn& InPhotonCreateRoomReturn,
                    const FPhotonErrorReturn& InPhotonErrorReturn);
    void JoinRoom(const FString& InRoomName, const FPhotonJoinRoomReturn& InPhotonJoinRoomReturn,
                  const FPhotonErrorReturn& InPhotonErrorReturn);
    void JoinRandomRoom(const FPhotonJoinRoomReturn& InPhotonJoinRoomReturn,
                        const FPhotonErrorReturn& InPhotonErrorReturn);

    void SendEmote(int32 Emote);
    void SendAttack(int32 SectionIndex);
    void SendGuard();
    void SendApplyDamage(const FHit& InHit);
    void SendUnderAttack(const FHitReturn& InHitReturn);
    void SendDeath();
    void SendRiding(int32 Vehicle);
    void SendUserMovement(const FUserMovement& InUserMovement);

    // The chat: each works through the chat client and does nothing more without it.
    void JoinChat(const FString& InUID, const FChatJoinReturn& InChatJoinReturn,
                  const FChatErrorReturn& InChatErrorReturn, const FChatReceiveReturn& InChatReceiveReturn);
    bool IsJoinedChat();
    void SendChatMessage(const FString& InMessage);

    // The PhotonApi layer keeps no room list: these report an empty one.
    int32 GetRoomCount();
    FString GetRoomName(int32 Index);
    FString GetRoomHostToken(int32 Index);
    FString GetRoomGuestToken(int32 Index);
    int32 GetRoomPlayerCount(int32 Index);
    int32 GetRoomMaxPlayer(int32 Index);
    void UpdateRoomList();

    // The first remote avatar of the world, in its actor order, with that number. Asked for every
    // received sample, so an avatar once found is kept for its number and found again without a
    // search while it lives in this world with that number; a participant's join or leave (where
    // the content spawns, numbers and destroys avatars) forgets them all.
    bool FindOtherPlayerCharacterByID(int32 PlayerNr, AZOLOtherGamePlayerCharacter*& OtherPlayer);
    FTransform GetSpawnTransform();
    void Spawn();

    // The spawn draw: r from 0 to 32767 maps to an index of n points, weighted by n - 1 as the
    // content expects, and clamped so that it never passes the last point.
    static int32 SpawnIndex(int32 R, int32 NumPoints);
    // Test seam: where r comes from (a uniform draw from 0 to 32767 when empty).
    std::function<int32()> SpawnDraw;

    // The realtime error a result code reports; none for the codes that report nothing.
    static std::optional<EPhotonErrorCode> MapErrorCode(int32 PhotonCode);

    void BeginPlay() override;
    void Tick(float DeltaTime) override;
    void EndPlay() override;

    bool HasBridge() const { return Bridge != nullptr; }

    // IPhotonApiCallbacks
    void OnConnectionError(int32) override {}
    void OnClientError(int32) override {}
    void OnWarning(int32) override {}
    void OnServerError(int32) override {}
    void OnOperationError(int32 PhotonCode, const char* ErrorText) override;
    void OnConnected(int32 Unused) override;
    void OnDisconnected() override;
    void OnJoinedRoom(int32 LocalPlayerNr) override;
    void OnJoinedRandomRoom(int32 LocalPlayerNr) override { OnJoinedRoom(LocalPlayerNr); }
    void OnCreatedRoom(int32 LocalPlayerNr) override;
    void OnPlayersJoined(int32 JoiningPlayerNr, const int32* PlayerNrs, const char* const* Names,
                         const char* const* UserSessions, int32 Count) override;
    void OnPlayerLeft(int32 PlayerNr, bool bInactive) override;
    void OnLeftRoom() override {}
    void OnSpareCallback(int32) override {}
    void OnCustomEvent(int32 SenderPlayerNr, const uint8* Data, int32 Length) override;

    // IChatListener
    void OnChatJoined() override;
    void OnChatError(int32_t Code, const char* Name) override;
    void OnChatMessage(const char* Line, uint32_t Length) override;

    bool HasChatClient() const { return ChatClient != nullptr; }

private:
    // Queues a state; false (and nothing written) for a value outside the enumeration.
    bool RequestState(EPhotonGameState InNextState, float Delay);
    void SendAction(ERealtimeAction Action, const std::string* Body);
    // The chat client's share of the frame: at most one received line.
    void ChatStep();
    // Detaches from the chat layer, whose session stays open, and lets the chat client go.
    void ReleaseChat();
    int32 DrawSpawnRandom();

    EPhotonGameState CurrentState = EPhotonGameState::ENull;
    float StateDelay = 0.f;
    TZOLStateMachine<EPhotonGameState> Machine;
    TSharedPtr<FPhotonApiBridge> Bridge;

    FPhotonConnectReturn ConnectReturn;
    FPhotonDisconnectReturn DisconnectReturn;
    FPhotonErrorReturn ErrorReturn;
    FPhotonCreateRoomReturn CreateRoomReturn;
    FPhotonJoinRoomReturn JoinRoomReturn;

    // Only avatars found are kept: at most one per avatar of the world.
    TMap<int32, TWeakObjectPtr<AZOLOtherGamePlayerCharacter>> FoundAvatars;

    TSharedPtr<FChatClient> ChatClient;
    FChatJoinReturn ChatJoinReturn;
    FChatErrorReturn ChatErrorReturn;
    FChatReceiveReturn ChatReceiveReturn;
};
