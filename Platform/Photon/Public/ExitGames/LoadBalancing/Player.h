#pragma once

#include "ExitGames/Common/JString.h"
#include "ExitGames/Common/Object.h"
#include "ExitGames/LoadBalancing/Options.h"

namespace ExitGames::LoadBalancing
{
class MutablePlayer;

namespace detail
{
struct PlayerAccess;

// Where the local player's property changes go: the client that owns the player.
class LocalPropertySink
{
public:
    virtual bool mergeLocalProperties(MutablePlayer& player, const Common::Hashtable& changes,
                                      const Common::Hashtable& expected, const WebFlags& webFlags) = 0;

protected:
    ~LocalPropertySink() = default;
};
} // namespace detail

class Player
{
public:
    Player() = default;
    Player(int number, const Common::JString& name, const Common::Hashtable& customProperties, bool isInactive = false)
        : mNumber(number), mName(name), mCustomProperties(customProperties), mIsInactive(isInactive)
    {
    }
    virtual ~Player() = default;

    // -1 while outside a room.
    int getNumber() const { return mNumber; }
    // The user name the player's client connected with.
    const Common::JString& getName() const { return mName; }
    const Common::Hashtable& getCustomProperties() const { return mCustomProperties; }
    // Connection lost; the player stays in the room for the room's player time-to-live.
    bool getIsInactive() const { return mIsInactive; }
    Common::JString toString(bool withTypes = false) const;

protected:
    friend struct detail::PlayerAccess;

    int mNumber = -1;
    Common::JString mName;
    Common::Hashtable mCustomProperties;
    bool mIsInactive = false;
};

// The local player. Its custom properties are kept while outside a room, carried into every
// room that is later created or joined, and sent to the room while inside one.
class MutablePlayer : public Player
{
public:
    MutablePlayer() = default;
    MutablePlayer(const MutablePlayer&) = delete;
    MutablePlayer& operator=(const MutablePlayer&) = delete;

    template <typename K, typename V>
    bool addCustomProperty(const K& key, const V& value, const WebFlags& webFlags = WebFlags())
    {
        Common::Hashtable changes;
        changes.put(key, value);
        return mergeCustomProperties(changes, Common::Hashtable(), webFlags);
    }
    bool addCustomProperties(const Common::Hashtable& customProperties,
                             const Common::Hashtable& expectedCustomProperties = Common::Hashtable(),
                             const WebFlags& webFlags = WebFlags())
    {
        return mergeCustomProperties(customProperties, expectedCustomProperties, webFlags);
    }
    // Entries whose value is null remove the key. Expected values (compare-and-set) are not
    // supported: a non-empty table refuses the change. False when refused.
    bool mergeCustomProperties(const Common::Hashtable& customProperties,
                               const Common::Hashtable& expectedCustomProperties = Common::Hashtable(),
                               const WebFlags& webFlags = WebFlags());
    template <typename K>
    bool removeCustomProperty(const K& key)
    {
        Common::Hashtable changes;
        changes.putObject(Common::toObject(key), Common::Object());
        return mergeCustomProperties(changes);
    }

private:
    friend struct detail::PlayerAccess;
    detail::LocalPropertySink* mSink = nullptr;
};
} // namespace ExitGames::LoadBalancing
