#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ExitGames/LoadBalancing/Client.h"

namespace TarnPhoton
{
// What a client was constructed with and asked to do, for tests to read back. The calls are
// recorded only while a ClientProbe::Attachment lives, so a long session never grows them.
struct ClientRecord
{
    struct Construction
    {
        std::string appId;
        std::string appVersion;
        nByte connectionProtocol = 0;
        bool autoLobbyStats = false;
        nByte regionSelectionMode = 0;
        bool useAlternativePorts = false;
    };
    struct CreateRoomCall
    {
        std::string name;
        ExitGames::LoadBalancing::RoomOptions options;
        std::vector<std::string> expectedUsers;
        bool sent = false;
    };
    struct JoinRoomCall
    {
        std::string name;
        bool rejoin = false;
        int cacheSliceIndex = 0;
        std::vector<std::string> expectedUsers;
        bool sent = false;
    };
    struct JoinRandomRoomCall
    {
        ExitGames::Common::Hashtable customRoomProperties;
        nByte maxPlayers = 0;
        nByte matchmakingMode = 0;
        std::string lobbyName;
        nByte lobbyType = 0;
        std::string sqlLobbyFilter;
        std::vector<std::string> expectedUsers;
        bool sent = false;
    };
    struct LeaveRoomCall
    {
        bool willComeBack = false;
        bool sendAuthCookie = false;
        bool sent = false;
    };
    struct RaiseEventCall
    {
        bool reliable = false;
        ExitGames::Common::Object content;
        nByte eventCode = 0;
        ExitGames::LoadBalancing::RaiseEventOptions options;
        bool sent = false;
    };
    struct PropertyCall
    {
        ExitGames::Common::Hashtable changes;
        ExitGames::Common::Hashtable expected;
        nByte webFlags = 0;
        bool accepted = false;
    };

    Construction construction;
    std::vector<ExitGames::LoadBalancing::ConnectOptions> connects;
    std::vector<std::string> selectedRegions;
    std::vector<CreateRoomCall> createRooms;
    std::vector<JoinRoomCall> joinRooms;
    std::vector<JoinRandomRoomCall> joinRandomRooms;
    std::vector<LeaveRoomCall> leaveRooms;
    std::vector<RaiseEventCall> raisedEvents;
    std::vector<PropertyCall> propertyChanges;
    std::size_t disconnectCalls = 0;
    std::size_t serviceCalls = 0;
};

// Test access to clients. Not for game code.
class ClientProbe
{
public:
    // While one lives (in any thread), every client records the calls it is given.
    class Attachment
    {
    public:
        Attachment();
        ~Attachment();
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;
    };
    static bool attached();

    static const ClientRecord& record(const ExitGames::LoadBalancing::Client& client);

    // The most recently constructed client that still exists, or null.
    static ExitGames::LoadBalancing::Client* newest();
    static std::size_t liveClients();
    static std::size_t constructedClients();

    // Makes the client believe it is in a room, without a service: for feeding the listener
    // cases that no service produces. The local player gets localNumber.
    static void enterRoom(ExitGames::LoadBalancing::Client& client, const std::string& roomName, int localNumber);
    // Adds or replaces a player of the joined room (not the local player).
    static void putPlayer(ExitGames::LoadBalancing::Client& client, int number, const std::string& name,
                          const ExitGames::Common::Hashtable& properties, bool inactive = false);
    static void removePlayer(ExitGames::LoadBalancing::Client& client, int number);
    // Delivers a call of the client's listener inside the next service(), after what has
    // already arrived.
    static void inject(ExitGames::LoadBalancing::Client& client,
                       std::function<void(ExitGames::LoadBalancing::Listener&)> notification);

    // The clock (monotonic milliseconds) by which the client times its keep-alives; null
    // restores the steady clock.
    static void setClock(ExitGames::LoadBalancing::Client& client, std::function<std::int64_t()> clock);

    // Waits at most maxWait for network progress (a read, a write, a connect). True when
    // something happened. Delivers nothing: call service() after it.
    static bool waitForNetwork(ExitGames::LoadBalancing::Client& client, std::chrono::milliseconds maxWait);
};

// Test access to the typed values' work: how many key comparisons the tables have made on
// the calling thread, so a test can bound the work a decode takes without timing it.
struct ValueProbe
{
    static std::uint64_t keyComparisonsOnThisThread();
    // Work of those comparisons, nested ones included: one unit per pair of values compared
    // and one per 16 bytes of text compared.
    static std::uint64_t keyWorkOnThisThread();
};
} // namespace TarnPhoton
