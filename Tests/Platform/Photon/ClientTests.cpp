// The SDK client's operations: what each refuses in which state, and what it counts before it
// sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BareService.h"
#include "PhotonTestSupport.h"
#include "ScriptedService.h"

namespace
{
using namespace PhotonTest;
using TarnPhoton::ClientProbe;

class PhotonRoomService : public ServiceTest
{
};

// What the client sends is counted as the service counts it: entries over every table inside.
TEST(PhotonClient, LocalTablesCountNestedEntries)
{
    const auto withInner = [](int entries) {
        EG::Hashtable inner;
        for (int i = 0; i < entries; ++i) inner.put(i, EG::Object());
        EG::Hashtable table;
        table.put("inner", inner);
        return table;
    };
    const auto cap = static_cast<int>(TarnPhoton::Limits::kMaxPropertyEntries);
    const auto filterCap = static_cast<int>(TarnPhoton::Limits::kMaxFilterEntries);
    Peer peer;
    EXPECT_FALSE(peer.client->getLocalPlayer().addCustomProperties(withInner(cap)));
    EXPECT_TRUE(peer.client->getLocalPlayer().addCustomProperties(withInner(cap - 1)));

    ScriptedService service;
    ASSERT_TRUE(peer.connect("alice", service.address()));
    ASSERT_TRUE(pumpBoth(peer, service, [&] { return !peer.listener.connectCodes.empty(); }));
    const ClientProbe::Attachment probe;
    EXPECT_FALSE(peer.client->opJoinRandomRoom(withInner(filterCap)));
    EXPECT_FALSE(peer.client->opCreateRoom("big", LB::RoomOptions().setCustomRoomProperties(withInner(cap))));
    EXPECT_TRUE(peer.client->opCreateRoom("big", LB::RoomOptions().setCustomRoomProperties(withInner(cap - 1))));
    const auto& record = ClientProbe::record(*peer.client);
    EXPECT_FALSE(record.joinRandomRooms.back().sent);
    ASSERT_EQ(record.createRooms.size(), 2u);
    EXPECT_FALSE(record.createRooms[0].sent);
    EXPECT_TRUE(record.createRooms[1].sent);
}

TEST_F(PhotonRoomService, ClientRefusesRequestsOutsideTheirState)
{
    const ClientProbe::Attachment probe;
    Peer a;
    EXPECT_FALSE(a.client->opCreateRoom("plaza"));
    EXPECT_FALSE(a.client->opRaiseEvent(true, gameEvent({1}), 112));
    EXPECT_FALSE(a.client->selectRegion("kr"));
    EXPECT_FALSE(a.connect("alice", "no-port"));
    EXPECT_FALSE(a.connect(std::string(TarnPhoton::Limits::kMaxNameBytes + 1, 'n'), service->address()));
    connect(a, "alice");
    EXPECT_FALSE(a.connect("alice", service->address()));
    createRoom(a, "plaza");
    EXPECT_FALSE(a.client->opJoinRoom("plaza"));
    EXPECT_FALSE(a.client->opRaiseEvent(true, gameEvent({1}), 200)) << "reserved code";
    std::vector<nByte> big(32767);
    EG::Hashtable tooBig;
    tooBig.put(1, big.data(), 32767);
    tooBig.put(2, big.data(), 32767);
    EXPECT_FALSE(a.client->opRaiseEvent(true, tooBig, 112));
    EXPECT_TRUE(a.client->opRaiseEvent(true, gameEvent(big), 112));
    EXPECT_FALSE(a.client->getLocalPlayer().addCustomProperty("big", gameEvent(big)));
    EXPECT_FALSE(ClientProbe::record(*a.client).propertyChanges.back().accepted);
}

// The local player's properties are bounded as merged, not only per change: two changes that
// fit alone pass 128 entries or 8 KiB together. Refused changes leave the properties as they were.
TEST_F(PhotonClientBounds, LocalPropertiesAreBoundedAsMerged)
{
    auto& local = client().getLocalPlayer();
    const EG::Hashtable half = tableOf(64);
    EG::Hashtable otherHalf;
    for (int i = 64; i < 128; ++i) otherHalf.put(i, i);
    ASSERT_TRUE(local.mergeCustomProperties(half));
    ASSERT_TRUE(local.mergeCustomProperties(otherHalf));
    EXPECT_EQ(local.getCustomProperties().getSize(), 128u);
    EG::Hashtable one;
    one.put(500, 500);
    EXPECT_FALSE(local.mergeCustomProperties(one)) << "129 entries merged";
    EXPECT_EQ(local.getCustomProperties().getSize(), 128u);

    // Exactly 8 KiB merged is taken, one byte more is not.
    EG::Hashtable none;
    for (int i = 0; i < 128; ++i) none.put(i, EG::Object());
    ASSERT_TRUE(local.mergeCustomProperties(none));
    ASSERT_EQ(local.getCustomProperties().getSize(), 0u);
    const EG::Hashtable exact = tableOf(1, TarnPhoton::Limits::kMaxPlayerPropertiesBytes);
    EG::Hashtable first;
    first.put(0, 0);
    ASSERT_TRUE(local.mergeCustomProperties(first));
    EG::Hashtable rest = exact;
    rest.remove(0);
    ASSERT_TRUE(local.mergeCustomProperties(rest)) << "exactly 8 KiB merged";
    EXPECT_EQ(encodedSize(local.getCustomProperties()), TarnPhoton::Limits::kMaxPlayerPropertiesBytes);
    EG::Hashtable more;
    more.put(EG::JString("pad"),
             EG::JString(EG::ValueObject<EG::JString>(*exact.getValue(EG::JString("pad"))).getDataCopy().str() + "p"));
    EXPECT_FALSE(local.mergeCustomProperties(more)) << "8 KiB and a byte merged";
    EXPECT_EQ(encodedSize(local.getCustomProperties()), TarnPhoton::Limits::kMaxPlayerPropertiesBytes);

    // A change is bounded on its own too: removing a key nobody holds stores nothing, but travels.
    for (const auto& [entries, taken] : {std::pair{static_cast<int>(TarnPhoton::Limits::kMaxPropertyEntries), true},
                                         {static_cast<int>(TarnPhoton::Limits::kMaxPropertyEntries) + 1, false}})
    {
        EG::Hashtable removals;
        for (int i = 0; i < entries; ++i) removals.put(1000 + i, EG::Object());
        EXPECT_EQ(local.mergeCustomProperties(removals), taken) << entries << " removals";
    }
    for (const auto& [bytes, taken] : {std::pair{TarnPhoton::Limits::kMaxPlayerPropertiesBytes, true},
                                       {TarnPhoton::Limits::kMaxPlayerPropertiesBytes + 1, false}})
    {
        EG::Hashtable removal;
        for (std::size_t chars = bytes; chars > 0 && (removal.getSize() == 0 || encodedSize(removal) > bytes); --chars)
        {
            removal = EG::Hashtable();
            removal.putObject(EG::toObject(EG::JString(std::string(chars, 'k'))), EG::Object());
        }
        ASSERT_EQ(encodedSize(removal), bytes);
        EXPECT_EQ(local.mergeCustomProperties(removal), taken) << "a removal of " << bytes << " bytes";
        EXPECT_EQ(encodedSize(local.getCustomProperties()), TarnPhoton::Limits::kMaxPlayerPropertiesBytes);
    }
}

// Event content of exactly 48 KiB is sent, one byte more is not.
TEST_F(PhotonClientBounds, EventContentUpToItsCap)
{
    const std::size_t kCap = TarnPhoton::Limits::kMaxEventContentBytes;
    auto contentOf = [](std::size_t chars) {
        std::string out;
        EXPECT_TRUE(Codec::encode(EG::ValueObject<EG::JString>(EG::JString(std::string(chars, 'e'))), out));
        return out.size();
    };
    std::size_t chars = kCap - 16;
    for (int i = 0; i < 4 && contentOf(chars) != kCap; ++i) chars += kCap - contentOf(chars);
    ASSERT_EQ(contentOf(chars), kCap);
    EXPECT_FALSE(client().opRaiseEvent(true, EG::JString(std::string(chars + 1, 'e')), 1));
    EXPECT_TRUE(client().opRaiseEvent(true, EG::JString(std::string(chars, 'e')), 1));
    tarnroom::Envelope e;
    ASSERT_TRUE(readFrame(e));
    ASSERT_TRUE(e.has_raise_event());
    EXPECT_EQ(e.raise_event().content().size(), kCap); // the first frame: the refused one never went

    // Codes past the custom range are the service's own: refused here, the last custom one sent.
    EXPECT_FALSE(client().opRaiseEvent(true, 1, LB::MAX_CUSTOM_EVENT_CODE + 1));
    EXPECT_TRUE(client().opRaiseEvent(true, 1, LB::MAX_CUSTOM_EVENT_CODE));
    ASSERT_TRUE(readFrame(e));
    EXPECT_EQ(e.raise_event().code(), LB::MAX_CUSTOM_EVENT_CODE);
}

// What a lost connection left unsent does not count against the next one, which takes as many
// requests again.
TEST_F(PhotonClientBounds, RequestsALostConnectionLeftUnsentDoNotCountOnTheNext)
{
    // Nothing is written back between these calls, so the queue fills.
    auto fill = [&] {
        int queued = 0;
        while (queued < 100 && client().opRaiseEvent(true, EG::JString(std::string(30000, 'z')), 1)) ++queued;
        return queued;
    };
    const int queued = fill();
    ASSERT_LT(queued, 100);
    mService.close();
    ASSERT_TRUE(pumpUntil([&] { return mPeer.listener.disconnects > 0; }, {&mPeer}));

    ASSERT_TRUE(mPeer.connect("again", "127.0.0.1:" + std::to_string(mAcceptor.local_endpoint().port())));
    mAcceptor.accept(mService);
    mService.non_blocking(true);
    mReader = TarnPhoton::Framing::FrameReader(TarnPhoton::Limits::kMaxClientFrameBytes);
    tarnroom::Envelope e;
    ASSERT_TRUE(readFrame(e));
    ASSERT_TRUE(e.has_hello());
    tarnroom::Envelope reply;
    reply.mutable_hello_reply()->add_regions("kr");
    writeEnvelope(reply);
    ASSERT_TRUE(readFrame(e));
    ASSERT_TRUE(e.has_select_region());
    reply.mutable_connect_result()->set_region("kr");
    writeEnvelope(reply);
    ASSERT_TRUE(pumpUntil([&] { return mPeer.listener.connectCodes.size() == 2; }, {&mPeer}));
    ClientProbe::enterRoom(client(), "bounded", 1);
    client().service();
    EXPECT_EQ(fill(), queued);
}

// Room properties of a new room hold 128 entries and 8 KiB, a join-random filter 32 entries:
// one past each is refused before anything is sent, and the client can still ask.
TEST_F(PhotonClientInLobby, RoomTablesUpToTheirCaps)
{
    const std::size_t kBytes = TarnPhoton::Limits::kMaxRoomPropertiesBytes;
    struct Case
    {
        const char* what;
        bool random;
        EG::Hashtable table;
        bool sent;
    };
    const Case cases[] = {
        {"129 room properties", false, tableOf(129), false},
        {"room properties of 8 KiB and a byte", false, tableOf(1, kBytes + 1), false},
        {"33 filter entries", true, tableOf(33), false},
        {"a filter of 8 KiB and a byte", true, tableOf(1, kBytes + 1), false},
        {"128 room properties", false, tableOf(128), true},
        {"room properties of 8 KiB", false, tableOf(1, kBytes), true},
        {"32 filter entries", true, tableOf(32), true},
        {"a filter of 8 KiB", true, tableOf(1, kBytes), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const bool taken = c.random
                               ? client().opJoinRandomRoom(c.table)
                               : client().opCreateRoom("capped", LB::RoomOptions().setCustomRoomProperties(c.table));
        EXPECT_EQ(taken, c.sent);
        if (!c.sent)
        {
            EXPECT_EQ(client().getState(), LB::PeerStates::JoinedLobby);
            continue;
        }
        tarnroom::Envelope e;
        ASSERT_TRUE(readFrame(e));
        EXPECT_EQ(c.random ? e.has_join_random_room() : e.has_create_room(), true);
        // The service refuses, and the client is back in its lobby for the next case.
        tarnroom::Envelope refused;
        refused.mutable_room_result()->set_error_code(LB::ErrorCode::GAME_FULL);
        writeEnvelope(refused);
        ASSERT_TRUE(pumpUntil([&] { return client().getState() == LB::PeerStates::JoinedLobby; }, {&mPeer}));
    }
}

// Names travel up to 128 bytes of UTF-8: a room name or a user name of exactly that is sent,
// one byte more (or bytes that are not UTF-8) is refused before anything goes out.
TEST_F(PhotonClientInLobby, NamesUpToTheirCap)
{
    const std::string longest(TarnPhoton::Limits::kMaxNameBytes, 'n');
    EXPECT_FALSE(client().opCreateRoom(EG::JString(longest + "n")));
    EXPECT_FALSE(client().opJoinRoom(EG::JString(longest + "n")));
    EXPECT_FALSE(client().opJoinRoom(EG::JString(std::string("\xC3", 1))));
    EXPECT_EQ(client().getState(), LB::PeerStates::JoinedLobby);
    ASSERT_TRUE(client().opJoinRoom(EG::JString(longest)));
    tarnroom::Envelope e;
    ASSERT_TRUE(readFrame(e));
    ASSERT_TRUE(e.has_join_room()); // the first frame: none of the refused went
    EXPECT_EQ(e.join_room().name(), longest);

    Peer other;
    EXPECT_FALSE(other.connect(longest + "n", "127.0.0.1:1"));
    EXPECT_TRUE(other.connect(longest, "127.0.0.1:1"));
}
} // namespace
