/*
 * Packs a game message into the hashtable an event carries and unpacks it again; both directions
 * use the same integer key, so they must change together.
 */
#include "PhotonGameEvent.h"

#include "PhotonApiTypes.h"

namespace EG = ExitGames::Common;

namespace PhotonApi
{
EG::Hashtable MakeGameEventContent(const uint8* Data, int32 Count)
{
    EG::Hashtable Content;
    Content.put(static_cast<int>(GameEventKey), Data, static_cast<short>(Count));
    return Content;
}

bool ReadGameEventContent(const EG::Object& EventContent, std::vector<uint8>& OutBytes)
{
    OutBytes.clear();
    const EG::Hashtable Content = EG::ValueObject<EG::Hashtable>(EventContent).getDataCopy();
    // Value points into Content, so the local copy must outlive every use of it.
    const EG::Object* Value = Content.getValue(static_cast<int>(GameEventKey));
    if (!Value || Value->getType() != EG::TypeCode::BYTE || Value->getDimensions() != 1) return false;
    const EG::ValueObject<nByte*> Array(*Value);
    const short Size = Array.getSize();
    // An empty array still returns true, which sets an empty message apart from foreign content.
    if (Size > 0 && *Array.getDataAddress()) OutBytes.assign(*Array.getDataAddress(), *Array.getDataAddress() + Size);
    return true;
}
} // namespace PhotonApi
