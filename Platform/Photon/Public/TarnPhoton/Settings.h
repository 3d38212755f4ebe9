#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace TarnPhoton
{
// The id a development service accepts; no real id lives in the source.
inline constexpr const char* kDevelopmentAppId = "tarn-dev";
inline constexpr const char* kDefaultServiceHost = "127.0.0.1";
inline constexpr std::uint16_t kDefaultServicePort = 5058;

// "host:port" that ConnectOptions uses when none is given: the last setDefaultServerAddress
// (the program passes its setting down), else 127.0.0.1:5058.
std::string defaultServerAddress();
// Empty restores the built-in address.
void setDefaultServerAddress(std::string address);

// The application id the game connects with: the last setApplicationId (the program's
// setting), else kDevelopmentAppId.
std::string applicationId();
void setApplicationId(std::string appId);

// How long the SDK client lets pass without sending before it sends a keep-alive: the last
// setKeepAliveInterval (the program passes its setting down), else the default. Read when a
// connection starts.
std::chrono::milliseconds keepAliveInterval();
void setKeepAliveInterval(std::chrono::milliseconds interval);

// Splits "host:port"; false when the port is missing or not a number from 1 to 65535.
bool splitServerAddress(const std::string& address, std::string& host, std::uint16_t& port);

namespace Limits
{
// A frame is a 4-byte big-endian length followed by that many bytes of envelope.
inline constexpr std::size_t kFrameHeaderBytes = 4;
inline constexpr std::size_t kMaxClientFrameBytes = 64 * 1024;
inline constexpr std::size_t kMaxServiceFrameBytes = 4 * 1024 * 1024;
// Encoded sizes of typed values.
inline constexpr std::size_t kMaxEventContentBytes = 48 * 1024;
inline constexpr std::size_t kMaxPlayerPropertiesBytes = 8 * 1024;
inline constexpr std::size_t kMaxRoomPropertiesBytes = 8 * 1024;
// User name, room name, application id and version, region.
inline constexpr std::size_t kMaxNameBytes = 128;
inline constexpr int kMaxPlayersPerRoom = 255;
// Nesting of hashtables inside typed values.
inline constexpr int kMaxValueDepth = 8;
// Entries of a typed value: of every hashtable inside it together.
inline constexpr std::size_t kMaxTableEntries = 1024;
// A decoded typed value holds at most this many times its encoded bytes; what one may hold
// is capped while it is decoded: an event's content, and a property table, change or filter.
inline constexpr std::size_t kMaxHeldMultiple = 16;
inline constexpr std::size_t kMaxEventContentCost = kMaxHeldMultiple * kMaxEventContentBytes;
inline constexpr std::size_t kMaxPropertiesCost = kMaxHeldMultiple * kMaxPlayerPropertiesBytes;
// Entries of a player's or a room's custom properties, of a property change, and of a
// join-random filter.
inline constexpr std::size_t kMaxPropertyEntries = 128;
inline constexpr std::size_t kMaxFilterEntries = 32;
// A connection silent this long is closed by the service; the client sends a keep-alive
// after keepAliveInterval without other output (both settings, these the defaults).
inline constexpr long long kDefaultSilenceDeadlineMs = 20000;
inline constexpr long long kDefaultKeepAliveIntervalMs = 5000;
// Bytes a client may have waiting to be sent before requests are refused.
inline constexpr std::size_t kMaxClientPendingBytes = 1024 * 1024;
// Default output the service may hold for one client, and for all clients together (the
// service's memory budget for queued output; see RoomServiceConfig).
inline constexpr std::size_t kMaxServicePendingBytesPerClient = 8 * 1024 * 1024;
inline constexpr std::size_t kServiceOutputBudgetBytes = 64 * 1024 * 1024;
} // namespace Limits
} // namespace TarnPhoton
