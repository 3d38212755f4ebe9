// What the game implements to receive the realtime notifications; the slots follow
// FPhotonApiCallbackTable one for one. Nothing is deleted through this interface.
#pragma once

#include "Core/CoreTypes.h"

class IPhotonApiCallbacks
{
public:
    virtual void OnConnectionError(int32 ErrorCode) = 0;
    virtual void OnClientError(int32 ErrorCode) = 0;
    virtual void OnWarning(int32 WarningCode) = 0;
    virtual void OnServerError(int32 ErrorCode) = 0;
    virtual void OnOperationError(int32 ErrorCode, const char* ErrorText) = 0;
    virtual void OnConnected(int32 Unused) = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnJoinedRoom(int32 LocalPlayerNr) = 0;
    virtual void OnJoinedRandomRoom(int32 LocalPlayerNr) = 0;
    virtual void OnCreatedRoom(int32 LocalPlayerNr) = 0;
    // Every listed player of the room (the local one, and inactive ones waiting out their
    // time-to-live, included), in the event's order; a player whose number the room cannot
    // resolve comes with an empty name and session.
    virtual void OnPlayersJoined(int32 JoiningPlayerNr, const int32* PlayerNrs, const char* const* Names,
                                 const char* const* UserSessions, int32 Count) = 0;
    // Once per departure of an announced player: when it turns inactive, or when it leaves
    // without turning inactive first, or is removed after a join announced it again (bInactive
    // false).
    virtual void OnPlayerLeft(int32 PlayerNr, bool bInactive) = 0;
    virtual void OnLeftRoom() = 0;
    virtual void OnSpareCallback(int32 Value) = 0;
    // The bytes belong to the caller and are valid only during the call.
    virtual void OnCustomEvent(int32 SenderPlayerNr, const uint8* Data, int32 Length) = 0;

protected:
    ~IPhotonApiCallbacks() = default;
};
