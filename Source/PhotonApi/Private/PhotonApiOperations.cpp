// The outbound half of the PhotonApi layer: the nine operations on the current listener's client.
#include <memory>
#include <vector>

#include "PhotonApiInternal.h"
#include "PhotonGameEvent.h"
#include "PhotonLoadBalancingListener.h"

namespace EG = ExitGames::Common;
namespace LB = ExitGames::LoadBalancing;

namespace
{
// Never destroyed at exit: a connection still open then would be torn down after the SDK's
// own statics are gone.
std::unique_ptr<PhotonLoadBalancingListener>& GListener = *new std::unique_ptr<PhotonLoadBalancingListener>();
// The listener whose client is delivering notifications right now, if any.
PhotonLoadBalancingListener* GDelivering = nullptr;
// Listeners replaced while their client was delivering; destroyed once it has returned.
std::vector<std::unique_ptr<PhotonLoadBalancingListener>> GRetired;

EG::JString Text(const char* Utf8) { return EG::JString(Utf8 ? Utf8 : ""); }

// A listener whose client is inside service() cannot be destroyed under it: it is retired,
// drops the rest of its delivery, and goes once service() returns.
void ReleaseCurrentListener()
{
    if (!GListener) return;
    if (GListener.get() == GDelivering)
    {
        GListener->Retire();
        if (EG::Base::getListener() == GListener.get()) EG::Base::setListener(nullptr);
        GRetired.push_back(std::move(GListener));
        return;
    }
    GListener.reset();
}

void OpConnect(const char* ApplicationId, const char* ApplicationVersion, const char* UserId,
               bool bTryUseDatagramEncryption)
{
    ReleaseCurrentListener();
    GListener = std::make_unique<PhotonLoadBalancingListener>(Text(ApplicationId), Text(ApplicationVersion));
    EG::Base::setListener(GListener.get());
    // The server address is the setting the SDK's options default to.
    const LB::ConnectOptions Options(LB::AuthenticationValues(), Text(UserId), LB::defaultServerAddress(),
                                     LB::ServerType::NAME_SERVER, bTryUseDatagramEncryption);
    GListener->GetClient().connect(Options);
}

void OpDisconnect() { ReleaseCurrentListener(); }

void OpService()
{
    // A notification that calls Service again would re-enter the client's delivery.
    if (!GListener || GDelivering) return;
    GDelivering = GListener.get();
    GDelivering->GetClient().service(true);
    GDelivering = nullptr;
    GRetired.clear();
}

void OpJoinRandomRoom()
{
    if (!GListener) return;
    GListener->GetClient().opJoinRandomRoom(EG::Hashtable(), 0, LB::MatchmakingMode::FILL_ROOM, EG::JString(),
                                            LB::LobbyType::DEFAULT, EG::JString(), EG::JVector<EG::JString>());
}

void OpJoinRoom(const char* RoomName)
{
    if (!GListener) return;
    GListener->GetClient().opJoinRoom(Text(RoomName), false, 0, EG::JVector<EG::JString>());
}

void OpLeaveRoom()
{
    if (!GListener) return;
    GListener->GetClient().opLeaveRoom(false, false);
}

void OpCreateRoom(const char* RoomName, int32 MaxPlayers)
{
    if (!GListener) return;
    // The SDK's count is 8 bits: clamp rather than let 300 wrap to 44.
    const nByte Max = static_cast<nByte>(MaxPlayers < 0 ? 0 : MaxPlayers > 255 ? 255 : MaxPlayers);
    const LB::RoomOptions Options(true, true, Max, EG::Hashtable(), EG::JVector<EG::JString>(), EG::JString(),
                                  LB::LobbyType::DEFAULT, 1000, 1000, false, nullptr, false, LB::DirectMode::NONE);
    GListener->GetClient().opCreateRoom(Text(RoomName), Options, EG::JVector<EG::JString>());
}

void OpSetLocalPlayerProperty(const char* Key, const char* Value)
{
    if (!GListener || !Key) return;
    EG::Hashtable Changes;
    Changes.put(Text(Key), Text(Value));
    GListener->GetClient().getLocalPlayer().mergeCustomProperties(Changes, EG::Hashtable(), LB::WebFlags());
}

void OpRaiseEvent(bool bReliable, const uint8* Data, uint16 Count)
{
    if (!GListener || Count > PhotonApi::MaxEventBytes || (!Data && Count > 0)) return;
    const EG::Hashtable Content = PhotonApi::MakeGameEventContent(Data, Count);
    GListener->GetClient().opRaiseEvent(bReliable, Content, PhotonApi::GameEventCode, LB::RaiseEventOptions());
}

const FPhotonApiOperations GOperations = {
    &OpConnect,    &OpDisconnect, &OpService,    &OpJoinRandomRoom,
    &OpJoinRoom,   &OpLeaveRoom,  &OpCreateRoom, &OpSetLocalPlayerProperty,
    &OpRaiseEvent,
};

FPhotonApiCallbackTable GCallbacks;
} // namespace

FPhotonApiCallbackTable& PhotonApi::Internal::Callbacks() { return GCallbacks; }

PhotonLoadBalancingListener* GetCurrentPhotonListener() { return GListener.get(); }

const FPhotonApiOperations* GetPhotonApiOperations(const FPhotonApiCallbackTable& Callbacks)
{
    GCallbacks = Callbacks;
    return &GOperations;
}
