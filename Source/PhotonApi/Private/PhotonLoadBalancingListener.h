// The inbound half of the PhotonApi layer: the one listener of the process, which owns the Photon
// client and turns every notification into a call of the callback table.
#pragma once

#include <array>
#include <set>
#include <string>

#include "ExitGames/LoadBalancing.h"
#include "PhotonApiTypes.h"

struct FPhotonPlayerRecord
{
    int32 PlayerNr = 0;
    std::string Name;
    std::string UserSession;
};

using FPhotonPlayerTable = std::array<FPhotonPlayerRecord, PhotonApi::PlayerTableSize>;

// Record i is the i-th player of the last join notification; later records keep older content.
const FPhotonPlayerTable& GetPhotonPlayerTable();

class PhotonLoadBalancingListener : public ExitGames::LoadBalancing::Listener
{
public:
    PhotonLoadBalancingListener(const ExitGames::Common::JString& ApplicationId,
                                const ExitGames::Common::JString& ApplicationVersion);
    ~PhotonLoadBalancingListener() override;

    ExitGames::LoadBalancing::Client& GetClient() { return Client; }

    // A retired listener is being replaced while its client delivers: it drops everything that
    // client still has to say.
    void Retire() { bRetired = true; }
    bool IsRetired() const { return bRetired; }

    void debugReturn(int DebugLevel, const ExitGames::Common::JString& Line) override;

    void connectionErrorReturn(int ErrorCode) override;
    void clientErrorReturn(int ErrorCode) override;
    void warningReturn(int WarningCode) override;
    void serverErrorReturn(int ErrorCode) override;
    void joinRoomEventAction(int PlayerNr, const ExitGames::Common::JVector<int>& PlayerNrs,
                             const ExitGames::LoadBalancing::Player& Player) override;
    void leaveRoomEventAction(int PlayerNr, bool bIsInactive) override;
    void customEventAction(int PlayerNr, nByte EventCode, const ExitGames::Common::Object& EventContent) override;
    void connectReturn(int ErrorCode, const ExitGames::Common::JString& ErrorText,
                       const ExitGames::Common::JString& Region, const ExitGames::Common::JString& Cluster) override;
    void disconnectReturn() override;
    void createRoomReturn(int LocalPlayerNr, const ExitGames::Common::Hashtable& RoomProperties,
                          const ExitGames::Common::Hashtable& PlayerProperties, int ErrorCode,
                          const ExitGames::Common::JString& ErrorText) override;
    void joinRoomReturn(int LocalPlayerNr, const ExitGames::Common::Hashtable& RoomProperties,
                        const ExitGames::Common::Hashtable& PlayerProperties, int ErrorCode,
                        const ExitGames::Common::JString& ErrorText) override;
    void joinRandomRoomReturn(int LocalPlayerNr, const ExitGames::Common::Hashtable& RoomProperties,
                              const ExitGames::Common::Hashtable& PlayerProperties, int ErrorCode,
                              const ExitGames::Common::JString& ErrorText) override;
    void leaveRoomReturn(int ErrorCode, const ExitGames::Common::JString& ErrorText) override;
    void onAvailableRegions(
        const ExitGames::Common::JVector<ExitGames::Common::JString>& AvailableRegions,
        const ExitGames::Common::JVector<ExitGames::Common::JString>& AvailableRegionServers) override;

private:
    using FRoomEntry = void (*)(int32);
    void RoomReturn(FRoomEntry FPhotonApiCallbackTable::*Success, int LocalPlayerNr, int ErrorCode,
                    const ExitGames::Common::JString& ErrorText);

    ExitGames::LoadBalancing::Client Client;
    bool bRetired = false;
    // Players of the current room already reported as gone, so each departure is reported once.
    std::set<int> ReportedLeft;
};

// The listener that owns the current Photon client, or null before the first connect.
PhotonLoadBalancingListener* GetCurrentPhotonListener();
