/*
 * Joins the game's callback object to the PhotonApi operations. Create makes a bridge current and
 * exchanges the two tables; from then on calls go out through GOperations, and notifications come
 * back through the trampolines, which look up the current bridge each time. Connect has to come
 * before Service, since it stores the receiver and opens the connection. Both pointers are
 * process-wide, so successive bridges share one connection.
 */
#include "PhotonApiBridge.h"

#include "TarnPhoton/Settings.h"

namespace
{
// Not owning: Create sets it and the destructor clears it, so it never keeps a bridge alive.
FPhotonApiBridge* GCurrentBridge = nullptr;
const FPhotonApiOperations* GOperations = nullptr;

// Null without a current bridge, and also while the current one has not had its Connect call.
IPhotonApiCallbacks* CurrentCallbacks() { return GCurrentBridge ? GCurrentBridge->GetCallbacks() : nullptr; }

// Each forwards to the current bridge's callbacks, or drops the notification without them.
const FPhotonApiCallbackTable Trampolines = {
    [](int32 Code) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnConnectionError(Code);
    },
    [](int32 Code) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnClientError(Code);
    },
    [](int32 Code) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnWarning(Code);
    },
    [](int32 Code) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnServerError(Code);
    },
    [](int32 Code, const char* Text) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnOperationError(Code, Text);
    },
    [](int32 Value) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnConnected(Value);
    },
    [] {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnDisconnected();
    },
    [](int32 Nr) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnJoinedRoom(Nr);
    },
    [](int32 Nr) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnJoinedRandomRoom(Nr);
    },
    [](int32 Nr) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnCreatedRoom(Nr);
    },
    [](int32 Joining, const int32* Nrs, const char* const* Names, const char* const* Sessions, int32 Count) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnPlayersJoined(Joining, Nrs, Names, Sessions, Count);
    },
    [](int32 Nr, bool bInactive) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnPlayerLeft(Nr, bInactive);
    },
    [] {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnLeftRoom();
    },
    [](int32 Value) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnSpareCallback(Value);
    },
    [](int32 Sender, const uint8* Data, int32 Length) {
        if (IPhotonApiCallbacks* C = CurrentCallbacks()) C->OnCustomEvent(Sender, Data, Length);
    },
};
} // namespace

TSharedPtr<FPhotonApiBridge> FPhotonApiBridge::Create()
{
    TSharedPtr<FPhotonApiBridge> Bridge = MakeShared<FPhotonApiBridge>(FPrivateToken());
    GCurrentBridge = Bridge.get();
    GOperations = GetPhotonApiOperations(Trampolines);
    return Bridge;
}

const char* FPhotonApiBridge::DevelopmentApplicationId() { return TarnPhoton::kDevelopmentAppId; }

FPhotonApiBridge::~FPhotonApiBridge()
{
    // A replaced bridge may die late: if A is destroyed after B became current, clearing without
    // this test would cut off B's notifications.
    if (GCurrentBridge == this) GCurrentBridge = nullptr;
}

void FPhotonApiBridge::Connect(IPhotonApiCallbacks* InCallbacks, const char* ApplicationId,
                               const char* ApplicationVersion, const char* UserId, bool bTryUseDatagramEncryption)
{
    // Stored before the operation runs, so nothing from the new connection can reach the previous
    // receiver.
    Callbacks = InCallbacks;
    if (GOperations) GOperations->Connect(ApplicationId, ApplicationVersion, UserId, bTryUseDatagramEncryption);
}

void FPhotonApiBridge::Service()
{
    if (GOperations) GOperations->Service();
}

void FPhotonApiBridge::CreateRoom(const char* RoomName, int32 MaxPlayers)
{
    // MaxPlayers goes on unchecked; the operation clamps it to 0..255, so 300 becomes 255.
    if (GOperations) GOperations->CreateRoom(RoomName, MaxPlayers);
}

void FPhotonApiBridge::JoinRoom(const char* RoomName)
{
    if (GOperations) GOperations->JoinRoom(RoomName);
}

void FPhotonApiBridge::JoinRandomRoom()
{
    if (GOperations) GOperations->JoinRandomRoom();
}

void FPhotonApiBridge::SetLocalPlayerProperty(const char* Key, const char* Value)
{
    // A null Key is ignored, while a null Value is sent as an empty text.
    if (GOperations) GOperations->SetLocalPlayerProperty(Key, Value);
}

void FPhotonApiBridge::RaiseEvent(bool bReliable, const uint8* Data, uint16 Count)
{
    // Count can hold up to 65535, but 40000 bytes, say, are dropped whole, not cut to the limit.
    if (GOperations) GOperations->RaiseEvent(bReliable, Data, Count);
}
