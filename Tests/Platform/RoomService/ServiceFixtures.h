// The room service's test fixtures, shared by the test files of its parts: each suite keeps one
// fixture, whichever file its cases are in.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PhotonTestSupport.h"
#include "RawConnection.h"
#include "ValueCodec.h"

namespace PhotonTest
{
using TarnPhoton::ClientProbe;
namespace Codec = TarnPhoton::Codec;
using EC = std::vector<int>;

inline std::vector<nByte> seq(int i) { return {static_cast<nByte>(i)}; }

class PhotonRoomService : public ServiceTest
{
};

// Log lines as the service's log thread hands them over.
struct CapturedLog
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;

    std::function<void(const std::string&)> sink()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
            changed.notify_all();
        };
    }
    std::vector<std::string> waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return lines.size() >= count; });
        return lines;
    }
};

class PhotonMalformedFrames : public ServiceTest
{
};

// A service the test restarts with other settings, and waits on through its stats.
class RestartableServiceTest : public ServiceTest
{
protected:
    void restart(TarnPhoton::RoomServiceConfig config)
    {
        service->stop();
        startService(std::move(config));
    }

    // Waits (bounded) until the service's own view holds.
    bool statsUntil(const std::function<bool(const TarnPhoton::RoomServiceStats&)>& done)
    {
        for (int i = 0; i < 5000; ++i)
        {
            if (done(stats())) return true;
            std::this_thread::yield();
        }
        return false;
    }
};

class PhotonServiceRules : public RestartableServiceTest
{
};

class PhotonPeerShare : public RestartableServiceTest
{
protected:
    // The next frame the raw connection gets, past the join events of its room.
    static tarnroom::Envelope next(RawConnection& raw)
    {
        tarnroom::Envelope reply;
        do EXPECT_EQ(raw.read(reply), RawConnection::Got::Frame);
        while (reply.has_join_event());
        return reply;
    }

    static int roomRequest(RawConnection& raw, tarnroom::Envelope request)
    {
        raw.writeEnvelope(request);
        const tarnroom::Envelope reply = next(raw);
        EXPECT_TRUE(reply.has_room_result());
        return reply.room_result().error_code();
    }

    static tarnroom::Envelope createRequest(const std::string& name, const std::string& roomProperties = {},
                                            const std::string& playerProperties = {}, int playerTtl = 0)
    {
        tarnroom::Envelope e;
        e.mutable_create_room()->set_name(name);
        e.mutable_create_room()->mutable_settings()->set_is_open(true);
        e.mutable_create_room()->mutable_settings()->set_is_visible(true);
        e.mutable_create_room()->mutable_settings()->set_player_ttl(playerTtl);
        e.mutable_create_room()->mutable_settings()->set_custom_room_properties(roomProperties);
        e.mutable_create_room()->set_player_properties(playerProperties);
        return e;
    }

    static tarnroom::Envelope joinRequest(const std::string& name, const std::string& playerProperties = {})
    {
        tarnroom::Envelope e;
        e.mutable_join_room()->set_name(name);
        e.mutable_join_room()->set_player_properties(playerProperties);
        return e;
    }
};

inline std::string encoded(const EG::Hashtable& table)
{
    std::string out;
    EXPECT_TRUE(Codec::encodeTable(table, out));
    return out;
}

// A one-entry table whose encoding is exactly bytes long: "pad" and a string padded to fit,
// or (storing nothing when merged) a padded key and null.
inline EG::Hashtable tableOfSize(std::size_t bytes, bool nullValue = false)
{
    for (std::size_t length = 1; length < bytes; ++length)
    {
        EG::Hashtable t;
        const EG::JString padded(std::string(length, 'k'));
        if (nullValue) t.putObject(EG::toObject(padded), EG::Object());
        else t.put(EG::JString("pad"), padded);
        const std::size_t size = encoded(t).size();
        if (size == bytes) return t;
        if (size > bytes) break;
    }
    ADD_FAILURE() << "no table of " << bytes << " bytes";
    return {};
}

inline EG::Hashtable numberedTable(int entries, int from = 0)
{
    EG::Hashtable t;
    for (int i = from; i < from + entries; ++i) t.put(i, i);
    return t;
}

inline std::string encodedNumbered(int entries, int from = 0) { return encoded(numberedTable(entries, from)); }

using PhotonRoomRules = ServiceTest;
} // namespace PhotonTest
