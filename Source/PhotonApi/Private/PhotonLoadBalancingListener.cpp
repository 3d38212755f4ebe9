#include "PhotonLoadBalancingListener.h"

#include <cstdio>
#include <vector>

#include "PhotonApiInternal.h"
#include "PhotonGameEvent.h"

namespace EG = ExitGames::Common;
namespace LB = ExitGames::LoadBalancing;

namespace
{
FPhotonPlayerTable GPlayerTable;

// "참여자 정보 갱신" ("participant list updated") in code page 949, then a line feed.
constexpr char JoinTraceLine[] = "\xC2\xFC\xBF\xA9\xC0\xDA \xC1\xA4\xBA\xB8 \xB0\xBB\xBD\xC5\n";

void WriteStdout(const char* Data, std::size_t Size)
{
    std::fwrite(Data, 1, Size, stdout);
    std::fflush(stdout);
}

// Calls a table entry when it is set.
template <typename Entry, typename... Args>
void Call(Entry FPhotonApiCallbackTable::*Member, Args... Arguments)
{
    if (const Entry Function = PhotonApi::Internal::Callbacks().*Member) Function(Arguments...);
}

std::string Utf8(const EG::JString& Text)
{
    const EG::UTF8String Bytes = Text.UTF8Representation();
    return std::string(Bytes.cstr(), Bytes.size());
}

// The SDK renders a string between double quotes; strip them from both ends. Quotes inside the
// text (a JSON object's) stay.
std::string UserSessionText(const LB::Player& Player)
{
    const EG::Object* Value = Player.getCustomProperties().getValue("UserSession");
    if (!Value) return std::string();
    std::string Text = Utf8(Value->toString(false));
    const std::size_t End = Text.find_last_not_of('"');
    if (End == std::string::npos) return std::string();
    Text.erase(End + 1);
    Text.erase(0, Text.find_first_not_of('"'));
    return Text;
}
} // namespace

const FPhotonPlayerTable& GetPhotonPlayerTable() { return GPlayerTable; }

PhotonLoadBalancingListener::PhotonLoadBalancingListener(const EG::JString& ApplicationId,
                                                         const EG::JString& ApplicationVersion)
    : Client(*this, ApplicationId, ApplicationVersion, LB::ConnectionProtocol::UDP, true,
             LB::RegionSelectionMode::SELECT, false)
{
}

PhotonLoadBalancingListener::~PhotonLoadBalancingListener()
{
    // Withdraw before the client goes: whatever it logs while it is destroyed must not reach a
    // listener that is half gone.
    if (EG::Base::getListener() == this) EG::Base::setListener(nullptr);
}

void PhotonLoadBalancingListener::debugReturn(int, const EG::JString&) {}

void PhotonLoadBalancingListener::connectionErrorReturn(int ErrorCode)
{
    if (!bRetired) Call(&FPhotonApiCallbackTable::OnConnectionError, ErrorCode);
}

void PhotonLoadBalancingListener::clientErrorReturn(int ErrorCode)
{
    if (!bRetired) Call(&FPhotonApiCallbackTable::OnClientError, ErrorCode);
}

void PhotonLoadBalancingListener::warningReturn(int WarningCode)
{
    if (!bRetired) Call(&FPhotonApiCallbackTable::OnWarning, WarningCode);
}

void PhotonLoadBalancingListener::serverErrorReturn(int ErrorCode)
{
    if (!bRetired) Call(&FPhotonApiCallbackTable::OnServerError, ErrorCode);
}

void PhotonLoadBalancingListener::joinRoomEventAction(int PlayerNr, const EG::JVector<int>& PlayerNrs,
                                                      const LB::Player&)
{
    if (bRetired) return;
    WriteStdout(JoinTraceLine, sizeof(JoinTraceLine) - 1);

    const LB::MutableRoom& Room = Client.getCurrentlyJoinedRoom();
    int32 Count = 0;
    for (const int Number : PlayerNrs)
    {
        if (Count == PhotonApi::PlayerTableSize) break;
        const LB::Player* Player = Room.getPlayerForNumber(Number);
        // Every listed player is announced, an inactive one (waiting out its time-to-live) too:
        // a newcomer must know it before its removal arrives as a leave. Being announced again,
        // its removal is reported again.
        ReportedLeft.erase(Number);
        FPhotonPlayerRecord& Record = GPlayerTable[static_cast<std::size_t>(Count++)];
        Record.PlayerNr = Number;
        // An unresolved number is reported without name and session, which the game skips,
        // rather than with whatever an earlier event left in the record.
        Record.Name = Player ? Utf8(Player->getName()) : std::string();
        Record.UserSession = Player ? UserSessionText(*Player) : std::string();
    }

    std::vector<int32> Numbers(static_cast<std::size_t>(Count));
    std::vector<const char*> Names(static_cast<std::size_t>(Count));
    std::vector<const char*> Sessions(static_cast<std::size_t>(Count));
    for (std::size_t I = 0; I < static_cast<std::size_t>(Count); ++I)
    {
        Numbers[I] = GPlayerTable[I].PlayerNr;
        Names[I] = GPlayerTable[I].Name.c_str();
        Sessions[I] = GPlayerTable[I].UserSession.c_str();
    }
    Call(&FPhotonApiCallbackTable::OnPlayersJoined, static_cast<int32>(PlayerNr),
         static_cast<const int32*>(Numbers.data()), static_cast<const char* const*>(Names.data()),
         static_cast<const char* const*>(Sessions.data()), Count);
}

void PhotonLoadBalancingListener::leaveRoomEventAction(int PlayerNr, bool bIsInactive)
{
    if (bRetired) return;
    // A departure reaches the game once: when the player turns inactive, or when it leaves for
    // good without having been inactive (an explicit leave, or a room that keeps no inactive
    // players). The removal that follows an inactive report is not passed on again.
    if (!ReportedLeft.insert(PlayerNr).second) return;
    Call(&FPhotonApiCallbackTable::OnPlayerLeft, static_cast<int32>(PlayerNr), bIsInactive);
}

void PhotonLoadBalancingListener::customEventAction(int PlayerNr, nByte EventCode, const EG::Object& EventContent)
{
    if (bRetired || EventCode != PhotonApi::GameEventCode) return;
    // The caller gets a buffer of its own for the call; an empty array still passes a valid
    // address.
    std::vector<uint8> Bytes;
    if (!PhotonApi::ReadGameEventContent(EventContent, Bytes)) return;
    static const uint8 NoBytes = 0;
    Call(&FPhotonApiCallbackTable::OnCustomEvent, static_cast<int32>(PlayerNr),
         static_cast<const uint8*>(Bytes.empty() ? &NoBytes : Bytes.data()), static_cast<int32>(Bytes.size()));
}

void PhotonLoadBalancingListener::connectReturn(int ErrorCode, const EG::JString& ErrorText, const EG::JString&,
                                                const EG::JString&)
{
    if (bRetired) return;
    if (ErrorCode != 0)
        Call(&FPhotonApiCallbackTable::OnOperationError, static_cast<int32>(ErrorCode), Utf8(ErrorText).c_str());
    else Call(&FPhotonApiCallbackTable::OnConnected, static_cast<int32>(0));
}

void PhotonLoadBalancingListener::disconnectReturn()
{
    if (!bRetired) Call(&FPhotonApiCallbackTable::OnDisconnected);
}

void PhotonLoadBalancingListener::RoomReturn(FRoomEntry FPhotonApiCallbackTable::*Success, int LocalPlayerNr,
                                             int ErrorCode, const EG::JString& ErrorText)
{
    if (bRetired) return;
    if (ErrorCode != 0)
    {
        Call(&FPhotonApiCallbackTable::OnOperationError, static_cast<int32>(ErrorCode), Utf8(ErrorText).c_str());
        return;
    }
    // A new room: its player numbers have nothing to do with the last one's.
    ReportedLeft.clear();
    Call(Success, static_cast<int32>(LocalPlayerNr));
}

void PhotonLoadBalancingListener::createRoomReturn(int LocalPlayerNr, const EG::Hashtable&, const EG::Hashtable&,
                                                   int ErrorCode, const EG::JString& ErrorText)
{
    RoomReturn(&FPhotonApiCallbackTable::OnCreatedRoom, LocalPlayerNr, ErrorCode, ErrorText);
}

void PhotonLoadBalancingListener::joinRoomReturn(int LocalPlayerNr, const EG::Hashtable&, const EG::Hashtable&,
                                                 int ErrorCode, const EG::JString& ErrorText)
{
    RoomReturn(&FPhotonApiCallbackTable::OnJoinedRoom, LocalPlayerNr, ErrorCode, ErrorText);
}

void PhotonLoadBalancingListener::joinRandomRoomReturn(int LocalPlayerNr, const EG::Hashtable&, const EG::Hashtable&,
                                                       int ErrorCode, const EG::JString& ErrorText)
{
    RoomReturn(&FPhotonApiCallbackTable::OnJoinedRandomRoom, LocalPlayerNr, ErrorCode, ErrorText);
}

void PhotonLoadBalancingListener::leaveRoomReturn(int ErrorCode, const EG::JString& ErrorText)
{
    if (bRetired) return;
    if (ErrorCode != 0)
        Call(&FPhotonApiCallbackTable::OnOperationError, static_cast<int32>(ErrorCode), Utf8(ErrorText).c_str());
    else Call(&FPhotonApiCallbackTable::OnLeftRoom);
}

void PhotonLoadBalancingListener::onAvailableRegions(const EG::JVector<EG::JString>& AvailableRegions,
                                                     const EG::JVector<EG::JString>&)
{
    if (bRetired) return;
    for (const EG::JString& Region : AvailableRegions)
    {
        const std::string Line = Utf8(Region) + "\n";
        WriteStdout(Line.data(), Line.size());
    }
    // The game plays in one region; the service answers a region it does not serve with an
    // error through connectReturn.
    Client.selectRegion(EG::JString("kr"));
}
