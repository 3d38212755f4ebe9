// What the SDK client delivers from its service, against services the test drives (a scripted
// one, a bare socket) that send what no room service would.
#include <gtest/gtest.h>

#include <string>

#include "BareService.h"
#include "PhotonTestSupport.h"
#include "ScriptedService.h"
#include "ValueCodec.h"

namespace
{
using namespace PhotonTest;
using TarnPhoton::ClientProbe;
namespace Codec = TarnPhoton::Codec;

EG::Hashtable textUnderOneKey(std::size_t length)
{
    EG::Hashtable table;
    table.put(1, std::string(length, 'x'));
    return table;
}

// The longest text under one key whose table costs at most cap, as the codec counts it.
std::size_t longestWithin(std::size_t cap)
{
    const std::size_t around = cap - Codec::heldBytes(EG::toObject(textUnderOneKey(0))) - 8;
    std::size_t length = around;
    while (Codec::heldBytes(EG::toObject(textUnderOneKey(length + 1))) <= cap) ++length;
    return length;
}

std::string encoded(const EG::Hashtable& table)
{
    std::string bytes;
    EXPECT_TRUE(Codec::encodeTable(table, bytes));
    return bytes;
}

// What the client decodes from its service is capped by what it would hold: an event's content
// and a player's properties past their caps are dropped with the warning for an unreadable
// message, before they are made; at the cap they arrive.
TEST(PhotonClient, ValuesPastTheirCostAreDroppedWithAWarning)
{
    ScriptedService service;
    Peer peer;
    ASSERT_TRUE(peer.connect("alice", service.address()));
    ASSERT_TRUE(pumpBoth(peer, service, [&] { return !peer.listener.connectCodes.empty(); }));
    ASSERT_TRUE(peer.client->opCreateRoom(EG::JString("plaza"), LB::RoomOptions().setMaxPlayers(64)));
    ASSERT_TRUE(pumpBoth(peer, service, [&] { return !peer.listener.roomReturns.empty(); }));
    ASSERT_EQ(peer.listener.roomReturns[0].code, LB::ErrorCode::OK);

    const std::size_t eventAtCap = longestWithin(TarnPhoton::Limits::kMaxEventContentCost);
    const std::size_t propertiesAtCap = longestWithin(TarnPhoton::Limits::kMaxPropertiesCost);
    ASSERT_EQ(Codec::heldBytes(EG::toObject(textUnderOneKey(eventAtCap))), TarnPhoton::Limits::kMaxEventContentCost);
    for (const std::size_t length : {eventAtCap, eventAtCap + 1})
    {
        tarnroom::Envelope e;
        e.mutable_custom_event()->set_sender(2);
        e.mutable_custom_event()->set_code(112);
        e.mutable_custom_event()->set_content(encoded(textUnderOneKey(length)));
        service.send(e);
    }
    for (const std::size_t length : {propertiesAtCap, propertiesAtCap + 1})
    {
        tarnroom::Envelope e;
        auto* joiner = e.mutable_join_event()->mutable_joiner();
        joiner->set_number(static_cast<int>(length % 2) + 2);
        joiner->set_name("bob");
        joiner->set_properties(encoded(textUnderOneKey(length)));
        e.mutable_join_event()->add_actor_numbers(1);
        e.mutable_join_event()->add_actor_numbers(joiner->number());
        service.send(e);
    }
    ASSERT_TRUE(pumpBoth(peer, service, [&] { return peer.listener.joins.size() == 2; }));

    ASSERT_EQ(peer.listener.customs.size(), 1u);
    EXPECT_EQ(peer.listener.customs[0].content, EG::toObject(textUnderOneKey(eventAtCap)));
    const auto& room = peer.client->getCurrentlyJoinedRoom();
    const int atCap = static_cast<int>(propertiesAtCap % 2) + 2;
    ASSERT_NE(room.getPlayerForNumber(atCap), nullptr);
    ASSERT_NE(room.getPlayerForNumber(5 - atCap), nullptr);
    EXPECT_EQ(room.getPlayerForNumber(atCap)->getCustomProperties(), textUnderOneKey(propertiesAtCap));
    EXPECT_TRUE(room.getPlayerForNumber(5 - atCap)->getCustomProperties().getIsEmpty());
    EXPECT_EQ(peer.listener.warnings,
              (std::vector<int>{LB::ClientCode::MALFORMED_MESSAGE_DROPPED, LB::ClientCode::MALFORMED_MESSAGE_DROPPED}));
}

// Event codes are one byte: 255 is delivered, a code past it from the service is dropped and
// the connection stays.
TEST_F(PhotonClientBounds, EventCodesPastOneByteAreDropped)
{
    writeWhileClientReads(eventFrame(1, 256) + eventFrame(1, 255) + eventFrame(1, 511));
    serviceUntilDelivered(1);
    for (int i = 0; i < 5; ++i) client().service();
    ASSERT_EQ(mPeer.listener.customs.size(), 1u);
    EXPECT_EQ(mPeer.listener.customs[0].code, 255);
    EXPECT_TRUE(mPeer.listener.warnings.empty());
    expectStillInTheRoom();
}
} // namespace
