/*
 * Gives the client's private code write access to the fields of Player, MutablePlayer and
 * MutableRoom. For a stay in a room, enter() wipes and names it, setSettings() fills it, other()
 * and remove() follow the players, and clear() ends it. The local player is only pointed to and is
 * kept out of mOthers by the callers.
 */
#pragma once

#include <memory>

#include "ExitGames/LoadBalancing/Player.h"
#include "ExitGames/LoadBalancing/Room.h"

namespace ExitGames::LoadBalancing::detail
{
struct PlayerAccess
{
    static void setNumber(Player& p, int number) { p.mNumber = number; }
    static void setName(Player& p, const Common::JString& name) { p.mName = name; }
    static Common::Hashtable& properties(Player& p) { return p.mCustomProperties; }
    static void setInactive(Player& p, bool inactive) { p.mIsInactive = inactive; }
    static void setSink(MutablePlayer& p, LocalPropertySink* sink) { p.mSink = sink; }
};

struct RoomAccess
{
    static void clear(MutableRoom& room)
    {
        room.mName = Common::JString();
        room.mMaxPlayers = 0;
        room.mIsOpen = false;
        room.mIsVisible = false;
        room.mPlayerTtl = 0;
        room.mEmptyRoomTtl = 0;
        room.mCustomProperties = Common::Hashtable();
        room.mOthers.clear();
        room.mLocalPlayer = nullptr;
    }
    static void enter(MutableRoom& room, const Common::JString& name, const MutablePlayer& local)
    {
        clear(room);
        room.mName = name;
        // The room keeps a pointer, not a copy, so the local player must outlive the stay; clear()
        // resets it.
        room.mLocalPlayer = &local;
    }
    static void setSettings(MutableRoom& room, nByte maxPlayers, bool isOpen, bool isVisible, int playerTtl,
                            int emptyRoomTtl, const Common::Hashtable& properties)
    {
        room.mMaxPlayers = maxPlayers;
        room.mIsOpen = isOpen;
        room.mIsVisible = isVisible;
        room.mPlayerTtl = playerTtl;
        room.mEmptyRoomTtl = emptyRoomTtl;
        room.mCustomProperties = properties;
    }
    // The player with that number other than the local one, made if missing.
    static Player& other(MutableRoom& room, int number)
    {
        // The look-up inserts an empty slot for an unknown number, which is then filled. Each
        // Player has its own allocation, so the returned reference survives other players being
        // added and ends with remove() or clear().
        auto& slot = room.mOthers[number];
        if (!slot)
        {
            slot = std::make_unique<Player>();
            PlayerAccess::setNumber(*slot, number);
        }
        return *slot;
    }
    static Player* findOther(MutableRoom& room, int number)
    {
        // Unlike other(), this adds nothing for an unknown number.
        auto it = room.mOthers.find(number);
        return it == room.mOthers.end() ? nullptr : it->second.get();
    }
    static void remove(MutableRoom& room, int number) { room.mOthers.erase(number); }
};
} // namespace ExitGames::LoadBalancing::detail
