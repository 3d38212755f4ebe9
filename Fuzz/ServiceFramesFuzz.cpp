// The room service's frames, as up to three raw connections send them. The input is a list
// of steps: [op and connection][length, 2 bytes][bytes]. op 0 sends the bytes as one frame,
// 1 sends them raw, 2 moves the service's clock by length * 10 ms, 3 drops what the service
// sent so far. Afterwards every connection closes its sending side and must see the service
// close too; a service that stops answering is a finding, and so is a typed value in a frame
// whose decode passes the codec's budget of memory and work.
#include <memory>

#include "EnvelopeBudget.h"
#include "Loopback.h"
#include "TarnRoom/RoomService.h"

namespace
{
struct FService
{
    FService()
    {
        TarnPhoton::RoomServiceConfig Config;
        Config.clock = Clock.function();
        Config.maxClients = 8;
        Config.maxPendingHellos = 4;
        Config.maxRooms = 16;
        Config.maxRoomsPerAddress = 2;
        Config.maxQueuedBytesPerClient = 0;
        Config.outputBudgetBytes = 0;
        Service = std::make_unique<TarnPhoton::RoomService>(Config);
        TarnFuzz::Check(Service->start(), "the service does not start");
    }
    TarnPhoton::ManualClock Clock;
    std::unique_ptr<TarnPhoton::RoomService> Service;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static FService S;
    TarnFuzz::FInput In(Data, Size);
    int Fds[3] = {-1, -1, -1};
    // Until the service closes it.
    bool Open[3] = {true, true, true};
    auto Socket = [&](int Which) {
        if (Fds[Which] < 0) Fds[Which] = TarnFuzz::Connect(S.Service->port());
        return Fds[Which];
    };
    for (int Step = 0; Step < 64 && !In.Empty(); ++Step)
    {
        const std::uint8_t Head = In.Byte();
        const int Which = (Head & 0x3F) % 3;
        const std::uint16_t Length = In.Short();
        switch (Head >> 6)
        {
        case 0:
        {
            const std::string_view Frame = In.Take(Length);
            TarnFuzz::CheckEnvelopeBudget(Frame);
            if (Open[Which]) Open[Which] = TarnFuzz::WriteAll(Socket(Which), TarnFuzz::Frame(Frame));
            break;
        }
        case 1:
            if (Open[Which]) Open[Which] = TarnFuzz::WriteAll(Socket(Which), In.Take(Length));
            break;
        case 2:
            S.Clock.advance(std::chrono::milliseconds(Length * 10));
            TarnFuzz::Check(S.Service->stats(std::chrono::seconds(10)).has_value(), "the service stopped answering");
            break;
        default:
            if (Fds[Which] >= 0) TarnFuzz::Drain(Fds[Which]);
            break;
        }
    }
    for (int& Fd : Fds)
    {
        if (Fd < 0) continue;
        ::shutdown(Fd, SHUT_WR);
        TarnFuzz::ReadUntilClosed(Fd, "a connection the service never closes");
        ::close(Fd);
        Fd = -1;
    }
    // Let every player and then every room of this input expire, so the next input starts afresh.
    S.Clock.advance(std::chrono::minutes(6));
    TarnFuzz::Check(S.Service->stats(std::chrono::seconds(10)).has_value(), "the service stopped answering");
    S.Clock.advance(std::chrono::minutes(6));
    const auto Stats = S.Service->stats(std::chrono::seconds(10));
    TarnFuzz::Check(Stats.has_value(), "the service stopped answering");
    TarnFuzz::Check(Stats->queuedOutputBytes == 0 && Stats->rooms == 0, "a closed input left output or rooms");
    return 0;
}
