// The room service as a program: its command line and the run until a signal.
#include "RoomServiceImpl.h"

#include <algorithm>
#include <csignal>

#include <unistd.h>

#include "TarnService/ServiceArguments.h"

namespace TarnPhoton
{
bool parseRoomServiceArguments(const std::vector<std::string>& args, RoomServiceConfig& config, std::string& error,
                               std::string* help)
{
    CLI::App app("Runs the local realtime room service until interrupted.", "tarn room-service");
    unsigned port = config.port;
    std::string regions;
    long long helloMs = config.helloDeadline.count();
    app.add_option("--port", port, "the port to listen on (0: any)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--bind", config.bindAddress, "the address to listen on")
        ->check(TarnService::nonEmpty())
        ->capture_default_str();
    app.add_option("--app-id", config.appId, "the application id clients must name")
        ->check(CLI::Validator(
            [](std::string& value) {
                return value.empty() || !RoomService::Impl::nameFits(value) ? "bad application id" : std::string();
            },
            "ID"));
    app.add_option("--regions", regions, "the regions served, comma-separated");
    app.add_option("--max-clients", config.maxClients, "players at once")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--max-rooms", config.maxRooms, "rooms at once")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--hello-deadline-ms", helloMs, "time a connection has for its hello")
        ->check(CLI::Range(1, 600000))
        ->capture_default_str();
    long long silenceMs = config.silenceDeadline.count();
    app.add_option("--max-connections-per-address", config.maxConnectionsPerAddress,
                   "connections of one address at once, with the players it left inactive")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--max-hellos-per-address", config.maxPendingHellosPerAddress,
                   "connections of one address that may owe their hello")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--max-rooms-per-address", config.maxRoomsPerAddress, "rooms created from one address at once")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    app.add_option("--silence-deadline-ms", silenceMs, "time a connection may send nothing before it is closed")
        ->check(CLI::Range(1, 24 * 60 * 60 * 1000))
        ->capture_default_str();
    app.add_option("--max-room-bytes", config.maxRoomBytes, "bytes of properties and players one room may hold")
        ->check(CLI::Range(1024, 64 * 1024 * 1024))
        ->capture_default_str();
    app.add_option("--events-per-second", config.eventsPerSecond, "events and property changes of one player")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--event-bytes-per-second", config.eventBytesPerSecond, "bytes of them one player may send")
        ->check(CLI::Range(1024, 1024 * 1024 * 1024))
        ->capture_default_str();
    if (!TarnService::readServiceArguments(app, args, error, help)) return false;
    config.silenceDeadline = std::chrono::milliseconds(silenceMs);
    if (app.count("--regions"))
    {
        std::vector<std::string> named;
        std::size_t start = 0;
        while (start <= regions.size())
        {
            const std::size_t comma = std::min(regions.find(',', start), regions.size());
            if (comma > start) named.push_back(regions.substr(start, comma - start));
            start = comma + 1;
        }
        if (named.empty()) return error = "no region named", false;
        config.regions = std::move(named);
    }
    config.port = static_cast<std::uint16_t>(port);
    config.helloDeadline = std::chrono::milliseconds(helloMs);
    return true;
}

int runRoomServiceUntilSignalled(RoomServiceConfig config, int outFd)
{
    // A log reader that goes away must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    config.stopOnSignals = true;
    if (!config.log && config.logFd < 0) config.logFd = outFd;
    RoomService service(std::move(config));
    std::string error;
    if (!service.listen(&error))
    {
        const std::string text = "room service: " + error + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        return 1;
    }
    const std::string ready = "room service listening on " + service.address() + "\n";
    [[maybe_unused]] const ssize_t n = ::write(outFd, ready.data(), ready.size());
    return service.run(&error) ? 0 : 1;
}
} // namespace TarnPhoton
