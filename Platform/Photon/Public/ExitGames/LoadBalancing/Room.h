#pragma once

#include <map>
#include <memory>

#include "ExitGames/Common/JString.h"
#include "ExitGames/Common/JVector.h"
#include "ExitGames/Common/Object.h"
#include "ExitGames/LoadBalancing/Player.h"

namespace ExitGames::LoadBalancing
{
namespace detail
{
struct RoomAccess;
}

// The room the client is in; empty (no name, no players) while outside a room.
class MutableRoom
{
public:
    MutableRoom() = default;
    MutableRoom(const MutableRoom&) = delete;
    MutableRoom& operator=(const MutableRoom&) = delete;

    const Common::JString& getName() const { return mName; }
    // Active and inactive players, the local one included.
    nByte getPlayerCount() const;
    nByte getMaxPlayers() const { return mMaxPlayers; }
    bool getIsOpen() const { return mIsOpen; }
    bool getIsVisible() const { return mIsVisible; }
    int getPlayerTtl() const { return mPlayerTtl; }
    int getEmptyRoomTtl() const { return mEmptyRoomTtl; }
    const Common::Hashtable& getCustomProperties() const { return mCustomProperties; }

    // Null when the room has no player with that number.
    const Player* getPlayerForNumber(int playerNumber) const;
    // Ordered by player number.
    Common::JVector<const Player*> getPlayers() const;

private:
    friend struct detail::RoomAccess;

    Common::JString mName;
    nByte mMaxPlayers = 0;
    bool mIsOpen = false;
    bool mIsVisible = false;
    int mPlayerTtl = 0;
    int mEmptyRoomTtl = 0;
    Common::Hashtable mCustomProperties;
    std::map<int, std::unique_ptr<Player>> mOthers;
    const MutablePlayer* mLocalPlayer = nullptr;
};
} // namespace ExitGames::LoadBalancing
