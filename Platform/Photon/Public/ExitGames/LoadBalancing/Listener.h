#pragma once

#include "ExitGames/Common/BaseListener.h"
#include "ExitGames/Common/JString.h"
#include "ExitGames/Common/JVector.h"
#include "ExitGames/Common/Object.h"
#include "ExitGames/LoadBalancing/Player.h"

namespace ExitGames::LoadBalancing
{
// Every notification arrives inside Client::service(), on the thread that calls it.
class Listener : public Common::BaseListener
{
public:
    ~Listener() override = default;

    // The connection was lost after connectReturn reported success; disconnectReturn follows.
    virtual void connectionErrorReturn(int errorCode) = 0;
    virtual void clientErrorReturn(int errorCode) = 0;
    virtual void warningReturn(int warningCode) = 0;
    // An operation without its own return (raise event, player properties) was refused.
    virtual void serverErrorReturn(int errorCode) = 0;

    // A player joined the room: to every player in it, the joiner included. playernrs lists
    // every player of the room; the joiner's name and properties are already known.
    virtual void joinRoomEventAction(int playerNr, const Common::JVector<int>& playernrs, const Player& player) = 0;
    // isInactive true: the player's connection was lost and it may come back within the room's
    // player time-to-live; false: the player is gone.
    virtual void leaveRoomEventAction(int playerNr, bool isInactive) = 0;
    // playerNr is the sender's number, stamped by the service.
    virtual void customEventAction(int playerNr, nByte eventCode, const Common::Object& eventContent) = 0;

    // Exactly one per connect() (none when disconnect() comes first); a failure is followed
    // by disconnectReturn.
    virtual void connectReturn(int errorCode, const Common::JString& errorString, const Common::JString& region,
                               const Common::JString& cluster) = 0;
    virtual void disconnectReturn() = 0;
    // playerProperties maps each player number to that player's custom properties.
    virtual void createRoomReturn(int localPlayerNr, const Common::Hashtable& roomProperties,
                                  const Common::Hashtable& playerProperties, int errorCode,
                                  const Common::JString& errorString)
    {
        (void)localPlayerNr, (void)roomProperties, (void)playerProperties, (void)errorCode, (void)errorString;
    }
    virtual void joinRoomReturn(int localPlayerNr, const Common::Hashtable& roomProperties,
                                const Common::Hashtable& playerProperties, int errorCode,
                                const Common::JString& errorString)
    {
        (void)localPlayerNr, (void)roomProperties, (void)playerProperties, (void)errorCode, (void)errorString;
    }
    virtual void joinRandomRoomReturn(int localPlayerNr, const Common::Hashtable& roomProperties,
                                      const Common::Hashtable& playerProperties, int errorCode,
                                      const Common::JString& errorString)
    {
        (void)localPlayerNr, (void)roomProperties, (void)playerProperties, (void)errorCode, (void)errorString;
    }
    virtual void leaveRoomReturn(int errorCode, const Common::JString& errorString) = 0;

    // Only in RegionSelectionMode::SELECT; the client then waits for Client::selectRegion().
    virtual void onAvailableRegions(const Common::JVector<Common::JString>& availableRegions,
                                    const Common::JVector<Common::JString>& availableRegionServers)
    {
        (void)availableRegions, (void)availableRegionServers;
    }
    // Another player in the room changed its custom properties.
    virtual void onPlayerPropertiesChange(int playerNr, const Common::Hashtable& changes)
    {
        (void)playerNr, (void)changes;
    }
};
} // namespace ExitGames::LoadBalancing
