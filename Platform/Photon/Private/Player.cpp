#include "ExitGames/LoadBalancing/Player.h"
#include "ExitGames/LoadBalancing/Room.h"

namespace ExitGames::LoadBalancing
{
Common::JString Player::toString(bool withTypes) const
{
    std::string text = std::to_string(mNumber) + " " + mName.str() + " " + mCustomProperties.toString(withTypes).str();
    if (mIsInactive) text += " (inactive)";
    return Common::JString(std::move(text));
}

bool MutablePlayer::mergeCustomProperties(const Common::Hashtable& customProperties,
                                          const Common::Hashtable& expectedCustomProperties, const WebFlags& webFlags)
{
    if (mSink) return mSink->mergeLocalProperties(*this, customProperties, expectedCustomProperties, webFlags);
    return false;
}

nByte MutableRoom::getPlayerCount() const
{
    const std::size_t count = mOthers.size() + (mLocalPlayer ? 1 : 0);
    return static_cast<nByte>(count > 255 ? 255 : count);
}

const Player* MutableRoom::getPlayerForNumber(int playerNumber) const
{
    if (mLocalPlayer && mLocalPlayer->getNumber() == playerNumber) return mLocalPlayer;
    auto it = mOthers.find(playerNumber);
    return it == mOthers.end() ? nullptr : it->second.get();
}

Common::JVector<const Player*> MutableRoom::getPlayers() const
{
    std::vector<const Player*> players;
    bool localPlaced = !mLocalPlayer;
    for (const auto& [number, player] : mOthers)
    {
        if (!localPlaced && mLocalPlayer->getNumber() < number)
        {
            players.push_back(mLocalPlayer);
            localPlaced = true;
        }
        players.push_back(player.get());
    }
    if (!localPlaced) players.push_back(mLocalPlayer);
    return Common::JVector<const Player*>(std::move(players));
}
} // namespace ExitGames::LoadBalancing
