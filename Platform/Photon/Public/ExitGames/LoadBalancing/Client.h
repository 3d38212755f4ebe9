#pragma once

#include <memory>

#include "ExitGames/Common/JString.h"
#include "ExitGames/Common/JVector.h"
#include "ExitGames/Common/Object.h"
#include "ExitGames/LoadBalancing/Codes.h"
#include "ExitGames/LoadBalancing/Listener.h"
#include "ExitGames/LoadBalancing/Options.h"
#include "ExitGames/LoadBalancing/Player.h"
#include "ExitGames/LoadBalancing/Room.h"

namespace TarnPhoton
{
class ClientProbe;
}

namespace ExitGames::LoadBalancing
{
// A client of the local room service over TCP. Nothing runs in the background: the network is
// read and written inside service() and the operations, and every notification reaches the
// listener inside service(). Destroying the client drops the connection without a goodbye.
// The connection protocol, lobby statistics and alternative ports are recorded only.
class Client
{
public:
    Client(Listener& listener, const Common::JString& applicationID, const Common::JString& appVersion,
           nByte connectionProtocol = ConnectionProtocol::DEFAULT, bool autoLobbyStats = false,
           nByte regionSelectionMode = RegionSelectionMode::DEFAULT, bool useAlternativePorts = false);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Starts connecting to connectOptions' server address ("host:port"); the username becomes
    // the local player's name. False when already connected or the address is unusable.
    bool connect(const ConnectOptions& connectOptions = ConnectOptions());
    // Closes the connection; disconnectReturn follows in a later service().
    void disconnect();
    void service(bool dispatchIncomingCommands = true);
    // Answers onAvailableRegions; false when the client is not waiting for a region.
    bool selectRegion(const Common::JString& selectedRegion);

    // An empty gameID lets the service choose a name. The local player's custom properties
    // travel with every create and join.
    bool opCreateRoom(const Common::JString& gameID, const RoomOptions& options = RoomOptions(),
                      const Common::JVector<Common::JString>& expectedUsers = Common::JVector<Common::JString>());
    bool opJoinRoom(const Common::JString& gameID, bool rejoin = false, int cacheSliceIndex = 0,
                    const Common::JVector<Common::JString>& expectedUsers = Common::JVector<Common::JString>());
    // Joins the oldest open, visible room that is not full and whose custom properties hold
    // every entry of customRoomProperties (and whose maximum is maxPlayers, unless that is 0).
    bool opJoinRandomRoom(const Common::Hashtable& customRoomProperties = Common::Hashtable(), nByte maxPlayers = 0,
                          nByte matchmakingMode = MatchmakingMode::FILL_ROOM,
                          const Common::JString& lobbyName = Common::JString(), nByte lobbyType = LobbyType::DEFAULT,
                          const Common::JString& sqlLobbyFilter = Common::JString(),
                          const Common::JVector<Common::JString>& expectedUsers = Common::JVector<Common::JString>());
    bool opLeaveRoom(bool willComeBack = false, bool sendAuthCookie = false);
    // Sends an event to the room. Codes above MAX_CUSTOM_EVENT_CODE are refused. Over TCP every
    // event arrives in order; unreliable ones may be dropped or reordered only by the service's
    // fault settings.
    template <typename Ftype>
    bool opRaiseEvent(bool reliable, const Ftype& parameters, nByte eventCode,
                      const RaiseEventOptions& options = RaiseEventOptions())
    {
        return raiseEventObject(reliable, Common::toObject(parameters), eventCode, options);
    }
    bool raiseEventObject(bool reliable, const Common::Object& parameters, nByte eventCode,
                          const RaiseEventOptions& options = RaiseEventOptions());

    MutablePlayer& getLocalPlayer();
    const MutablePlayer& getLocalPlayer() const;
    MutableRoom& getCurrentlyJoinedRoom();
    const MutableRoom& getCurrentlyJoinedRoom() const;
    bool getIsInRoom() const;
    bool getIsInGameRoom() const { return getIsInRoom(); }
    // One of PeerStates.
    int getState() const;
    const Common::JString& getRegion() const;
    const Common::JString& getAppID() const;
    const Common::JString& getAppVersion() const;
    void setDebugOutputLevel(int debugLevel);
    int getDebugOutputLevel() const;

    struct Impl;

private:
    friend class TarnPhoton::ClientProbe;
    std::unique_ptr<Impl> mImpl;
};
} // namespace ExitGames::LoadBalancing
