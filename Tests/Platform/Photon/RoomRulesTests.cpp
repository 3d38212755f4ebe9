// Room rules that a peer relies on: a closed room takes nobody, and a property set to null is
// gone for every view of the player, the owner's, the room's and a late joiner's.
#include "PhotonTestSupport.h"

namespace
{
using namespace PhotonTest;
using PhotonRoomRules = ServiceTest;
TEST_F(PhotonRoomRules, AJoinRandomJoinsTheOldestRoomThatMatches)
{
	Peer a, b, seeker;
	connect(a, "alice");
	connect(b, "bob");
	connect(seeker, "seeker");
	createRoom(a, "a-older");
	createRoom(b, "b-newer");
	ASSERT_TRUE(seeker.client->opJoinRandomRoom());
	ASSERT_TRUE(pumpUntil([&] { return !seeker.listener.roomReturns.empty(); }, {&seeker}));
	ASSERT_EQ(seeker.listener.roomReturns.back().code, LB::ErrorCode::OK);
	EXPECT_EQ(seeker.client->getCurrentlyJoinedRoom().getName().str(), "a-older");
}
} // namespace

// The creator enters her own closed room, so the room exists and holds a player while both ways of
// joining are tried.
TEST_F(PhotonRoomRules, AClosedRoomRefusesEveryJoin)
{
	Peer a, b;
	connect(a, "alice");
	connect(b, "bob");
	createRoom(a, "shut", gameRoomOptions().setIsOpen(false));
	ASSERT_TRUE(b.client->opJoinRoom("shut"));
	ASSERT_TRUE(pumpUntil([&] { return !b.listener.roomReturns.empty(); }, {&a, &b}));
	// Joining by name tells the caller that the room is closed, while a random join below just
	// finds no candidate.
	EXPECT_EQ(b.listener.roomReturns[0].code, LB::ErrorCode::GAME_CLOSED);
	ASSERT_TRUE(b.client->opJoinRandomRoom());
	ASSERT_TRUE(pumpUntil([&] { return b.listener.roomReturns.size() == 2; }, {&a, &b}));
	EXPECT_EQ(b.listener.roomReturns[1].code, LB::ErrorCode::NO_MATCH_FOUND);
	// The one join is alice's own; neither attempt by bob reached her.
	EXPECT_EQ(a.listener.joins.size(), 1u);
}

TEST_F(PhotonRoomRules, ANullPropertyRemovesTheKeyEverywhere)
{
	Peer a, b, c;
	connect(a, "alice");
	connect(b, "bob");
	connect(c, "carol");
	createRoom(a, "plaza");
	joinRoom(b, "plaza", {&a});
	auto& local = b.client->getLocalPlayer();
	EG::Hashtable set;
	set.put(EG::JString("UserSession"), EG::JString("s"));
	set.put(EG::JString("Badge"), EG::JString("gold"));
	ASSERT_TRUE(local.mergeCustomProperties(set, EG::Hashtable(), LB::WebFlags()));
	// Waiting here keeps the two changes apart, so the removal acts on a key that alice already
	// has.
	ASSERT_TRUE(pumpUntil([&] { return a.listener.propertyChanges.size() == 1; }, {&a, &b}));

	EG::Hashtable unset;
	// The key is present with a null object as its value. Leaving the key out would leave Badge as
	// it was.
	unset.putObject(EG::toObject(EG::JString("Badge")), EG::Object());
	ASSERT_TRUE(local.mergeCustomProperties(unset, EG::Hashtable(), LB::WebFlags()));
	ASSERT_TRUE(pumpUntil([&] { return a.listener.propertyChanges.size() == 2; }, {&a, &b}));
	// Carol enters after the removal, so her view comes from the join and not from a change event.
	joinRoom(c, "plaza", {&a, &b});

	// Bob entered second and so has number 2 in both rooms.
	const LB::Player* seenByA = a.client->getCurrentlyJoinedRoom().getPlayerForNumber(2);
	const LB::Player* seenByC = c.client->getCurrentlyJoinedRoom().getPlayerForNumber(2);
	ASSERT_TRUE(seenByA && seenByC);
	for (const EG::Hashtable* view : {&local.getCustomProperties(), &seenByA->getCustomProperties(), &seenByC->getCustomProperties()})
	{
		EXPECT_EQ(view->getValue(EG::JString("Badge")), nullptr);
		// The other key must survive, which shows that the change was merged and did not replace
		// the whole set.
		EXPECT_NE(view->getValue(EG::JString("UserSession")), nullptr);
	}
}
