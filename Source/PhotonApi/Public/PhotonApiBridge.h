// The object through which the realtime game mode calls the PhotonApi operations and receives
// its callbacks. At most one is current: the most recently created one still alive.
#pragma once

#include "Core/CoreTypes.h"
#include "PhotonApiCallbacks.h"
#include "PhotonApiTypes.h"

class FPhotonApiBridge
{
    struct FPrivateToken
    {
        explicit FPrivateToken() = default;
    };

public:
    // Makes the bridge current and hands the layer the callback trampolines.
    static TSharedPtr<FPhotonApiBridge> Create();
    // The id a development service accepts, for a game given no id of its own.
    static const char* DevelopmentApplicationId();

    explicit FPhotonApiBridge(FPrivateToken) {}
    virtual ~FPhotonApiBridge();
    FPhotonApiBridge(const FPhotonApiBridge&) = delete;
    FPhotonApiBridge& operator=(const FPhotonApiBridge&) = delete;

    // Callbacks is not owned and must outlive the bridge. Replaces any earlier connection, also
    // when called from inside a callback (the replacement then waits until Service returns).
    void Connect(IPhotonApiCallbacks* Callbacks, const char* ApplicationId, const char* ApplicationVersion,
                 const char* UserId, bool bTryUseDatagramEncryption);
    // Every callback arrives inside this call.
    void Service();
    void CreateRoom(const char* RoomName, int32 MaxPlayers);
    void JoinRoom(const char* RoomName);
    void JoinRandomRoom();
    void SetLocalPlayerProperty(const char* Key, const char* Value);
    // More than PhotonApi::MaxEventBytes bytes cannot travel and are not sent.
    void RaiseEvent(bool bReliable, const uint8* Data, uint16 Count);

    // No room list is held: always 0 or empty.
    int32 GetRoomCount() const { return 0; }
    int32 GetRoomPlayerCount(int32) const { return 0; }
    int32 GetRoomMaxPlayer(int32) const { return 0; }
    FString GetRoomName(int32) const { return FString(); }
    FString GetRoomHostToken(int32) const { return FString(); }
    FString GetRoomGuestToken(int32) const { return FString(); }

    IPhotonApiCallbacks* GetCallbacks() const { return Callbacks; }

private:
    IPhotonApiCallbacks* Callbacks = nullptr;
};
