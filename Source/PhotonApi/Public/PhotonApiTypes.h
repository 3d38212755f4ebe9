// The plain tables through which the PhotonApi layer and the game meet: the operations the game
// calls and the callbacks the layer makes. Only integers, UTF-8 texts and byte arrays cross.
#pragma once

#include "Core/CoreTypes.h"

namespace PhotonApi
{
// The game's one custom event and the hashtable key its bytes travel under.
inline constexpr uint8 GameEventCode = 112;
inline constexpr int32 GameEventKey = 29303;
// The SDK's byte-array length is a signed 16-bit count.
inline constexpr int32 MaxEventBytes = 32767;
inline constexpr int32 PlayerTableSize = 255;
} // namespace PhotonApi

// Every entry may be empty; an empty entry drops its notification. Texts and arrays are valid
// only during the call.
struct FPhotonApiCallbackTable
{
    void (*OnConnectionError)(int32 ErrorCode) = nullptr;
    void (*OnClientError)(int32 ErrorCode) = nullptr;
    void (*OnWarning)(int32 WarningCode) = nullptr;
    void (*OnServerError)(int32 ErrorCode) = nullptr;
    void (*OnOperationError)(int32 ErrorCode, const char* ErrorText) = nullptr;
    void (*OnConnected)(int32 Unused) = nullptr;
    void (*OnDisconnected)() = nullptr;
    void (*OnJoinedRoom)(int32 LocalPlayerNr) = nullptr;
    void (*OnJoinedRandomRoom)(int32 LocalPlayerNr) = nullptr;
    void (*OnCreatedRoom)(int32 LocalPlayerNr) = nullptr;
    void (*OnPlayersJoined)(int32 JoiningPlayerNr, const int32* PlayerNrs, const char* const* Names,
                            const char* const* UserSessions, int32 Count) = nullptr;
    void (*OnPlayerLeft)(int32 PlayerNr, bool bInactive) = nullptr;
    void (*OnLeftRoom)() = nullptr;
    void (*OnSpareCallback)(int32 Value) = nullptr;
    void (*OnCustomEvent)(int32 SenderPlayerNr, const uint8* Data, int32 Length) = nullptr;
};

// Texts are zero-terminated UTF-8; a null text reads as empty. Results arrive later as
// callbacks, inside Service.
struct FPhotonApiOperations
{
    void (*Connect)(const char* ApplicationId, const char* ApplicationVersion, const char* UserId,
                    bool bTryUseDatagramEncryption) = nullptr;
    void (*Disconnect)() = nullptr;
    void (*Service)() = nullptr;
    void (*JoinRandomRoom)() = nullptr;
    void (*JoinRoom)(const char* RoomName) = nullptr;
    void (*LeaveRoom)() = nullptr;
    void (*CreateRoom)(const char* RoomName, int32 MaxPlayers) = nullptr;
    void (*SetLocalPlayerProperty)(const char* Key, const char* Value) = nullptr;
    void (*RaiseEvent)(bool bReliable, const uint8* Data, uint16 Count) = nullptr;
};

// The exchange: copies Callbacks into the layer's callback table and returns the operations.
const FPhotonApiOperations* GetPhotonApiOperations(const FPhotonApiCallbackTable& Callbacks);
