/*
 * Carries the settings a caller hands to the client for connecting, creating a room and raising an
 * event. The types are plain values: a constructor with defaults for its arguments or a chain of
 * setters fills one in, and the client's operations take it by const reference and can read it
 * back through the getters. Values are stored as given, with no range check here. Input that comes
 * as a raw pointer, the plug-in list and the target players, is copied, so the caller's memory
 * need only last through the call.
 */
#pragma once

#include <optional>
#include <vector>

#include "ExitGames/Common/JString.h"
#include "ExitGames/Common/JVector.h"
#include "ExitGames/Common/Object.h"
#include "ExitGames/LoadBalancing/Codes.h"

namespace ExitGames::LoadBalancing
{
class WebFlags
{
public:
    // Not explicit, so a plain number converts where a WebFlags is expected: setWebFlags(3) stores
    // flags 3.
    WebFlags(nByte flags = 0) : mFlags(flags) {}
    nByte getFlags() const { return mFlags; }
    WebFlags& setFlags(nByte flags)
    {
        mFlags = flags;
        return *this;
    }
    friend bool operator==(const WebFlags& a, const WebFlags& b) { return a.mFlags == b.mFlags; }

private:
    nByte mFlags;
};

// Has no constructor of its own; a default one holds a default-constructed user ID, which is what
// ConnectOptions gets when no values are passed.
class AuthenticationValues
{
public:
    const Common::JString& getUserID() const { return mUserID; }
    AuthenticationValues& setUserID(const Common::JString& userID)
    {
        mUserID = userID;
        return *this;
    }

private:
    Common::JString mUserID;
};

// The address of the local room service, "host:port"; see TarnPhoton/Settings.h.
Common::JString defaultServerAddress();

// Holds its own copies of the login values, name and address. The getters that return references
// point into this object, so they show later setter calls and must not outlive it.
class ConnectOptions
{
public:
    // The default for serverAddress is a call, evaluated anew each time a caller leaves that
    // argument out, so an object built earlier keeps the address it got then. AuthenticationValues
    // alone also converts to a ConnectOptions, since the constructor is not explicit.
    ConnectOptions(const AuthenticationValues& authenticationValues = AuthenticationValues(),
                   const Common::JString& username = Common::JString(),
                   const Common::JString& serverAddress = defaultServerAddress(),
                   nByte serverType = ServerType::NAME_SERVER, bool tryUseDatagramEncryption = false)
        : mAuthenticationValues(authenticationValues), mUsername(username), mServerAddress(serverAddress),
          mServerType(serverType), mTryUseDatagramEncryption(tryUseDatagramEncryption)
    {
    }

    const AuthenticationValues& getAuthenticationValues() const { return mAuthenticationValues; }
    const Common::JString& getUsername() const { return mUsername; }
    const Common::JString& getServerAddress() const { return mServerAddress; }
    nByte getServerType() const { return mServerType; }
    bool getTryUseDatagramEncryption() const { return mTryUseDatagramEncryption; }

    // The setters return this same object, not a copy. In a chain that starts from a temporary,
    // such as ConnectOptions().setUsername(name), the reference is good until the end of the full
    // expression; store the result by value, not in a reference.
    ConnectOptions& setAuthenticationValues(const AuthenticationValues& v)
    {
        mAuthenticationValues = v;
        return *this;
    }
    ConnectOptions& setUsername(const Common::JString& v)
    {
        mUsername = v;
        return *this;
    }
    ConnectOptions& setServerAddress(const Common::JString& v)
    {
        mServerAddress = v;
        return *this;
    }
    ConnectOptions& setServerType(nByte v)
    {
        mServerType = v;
        return *this;
    }
    ConnectOptions& setTryUseDatagramEncryption(bool v)
    {
        mTryUseDatagramEncryption = v;
        return *this;
    }

private:
    AuthenticationValues mAuthenticationValues;
    Common::JString mUsername;
    Common::JString mServerAddress;
    nByte mServerType;
    bool mTryUseDatagramEncryption;
};

class RoomOptions
{
public:
    // Every argument has a default and the constructor is not explicit, so a lone bool converts:
    // passing false as the options means an invisible room with all else at its default.
    RoomOptions(bool isVisible = true, bool isOpen = true, nByte maxPlayers = 0,
                const Common::Hashtable& customRoomProperties = Common::Hashtable(),
                const Common::JVector<Common::JString>& propsListedInLobby = Common::JVector<Common::JString>(),
                const Common::JString& lobbyName = Common::JString(), nByte lobbyType = LobbyType::DEFAULT,
                int playerTtl = 0, int emptyRoomTtl = 0, bool suppressRoomEvents = false,
                const Common::JVector<Common::JString>* pPlugins = nullptr, bool publishUserID = false,
                nByte directMode = DirectMode::NONE)
        : mIsVisible(isVisible), mIsOpen(isOpen), mMaxPlayers(maxPlayers), mCustomRoomProperties(customRoomProperties),
          mPropsListedInLobby(propsListedInLobby), mLobbyName(lobbyName), mLobbyType(lobbyType), mPlayerTtl(playerTtl),
          mEmptyRoomTtl(emptyRoomTtl), mSuppressRoomEvents(suppressRoomEvents), mPublishUserID(publishUserID),
          mDirectMode(directMode)
    {
        // mPlugins is empty at this point; going through the setter keeps the rule for a null list
        // in one place.
        setPlugins(pPlugins);
    }

    bool getIsVisible() const { return mIsVisible; }
    bool getIsOpen() const { return mIsOpen; }
    // 0: as many as the service allows.
    nByte getMaxPlayers() const { return mMaxPlayers; }
    const Common::Hashtable& getCustomRoomProperties() const { return mCustomRoomProperties; }
    const Common::JVector<Common::JString>& getPropsListedInLobby() const { return mPropsListedInLobby; }
    const Common::JString& getLobbyName() const { return mLobbyName; }
    nByte getLobbyType() const { return mLobbyType; }
    // Milliseconds.
    int getPlayerTtl() const { return mPlayerTtl; }
    int getEmptyRoomTtl() const { return mEmptyRoomTtl; }
    bool getSuppressRoomEvents() const { return mSuppressRoomEvents; }
    // Null when no plug-ins are named.
    const Common::JVector<Common::JString>* getPlugins() const { return mPlugins ? &*mPlugins : nullptr; }
    bool getPublishUserID() const { return mPublishUserID; }
    nByte getDirectMode() const { return mDirectMode; }

    RoomOptions& setIsVisible(bool v)
    {
        mIsVisible = v;
        return *this;
    }
    RoomOptions& setIsOpen(bool v)
    {
        mIsOpen = v;
        return *this;
    }
    // nByte holds 0 to 255 and a larger int wraps on conversion: 256 arrives as 0, which means no
    // limit of the room's own rather than a large one.
    RoomOptions& setMaxPlayers(nByte v)
    {
        mMaxPlayers = v;
        return *this;
    }
    RoomOptions& setCustomRoomProperties(const Common::Hashtable& v)
    {
        mCustomRoomProperties = v;
        return *this;
    }
    RoomOptions& setPropsListedInLobby(const Common::JVector<Common::JString>& v)
    {
        mPropsListedInLobby = v;
        return *this;
    }
    RoomOptions& setLobbyName(const Common::JString& v)
    {
        mLobbyName = v;
        return *this;
    }
    RoomOptions& setLobbyType(nByte v)
    {
        mLobbyType = v;
        return *this;
    }
    RoomOptions& setPlayerTtl(int v)
    {
        mPlayerTtl = v;
        return *this;
    }
    RoomOptions& setEmptyRoomTtl(int v)
    {
        mEmptyRoomTtl = v;
        return *this;
    }
    RoomOptions& setSuppressRoomEvents(bool v)
    {
        mSuppressRoomEvents = v;
        return *this;
    }
    // Copies the list, so the caller keeps ownership of its own. Null removes a list set earlier
    // instead of leaving it in place.
    RoomOptions& setPlugins(const Common::JVector<Common::JString>* pPlugins)
    {
        if (pPlugins) mPlugins = *pPlugins;
        else mPlugins.reset();
        return *this;
    }
    RoomOptions& setPublishUserID(bool v)
    {
        mPublishUserID = v;
        return *this;
    }
    RoomOptions& setDirectMode(nByte v)
    {
        mDirectMode = v;
        return *this;
    }

private:
    bool mIsVisible;
    bool mIsOpen;
    nByte mMaxPlayers;
    Common::Hashtable mCustomRoomProperties;
    Common::JVector<Common::JString> mPropsListedInLobby;
    Common::JString mLobbyName;
    nByte mLobbyType;
    int mPlayerTtl;
    int mEmptyRoomTtl;
    bool mSuppressRoomEvents;
    // Keeps "no list" apart from "a list with no entries": after setPlugins() with an empty
    // vector, getPlugins() returns a pointer to that empty vector, not null. The pointer leads
    // into this object and ends with it or with setPlugins(nullptr).
    std::optional<Common::JVector<Common::JString>> mPlugins;
    bool mPublishUserID;
    nByte mDirectMode;
};

class RaiseEventOptions
{
public:
    // Target players and receiver group can both be set; a non-empty target list takes precedence,
    // and the group counts when there is none. A lone number converts to these options as the
    // channel ID.
    RaiseEventOptions(nByte channelID = 0, nByte eventCaching = EventCache::DO_NOT_CACHE,
                      const int* targetPlayers = nullptr, short numTargetPlayers = 0,
                      nByte receiverGroup = ReceiverGroup::OTHERS, nByte interestGroup = 0,
                      const WebFlags& webFlags = WebFlags(), int cacheSliceIndex = 0)
        : mChannelID(channelID), mEventCaching(eventCaching), mReceiverGroup(receiverGroup),
          mInterestGroup(interestGroup), mWebFlags(webFlags), mCacheSliceIndex(cacheSliceIndex)
    {
        setTargetPlayers(targetPlayers, numTargetPlayers);
    }

    nByte getChannelID() const { return mChannelID; }
    nByte getEventCaching() const { return mEventCaching; }
    // Null when the event goes to the receiver group instead.
    const int* getTargetPlayers() const { return mTargetPlayers.empty() ? nullptr : mTargetPlayers.data(); }
    // The cast loses nothing, because the list is filled from a short count and so holds at most
    // 32767 entries. The result is 0 exactly when getTargetPlayers() returns null.
    short getNumTargetPlayers() const { return static_cast<short>(mTargetPlayers.size()); }
    nByte getReceiverGroup() const { return mReceiverGroup; }
    nByte getInterestGroup() const { return mInterestGroup; }
    const WebFlags& getWebFlags() const { return mWebFlags; }
    int getCacheSliceIndex() const { return mCacheSliceIndex; }

    RaiseEventOptions& setChannelID(nByte v)
    {
        mChannelID = v;
        return *this;
    }
    RaiseEventOptions& setEventCaching(nByte v)
    {
        mEventCaching = v;
        return *this;
    }
    // Replaces the whole list; it does not add to it. The array must hold at least count numbers.
    RaiseEventOptions& setTargetPlayers(const int* players, short count)
    {
        // Null players or a count of 0 or less makes both ends equal, an empty range that clears
        // the list and hands the event back to the receiver group. With players {3, 5} and count 2
        // the range is players to players + 2, and the list becomes 3, 5. vector::assign requires
        // a range from outside the vector, so this object's own getTargetPlayers() must not be
        // passed in.
        mTargetPlayers.assign(players, players && count > 0 ? players + count : players);
        return *this;
    }
    RaiseEventOptions& setReceiverGroup(nByte v)
    {
        mReceiverGroup = v;
        return *this;
    }
    RaiseEventOptions& setInterestGroup(nByte v)
    {
        mInterestGroup = v;
        return *this;
    }
    RaiseEventOptions& setWebFlags(const WebFlags& v)
    {
        mWebFlags = v;
        return *this;
    }
    RaiseEventOptions& setCacheSliceIndex(int v)
    {
        mCacheSliceIndex = v;
        return *this;
    }

private:
    nByte mChannelID;
    nByte mEventCaching;
    // Empty stands for "no targets"; there is no separate flag. A pointer from getTargetPlayers()
    // leads into this storage, so fetch it again after setTargetPlayers().
    std::vector<int> mTargetPlayers;
    nByte mReceiverGroup;
    nByte mInterestGroup;
    WebFlags mWebFlags;
    int mCacheSliceIndex;
};
} // namespace ExitGames::LoadBalancing
