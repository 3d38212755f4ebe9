#pragma once

#include "ExitGames/Common/Types.h"

namespace ExitGames::LoadBalancing
{
// Result codes of operations, as connectReturn, the room returns and serverErrorReturn get them.
namespace ErrorCode
{
constexpr int OK = 0;
constexpr int INTERNAL_SERVER_ERROR = -1;
constexpr int OPERATION_INVALID = -2;
constexpr int OPERATION_DENIED = -3;
constexpr int INVALID_AUTHENTICATION = 32767;
constexpr int GAME_ID_ALREADY_EXISTS = 32766;
constexpr int GAME_FULL = 32765;
constexpr int GAME_CLOSED = 32764;
constexpr int ALREADY_MATCHED = 32763;
constexpr int SERVER_FULL = 32762;
constexpr int USER_BLOCKED = 32761;
constexpr int NO_MATCH_FOUND = 32760;
constexpr int GAME_DOES_NOT_EXIST = 32758;
constexpr int MAX_CCU_REACHED = 32757;
constexpr int INVALID_REGION = 32756;
constexpr int CUSTOM_AUTHENTICATION_FAILED = 32755;
constexpr int AUTHENTICATION_TOKEN_EXPIRED = 32753;
constexpr int PLUGIN_REPORTED_ERROR = 32752;
constexpr int PLUGIN_MISMATCH = 32751;
constexpr int JOIN_FAILED_PEER_ALREADY_JOINED = 32750;
constexpr int JOIN_FAILED_FOUND_INACTIVE_JOINER = 32749;
constexpr int JOIN_FAILED_WITH_REJOINER_NOT_FOUND = 32748;
constexpr int JOIN_FAILED_FOUND_EXCLUDED_USER_ID = 32747;
constexpr int JOIN_FAILED_FOUND_ACTIVE_JOINER = 32746;
constexpr int HTTP_LIMIT_REACHED = 32745;
constexpr int EXTERNAL_HTTP_CALL_FAILED = 32744;
constexpr int SLOT_ERROR = 32742;
constexpr int INVALID_ENCRYPTION_PARAMETERS = 32741;
constexpr int CLIENT_VERSION_TOO_OLD = 32667;
constexpr int CLIENT_VERSION_INVALID = 32666;
constexpr int DASHBOARD_VERSION_INVALID = 32665;
} // namespace ErrorCode

// Codes of what happens to the connection itself: a connect attempt that fails reports one
// through connectReturn, a connection lost later through connectionErrorReturn.
namespace StatusCode
{
constexpr int EXCEPTION_ON_CONNECT = 1023;
constexpr int CONNECT = 1024;
constexpr int DISCONNECT = 1025;
constexpr int EXCEPTION = 1026;
constexpr int SEND_ERROR = 1030;
constexpr int INTERNAL_RECEIVE_EXCEPTION = 1039;
constexpr int TIMEOUT_DISCONNECT = 1040;
constexpr int DISCONNECT_BY_SERVER = 1041;
constexpr int DISCONNECT_BY_SERVER_USER_LIMIT = 1042;
constexpr int DISCONNECT_BY_SERVER_LOGIC = 1043;
constexpr int ENCRYPTION_ESTABLISHED = 1048;
constexpr int ENCRYPTION_FAILED_TO_ESTABLISH = 1049;
} // namespace StatusCode

// Codes that clientErrorReturn and warningReturn get from this client.
namespace ClientCode
{
// An incoming message could not be read and was dropped.
constexpr int MALFORMED_MESSAGE_DROPPED = 2001;
// The outgoing queue is full; the request was refused.
constexpr int OUTGOING_QUEUE_FULL = 2002;
} // namespace ClientCode

namespace ConnectionProtocol
{
constexpr nByte UDP = 0;
constexpr nByte TCP = 1;
constexpr nByte DEFAULT = UDP;
} // namespace ConnectionProtocol

namespace RegionSelectionMode
{
// The first region the service lists.
constexpr nByte DEFAULT = 0;
// onAvailableRegions, then the client waits for selectRegion().
constexpr nByte SELECT = 1;
// Treated as DEFAULT: all regions of a local service are equally near.
constexpr nByte BEST = 2;
} // namespace RegionSelectionMode

namespace ServerType
{
constexpr nByte NAME_SERVER = 0;
constexpr nByte MASTER_SERVER = 1;
} // namespace ServerType

namespace ReceiverGroup
{
constexpr nByte OTHERS = 0;
constexpr nByte ALL = 1;
constexpr nByte MASTER_CLIENT = 2;
} // namespace ReceiverGroup

namespace EventCache
{
constexpr nByte DO_NOT_CACHE = 0;
} // namespace EventCache

namespace MatchmakingMode
{
constexpr nByte FILL_ROOM = 0;
constexpr nByte SERIAL_MATCHING = 1;
constexpr nByte RANDOM_MATCHING = 2;
} // namespace MatchmakingMode

namespace LobbyType
{
constexpr nByte DEFAULT = 0;
} // namespace LobbyType

namespace DirectMode
{
constexpr nByte NONE = 0;
} // namespace DirectMode

// Events 200 and above belong to the service.
constexpr nByte MAX_CUSTOM_EVENT_CODE = 199;

namespace PeerStates
{
enum PeerStates
{
    Uninitialized = 0,
    ConnectingToNameserver,
    // The region list has arrived; selectRegion() continues.
    WaitingForRegionSelection,
    Authenticating,
    JoinedLobby,
    Joining,
    Joined,
    Leaving,
    Disconnecting,
    Disconnected
};
} // namespace PeerStates
} // namespace ExitGames::LoadBalancing
