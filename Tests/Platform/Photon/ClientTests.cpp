#include <gtest/gtest.h>

#include <asio.hpp>
#include <string>

#include "Framing.h"
#include "PhotonTestSupport.h"
#include "ValueCodec.h"

namespace
{
using namespace PhotonTest;
using TarnPhoton::ClientProbe;
namespace Codec = TarnPhoton::Codec;

// Whoever answers on the client's address: a loopback listener that lets one client connect and
// create a room, then sends it the frames a test gives, as no room service would.
class ScriptedService
{
public:
	ScriptedService()
	{
		mAcceptor.non_blocking(true);
	}
	std::string address() const { return "127.0.0.1:" + std::to_string(mAcceptor.local_endpoint().port()); }

	void send(const tarnroom::Envelope& e)
	{
		ASSERT_TRUE(TarnPhoton::Framing::appendFrame(e, TarnPhoton::Limits::kMaxServiceFrameBytes, mOut));
	}

	// Takes the connection, answers what arrived, writes what the socket takes without waiting.
	void pump()
	{
		asio::error_code ec;
		if(!mSocket.is_open())
		{
			mAcceptor.accept(mSocket, ec);
			if(ec)
				return;
			mSocket.non_blocking(true);
		}
		char buffer[4096];
		for(std::size_t n; (n = mSocket.read_some(asio::buffer(buffer), ec)) > 0 && !ec;)
			mReader.feed(buffer, n);
		std::string frame;
		while(mReader.next(frame) == TarnPhoton::Framing::FrameReader::Result::Frame)
		{
			tarnroom::Envelope e;
			if(e.ParseFromString(frame))
				answer(e);
		}
		while(mSent < mOut.size())
		{
			const std::size_t n = mSocket.write_some(asio::buffer(mOut.data() + mSent, mOut.size() - mSent), ec);
			if(ec)
				break;
			mSent += n;
		}
	}

private:
	void answer(const tarnroom::Envelope& e)
	{
		tarnroom::Envelope reply;
		switch(e.body_case())
		{
		case tarnroom::Envelope::kHello: reply.mutable_hello_reply()->add_regions("kr"); break;
		case tarnroom::Envelope::kSelectRegion: reply.mutable_connect_result()->set_region("kr"); break;
		case tarnroom::Envelope::kCreateRoom:
		{
			auto* r = reply.mutable_room_result();
			r->set_operation(tarnroom::ROOM_OPERATION_CREATE);
			r->set_local_number(1);
			r->set_room_name(e.create_room().name());
			r->mutable_settings()->set_max_players(64);
			auto* actor = r->add_actors();
			actor->set_number(1);
			actor->set_name("alice");
			break;
		}
		default: return;
		}
		send(reply);
	}

	asio::io_context mIo;
	asio::ip::tcp::acceptor mAcceptor{mIo, {asio::ip::make_address("127.0.0.1"), 0}};
	asio::ip::tcp::socket mSocket{mIo};
	TarnPhoton::Framing::FrameReader mReader{TarnPhoton::Limits::kMaxClientFrameBytes};
	std::string mOut;
	std::size_t mSent = 0;
};

bool pumpBoth(Peer& peer, ScriptedService& service, const std::function<bool()>& done)
{
	for(int i = 0; i < 2000; ++i)
	{
		service.pump();
		ClientProbe::waitForNetwork(*peer.client, std::chrono::milliseconds(5));
		peer.client->service();
		if(done())
			return true;
	}
	return false;
}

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
	while(Codec::heldBytes(EG::toObject(textUnderOneKey(length + 1))) <= cap)
		++length;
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
	for(const std::size_t length : {eventAtCap, eventAtCap + 1})
	{
		tarnroom::Envelope e;
		e.mutable_custom_event()->set_sender(2);
		e.mutable_custom_event()->set_code(112);
		e.mutable_custom_event()->set_content(encoded(textUnderOneKey(length)));
		service.send(e);
	}
	for(const std::size_t length : {propertiesAtCap, propertiesAtCap + 1})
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
	EXPECT_EQ(peer.listener.warnings, (std::vector<int>{LB::ClientCode::MALFORMED_MESSAGE_DROPPED,
										  LB::ClientCode::MALFORMED_MESSAGE_DROPPED}));
}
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
} // namespace
