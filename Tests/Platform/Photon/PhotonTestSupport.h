#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExitGames/LoadBalancing.h"
#include "NetworkRounds.h"
#include "TarnPhoton/ClientProbe.h"
#include "TarnRoom/RoomService.h"

namespace PhotonTest
{
namespace EG = ExitGames::Common;
namespace LB = ExitGames::LoadBalancing;

// Records every notification, in order, with what the room looked like at that moment.
class RecordingListener : public LB::Listener
{
public:
    struct Join
    {
        int playerNr = 0;
        std::vector<int> list;
        std::string joinerName;
        // Name and "UserSession" text of each listed player as the room resolves it.
        std::map<int, std::pair<std::string, std::string>> seen;
    };
    struct Custom
    {
        int sender = 0;
        nByte code = 0;
        EG::Object content;
    };
    struct RoomReturn
    {
        std::string kind;
        int localNr = 0;
        int code = 0;
        EG::Hashtable playerProperties;
    };

    LB::Client* client = nullptr;
    // Answer for onAvailableRegions; empty: do not answer.
    std::string regionToSelect = "kr";

    std::vector<std::string> log;
    std::vector<int> connectCodes;
    int disconnects = 0;
    std::vector<int> connectionErrors, clientErrors, warnings, serverErrors;
    std::vector<std::string> regions;
    std::vector<Join> joins;
    std::vector<std::pair<int, bool>> leaves;
    std::vector<Custom> customs;
    std::vector<RoomReturn> roomReturns;
    std::vector<int> leaveRoomCodes;
    std::vector<std::pair<int, EG::Hashtable>> propertyChanges;
    std::vector<std::string> debugLines;

    void debugReturn(int, const EG::JString& line) override { debugLines.push_back(line.str()); }
    void connectionErrorReturn(int code) override
    {
        note("connectionError", code);
        connectionErrors.push_back(code);
    }
    void clientErrorReturn(int code) override
    {
        note("clientError", code);
        clientErrors.push_back(code);
    }
    void warningReturn(int code) override
    {
        note("warning", code);
        warnings.push_back(code);
    }
    void serverErrorReturn(int code) override
    {
        note("serverError", code);
        serverErrors.push_back(code);
    }

    void joinRoomEventAction(int playerNr, const EG::JVector<int>& numbers, const LB::Player& player) override
    {
        note("join", playerNr);
        Join join{playerNr, numbers.items(), player.getName().str(), {}};
        for (int n : numbers)
            if (const LB::Player* p = client ? client->getCurrentlyJoinedRoom().getPlayerForNumber(n) : nullptr)
                join.seen[n] = {p->getName().str(), sessionText(*p)};
        joins.push_back(std::move(join));
    }
    void leaveRoomEventAction(int playerNr, bool inactive) override
    {
        note(inactive ? "leaveInactive" : "leave", playerNr);
        leaves.emplace_back(playerNr, inactive);
    }
    void customEventAction(int playerNr, nByte code, const EG::Object& content) override
    {
        note("event", code);
        customs.push_back({playerNr, code, content});
    }
    void connectReturn(int code, const EG::JString&, const EG::JString&, const EG::JString&) override
    {
        note("connectReturn", code);
        connectCodes.push_back(code);
    }
    void disconnectReturn() override
    {
        note("disconnectReturn", 0);
        ++disconnects;
    }
    void createRoomReturn(int nr, const EG::Hashtable&, const EG::Hashtable& players, int code,
                          const EG::JString&) override
    {
        roomReturn("createRoomReturn", nr, players, code);
    }
    void joinRoomReturn(int nr, const EG::Hashtable&, const EG::Hashtable& players, int code,
                        const EG::JString&) override
    {
        roomReturn("joinRoomReturn", nr, players, code);
    }
    void joinRandomRoomReturn(int nr, const EG::Hashtable&, const EG::Hashtable& players, int code,
                              const EG::JString&) override
    {
        roomReturn("joinRandomRoomReturn", nr, players, code);
    }
    void leaveRoomReturn(int code, const EG::JString&) override
    {
        note("leaveRoomReturn", code);
        leaveRoomCodes.push_back(code);
    }
    void onAvailableRegions(const EG::JVector<EG::JString>& available, const EG::JVector<EG::JString>&) override
    {
        note("regions", static_cast<int>(available.getSize()));
        for (const auto& r : available) regions.push_back(r.str());
        if (client && !regionToSelect.empty()) client->selectRegion(EG::JString(regionToSelect));
    }
    void onPlayerPropertiesChange(int playerNr, const EG::Hashtable& changes) override
    {
        note("properties", playerNr);
        propertyChanges.emplace_back(playerNr, changes);
    }

    static std::string sessionText(const LB::Player& p)
    {
        const EG::Object* value = p.getCustomProperties().getValue("UserSession");
        return value ? EG::ValueObject<EG::JString>(*value).getDataCopy().str() : std::string();
    }

private:
    void note(const std::string& what, int value) { log.push_back(what + " " + std::to_string(value)); }
    void roomReturn(const char* kind, int nr, const EG::Hashtable& players, int code)
    {
        note(kind, code);
        roomReturns.push_back({kind, nr, code, players});
    }
};

// One player: a listener and its client.
struct Peer
{
    explicit Peer(const std::string& appId = TarnPhoton::kDevelopmentAppId, const std::string& version = "1.0",
                  nByte regionMode = LB::RegionSelectionMode::SELECT)
        : client(std::make_unique<LB::Client>(listener, EG::JString(appId), EG::JString(version),
                                              LB::ConnectionProtocol::UDP, true, regionMode, false))
    {
        listener.client = client.get();
    }

    bool connect(const std::string& name, const std::string& address)
    {
        return client->connect(LB::ConnectOptions(LB::AuthenticationValues(), EG::JString(name), EG::JString(address)));
    }

    RecordingListener listener;
    std::unique_ptr<LB::Client> client;
};

// Services every peer until done() holds, each round waiting a few milliseconds at most for
// the network. False when it never held.
inline bool pumpUntil(const std::function<bool()>& done, std::initializer_list<Peer*> peers, int rounds = 1000)
{
    const std::vector<Peer*> all(peers);
    return TarnPhotonTest::RunRoundsUntil(
        done,
        [&] {
            std::vector<LB::Client*> clients;
            for (Peer* p : all) clients.push_back(p->client.get());
            return clients;
        },
        [&] {
            for (Peer* p : all)
                if (p->client) p->client->service();
        },
        rounds);
}

// A room service on an ephemeral loopback port with a clock the test moves.
class ServiceTest : public ::testing::Test
{
protected:
    void startService(TarnPhoton::RoomServiceConfig config = {})
    {
        config.clock = clock.function();
        service = std::make_unique<TarnPhoton::RoomService>(std::move(config));
        std::string error;
        ASSERT_TRUE(service->start(&error)) << error;
    }
    void SetUp() override { startService(); }
    void TearDown() override
    {
        if (service) service->stop();
    }

    // Connects through region selection to the lobby.
    void connect(Peer& peer, const std::string& name)
    {
        ASSERT_TRUE(peer.connect(name, service->address()));
        ASSERT_TRUE(pumpUntil([&] { return !peer.listener.connectCodes.empty(); }, {&peer}));
        ASSERT_EQ(peer.listener.connectCodes.back(), LB::ErrorCode::OK);
    }

    static LB::RoomOptions gameRoomOptions(nByte maxPlayers = 64)
    {
        return LB::RoomOptions().setMaxPlayers(maxPlayers).setPlayerTtl(1000).setEmptyRoomTtl(1000);
    }

    void createRoom(Peer& peer, const std::string& name, const LB::RoomOptions& options = gameRoomOptions())
    {
        ASSERT_TRUE(peer.client->opCreateRoom(EG::JString(name), options));
        ASSERT_TRUE(pumpUntil([&] { return !peer.listener.joins.empty(); }, {&peer}));
    }

    // Joins and waits until every peer in others has seen the join.
    void joinRoom(Peer& peer, const std::string& name, std::initializer_list<Peer*> others = {})
    {
        std::vector<std::size_t> before;
        for (Peer* o : others) before.push_back(o->listener.joins.size());
        ASSERT_TRUE(peer.client->opJoinRoom(EG::JString(name)));
        ASSERT_TRUE(pumpUntil([&] { return !peer.listener.joins.empty(); }, {&peer}));
        std::size_t i = 0;
        for (Peer* o : others)
        {
            const std::size_t count = before[i++];
            ASSERT_TRUE(pumpUntil([&] { return o->listener.joins.size() > count; }, {o}));
        }
    }

    TarnPhoton::RoomServiceStats stats()
    {
        auto s = service->stats();
        EXPECT_TRUE(s.has_value());
        return s.value_or(TarnPhoton::RoomServiceStats{});
    }

    TarnPhoton::ManualClock clock;
    std::unique_ptr<TarnPhoton::RoomService> service;
};

// The event the game raises: one byte array under integer key 29303.
inline EG::Hashtable gameEvent(const std::vector<nByte>& bytes)
{
    EG::Hashtable table;
    table.put(29303, bytes.data(), static_cast<short>(bytes.size()));
    return table;
}

inline std::vector<nByte> gameEventBytes(const EG::Object& content)
{
    const EG::Hashtable table = EG::ValueObject<EG::Hashtable>(content).getDataCopy();
    const EG::Object* value = table.getValue(29303);
    if (!value) return {};
    const auto bytes = EG::ObjectAccess::bytes(*value);
    return std::vector<nByte>(bytes.begin(), bytes.end());
}
} // namespace PhotonTest
