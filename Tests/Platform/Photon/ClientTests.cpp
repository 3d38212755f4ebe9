// The SDK client's operations: what each refuses in which state, and what it counts before it
// sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
		for(int i = 0; i < entries; ++i)
			inner.put(i, EG::Object());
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
} // namespace
