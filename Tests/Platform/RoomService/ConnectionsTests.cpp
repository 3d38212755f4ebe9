// The service's connections under clients and hostile peers on loopback: the hello and region
// selection, frames that cannot be read, deadlines, what one address may hold open, and output
// that is not read. Each limit is met exactly and passed by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "ServiceFixtures.h"

namespace
{
using namespace PhotonTest;

TEST_F(PhotonRoomService, RegionsComeFirstThenExactlyOneConnectResult)
{
    const ClientProbe::Attachment probe;
    Peer a;
    connect(a, "alice");
    EXPECT_EQ(a.listener.log, (std::vector<std::string>{"regions 1", "connectReturn 0"}));
    EXPECT_EQ(a.listener.regions, std::vector<std::string>{"kr"});
    EXPECT_EQ(ClientProbe::record(*a.client).selectedRegions, std::vector<std::string>{"kr"});
    EXPECT_EQ(a.client->getRegion().str(), "kr");
    EXPECT_EQ(a.client->getState(), LB::PeerStates::JoinedLobby);
}

TEST_F(PhotonRoomService, DefaultRegionModeConnectsWithoutAsking)
{
    Peer a(TarnPhoton::kDevelopmentAppId, "1.0", LB::RegionSelectionMode::DEFAULT);
    connect(a, "alice");
    EXPECT_EQ(a.listener.log, std::vector<std::string>{"connectReturn 0"});
}

// Bursts from two senders gather into large writes to the same receiver: every event arrives
// whole, each sender's in order.
TEST_F(PhotonRoomService, InterleavedBurstsArriveWholeAndInOrder)
{
    Peer a, b, c;
    connect(a, "alice");
    connect(b, "bob");
    connect(c, "carol");
    createRoom(a, "plaza");
    joinRoom(b, "plaza", {&a});
    joinRoom(c, "plaza", {&a, &b});

    constexpr int kEvents = 300;
    auto payload = [](nByte sender, int i) {
        std::vector<nByte> bytes(2000, static_cast<nByte>(sender * 31 + i));
        bytes[0] = sender;
        bytes[1] = static_cast<nByte>(i >> 8);
        bytes[2] = static_cast<nByte>(i);
        return bytes;
    };
    // Bursts of a second's worth of a player's rate (events and bytes) each.
    constexpr int kBurst = 50;
    for (int i = 0; i < kEvents; ++i)
    {
        ASSERT_TRUE(a.client->opRaiseEvent(i % 2 == 0, gameEvent(payload(1, i)), 112));
        ASSERT_TRUE(b.client->opRaiseEvent(i % 2 == 1, gameEvent(payload(2, i)), 112));
        if (i % kBurst == kBurst - 1)
        {
            ASSERT_TRUE(pumpUntil([&] { return c.listener.customs.size() == 2u * (i + 1); }, {&a, &b, &c}, 5000));
            clock.advance(std::chrono::seconds(1));
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return c.listener.customs.size() == 2 * kEvents; }, {&a, &b, &c}, 5000));
    int next[3] = {0, 0, 0};
    for (const auto& custom : c.listener.customs)
    {
        const std::vector<nByte> bytes = gameEventBytes(custom.content);
        ASSERT_FALSE(bytes.empty());
        const nByte sender = bytes[0];
        ASSERT_TRUE(sender == 1 || sender == 2);
        EXPECT_EQ(custom.sender, sender);
        EXPECT_EQ(bytes, payload(sender, next[sender]++));
    }
    EXPECT_EQ(next[1], kEvents);
    EXPECT_EQ(next[2], kEvents);
}

TEST_F(PhotonRoomService, ConnectFailuresReportOneResultThenDisconnect)
{
    const struct
    {
        const char* what;
        std::string appId;
        std::string region;
        int code;
    } cases[] = {
        {"wrong application id", "not-the-id", "kr", LB::ErrorCode::INVALID_AUTHENTICATION},
        {"region not served", TarnPhoton::kDevelopmentAppId, "eu", LB::ErrorCode::INVALID_REGION},
    };
    for (const auto& c : cases)
    {
        Peer p(c.appId);
        p.listener.regionToSelect = c.region;
        ASSERT_TRUE(p.connect("alice", service->address()));
        ASSERT_TRUE(pumpUntil([&] { return p.listener.disconnects > 0; }, {&p})) << c.what;
        pumpUntil([] { return false; }, {&p}, 5);
        EXPECT_EQ(p.listener.connectCodes, EC{c.code}) << c.what;
        EXPECT_EQ(p.listener.disconnects, 1) << c.what;
        EXPECT_EQ(p.listener.log.back(), "disconnectReturn 0") << c.what;
        EXPECT_EQ(p.client->getState(), LB::PeerStates::Disconnected) << c.what;
    }

    // Nothing listening.
    const std::string address = service->address();
    service->stop();
    Peer p;
    ASSERT_TRUE(p.connect("alice", address));
    ASSERT_TRUE(pumpUntil([&] { return p.listener.disconnects > 0; }, {&p}));
    EXPECT_EQ(p.listener.connectCodes, EC{LB::StatusCode::EXCEPTION_ON_CONNECT});
}

TEST_F(PhotonMalformedFrames, UnreadableFrameIsAnsweredThenTheConnectionCloses)
{
    tarnroom::Envelope replyAsRequest;
    replyAsRequest.mutable_leave_result()->set_error_code(0);
    std::string replyBytes;
    ASSERT_TRUE(TarnPhoton::Framing::appendFrame(replyAsRequest, TarnPhoton::Limits::kMaxClientFrameBytes, replyBytes));
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage", RawConnection::header(5) + "\xff\xff\xff\xff\xff"},
        {"empty frame", RawConnection::header(0)},
        {"envelope without a body", RawConnection::header(2) + std::string("\x08\x01", 2)},
        {"a reply sent as a request", replyBytes},
        {"oversized", RawConnection::header(0xFFFFFFFFu) + "abc"},
        {"just past the frame limit",
         RawConnection::header(static_cast<std::uint32_t>(TarnPhoton::Limits::kMaxClientFrameBytes + 1)) + "abc"},
    };
    for (const auto& c : cases)
    {
        RawConnection raw(service->port());
        raw.writeBytes(c.bytes);
        // Whatever follows is not read any more.
        raw.writeEnvelope(helloEnvelope());
        tarnroom::Envelope reply;
        ASSERT_TRUE(raw.readUntilClosed(reply)) << c.what;
        ASSERT_TRUE(reply.has_hello_reply()) << c.what;
        EXPECT_EQ(reply.hello_reply().error_code(), LB::ErrorCode::OPERATION_INVALID) << c.what;
    }
    const auto s = stats();
    EXPECT_EQ(s.malformedFrames, std::size(cases));
    EXPECT_EQ(s.droppedConnections, std::size(cases));

    Peer a;
    connect(a, "alice");
    createRoom(a, "still-serving");
    EXPECT_EQ(a.listener.roomReturns.back().code, LB::ErrorCode::OK);
}

TEST_F(PhotonMalformedFrames, AFloodOfBadFramesCostsOneFrameAndOneLogLine)
{
    CapturedLog captured;
    TarnPhoton::RoomServiceConfig config;
    config.log = captured.sink();
    service->stop();
    startService(config);

    RawConnection raw(service->port());
    enterLobby(raw);
    std::string flood;
    for (int i = 0; i < 200000; ++i) flood += RawConnection::header(1) + "x";
    raw.writeBytes(flood);
    tarnroom::Envelope last;
    ASSERT_TRUE(raw.readUntilClosed(last));
    ASSERT_TRUE(last.has_server_error());
    EXPECT_EQ(last.server_error().error_code(), LB::ErrorCode::OPERATION_INVALID);

    const auto s = stats();
    EXPECT_EQ(s.malformedFrames, 1u);
    EXPECT_EQ(s.connections, 0u);
    const auto lines = captured.waitFor(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ended: unreadable frame"), std::string::npos) << lines[0];
    EXPECT_EQ(s.logLines, 1u);
}

TEST_F(PhotonServiceRules, IdleConnectionsNeitherKeepPlayersOutNorStay)
{
    // The service-wide caps: one address may hold them all here, and more hellos waiting than
    // the service, so that the service's cap is what refuses.
    TarnPhoton::RoomServiceConfig config;
    config.maxConnectionsPerAddress = 512;
    config.maxPendingHellosPerAddress = 64;
    restart(config);

    // As many idle connections as the service takes players, two with half a frame.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 256; ++i)
    {
        idle.push_back(std::make_unique<RawConnection>(service->port()));
        if (i >= 254) idle.back()->writeBytes(RawConnection::header(100) + "half");
    }
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.pendingHellos == 32 && s.partialFrames == 2; }));

    // A newcomer still gets in: the oldest idle connection makes room for it.
    Peer a;
    connect(a, "alice");
    createRoom(a, "plaza");
    tarnroom::Envelope reply;
    ASSERT_TRUE(idle.front()->readUntilClosed(reply));
    ASSERT_TRUE(reply.has_hello_reply());
    EXPECT_EQ(reply.hello_reply().error_code(), LB::ErrorCode::MAX_CCU_REACHED);

    // Past the hello deadline none of them is left, and each was told why.
    clock.advance(std::chrono::milliseconds(5000));
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.connections == 1 && s.pendingHellos == 0; }));
    ASSERT_TRUE(idle[253]->readUntilClosed(reply));
    ASSERT_TRUE(reply.has_hello_reply());
    EXPECT_EQ(reply.hello_reply().error_code(), LB::ErrorCode::OPERATION_INVALID);
    EXPECT_EQ(reply.hello_reply().error_text(), "no hello within the deadline");
    ASSERT_TRUE(idle.back()->readUntilClosed(reply));
    EXPECT_EQ(reply.hello_reply().error_text(), "frame incomplete past the deadline");

    // The player stays, and a frame begun by a player must end within its deadline too.
    ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent({1}), 112));
    RawConnection slow(service->port());
    enterLobby(slow);
    slow.writeBytes(RawConnection::header(100) + "half");
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.connections == 2 && s.partialFrames == 1; }));
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(stats().connections, 2u);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(slow.readUntilClosed(reply));
    ASSERT_TRUE(reply.has_server_error());
    EXPECT_EQ(stats().connections, 1u);
    EXPECT_EQ(a.client->getState(), LB::PeerStates::Joined);
}

TEST_F(PhotonServiceRules, HelloDeadlineIsASetting)
{
    TarnPhoton::RoomServiceConfig config;
    std::string error;
    ASSERT_TRUE(TarnPhoton::parseRoomServiceArguments({"--hello-deadline-ms", "250"}, config, error)) << error;
    EXPECT_EQ(config.helloDeadline, std::chrono::milliseconds(250));
    EXPECT_FALSE(TarnPhoton::parseRoomServiceArguments({"--hello-deadline-ms", "0"}, config, error));
    restart(config);

    RawConnection raw(service->port());
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.pendingHellos == 1; }));
    clock.advance(std::chrono::milliseconds(249));
    EXPECT_EQ(stats().pendingHellos, 1u);
    clock.advance(std::chrono::milliseconds(1));
    tarnroom::Envelope reply;
    ASSERT_TRUE(raw.readUntilClosed(reply));
    EXPECT_TRUE(reply.has_hello_reply());
}

TEST_F(PhotonServiceRules, RefusedHelloIsAnswered)
{
    const struct
    {
        const char* what;
        tarnroom::Envelope hello;
        int code;
    } cases[] = {
        {"user name not UTF-8", helloEnvelope("bad\xff\xfe"), LB::ErrorCode::OPERATION_INVALID},
        {"user name a lone surrogate", helloEnvelope("\xed\xa0\x80"), LB::ErrorCode::OPERATION_INVALID},
        {"user name too long", helloEnvelope(std::string(TarnPhoton::Limits::kMaxNameBytes + 1, 'n')),
         LB::ErrorCode::OPERATION_INVALID},
    };
    for (const auto& c : cases)
    {
        RawConnection raw(service->port());
        raw.writeEnvelope(c.hello);
        tarnroom::Envelope reply;
        ASSERT_TRUE(raw.readUntilClosed(reply)) << c.what;
        ASSERT_TRUE(reply.has_hello_reply()) << c.what;
        EXPECT_EQ(reply.hello_reply().error_code(), c.code) << c.what;
    }

    // Our client never sends such a name: it refuses to connect with one.
    Peer a;
    EXPECT_FALSE(a.connect("bad\xff\xfe", service->address()));
    EXPECT_EQ(a.client->getState(), LB::PeerStates::Uninitialized);
    Peer b;
    connect(b, "한글 이름");
}

TEST_F(PhotonServiceRules, ClientsThatNeverReadAreDroppedWithinTheBudget)
{
    TarnPhoton::RoomServiceConfig config;
    // Per client: the smallest share, one largest frame.
    config.maxQueuedBytesPerClient = 0;
    config.outputBudgetBytes = 8 * 1024 * 1024;
    // The sender floods on purpose: no rate of its own stops it before the budget does.
    config.eventsPerSecond = 1 << 20;
    config.eventBytesPerSecond = std::size_t{1} << 40;
    restart(config);

    Peer sender, reader;
    connect(sender, "sender");
    connect(reader, "reader");
    createRoom(sender, "plaza");
    joinRoom(reader, "plaza", {&sender});
    constexpr int kSilent = 10;
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < kSilent; ++i)
    {
        silent.push_back(std::make_unique<RawConnection>(service->port(), 4096));
        enterLobby(*silent.back());
        tarnroom::Envelope e;
        e.mutable_join_room()->set_name("plaza");
        silent.back()->writeEnvelope(e);
    }
    ASSERT_TRUE(pumpUntil([&] { return sender.listener.joins.size() == 2 + kSilent; }, {&sender, &reader}));

    const std::vector<nByte> big(32000, 7);
    int sent = 0;
    for (int i = 0; i < 3000 && stats().droppedConnections < kSilent; ++i)
    {
        std::vector<nByte> payload = big;
        payload[0] = static_cast<nByte>(sent);
        if (sender.client->opRaiseEvent(true, gameEvent(payload), 112)) ++sent;
        pumpUntil([] { return false; }, {&sender, &reader}, 1);
    }
    const auto s = stats();
    EXPECT_EQ(s.droppedConnections, static_cast<std::size_t>(kSilent));
    EXPECT_LE(s.peakQueuedOutputBytes, config.outputBudgetBytes);

    // The reader got every event, in order; the silent ones left the room.
    ASSERT_TRUE(
        pumpUntil([&] { return static_cast<int>(reader.listener.customs.size()) == sent; }, {&sender, &reader}));
    for (int i = 0; i < sent; ++i)
        ASSERT_EQ(gameEventBytes(reader.listener.customs[i].content)[0], static_cast<nByte>(i));
    ASSERT_TRUE(pumpUntil([&] { return reader.listener.leaves.size() == kSilent; }, {&sender, &reader}));
    EXPECT_TRUE(statsUntil([](const auto& st) { return st.connections == 2 && st.queuedOutputBytes == 0; }));
}

TEST_F(PhotonServiceRules, ABusyClientFinishingFramesOutlivesTheFrameDeadline)
{
    // A client that streams: each write ends one frame and begins the next, so a frame is
    // always on its way, but every one of them ends within a second of its start.
    RawConnection busy(service->port());
    enterLobby(busy);
    tarnroom::Envelope create;
    create.mutable_create_room()->set_name("stream");
    create.mutable_create_room()->mutable_settings()->set_is_open(true);
    busy.writeEnvelope(create);
    tarnroom::Envelope got;
    ASSERT_EQ(busy.read(got), RawConnection::Got::Frame);
    ASSERT_TRUE(got.has_room_result());
    ASSERT_EQ(busy.read(got), RawConnection::Got::Frame);
    ASSERT_TRUE(got.has_join_event());

    // Events to everyone, the sender included, so that each answer shows its frame was read.
    auto eventFrame = [](int i) {
        tarnroom::Envelope e;
        auto* r = e.mutable_raise_event();
        r->set_code(1);
        r->set_reliable(true);
        r->set_receiver_group(LB::ReceiverGroup::ALL);
        std::string content;
        EXPECT_TRUE(Codec::encode(EG::toObject(gameEvent({static_cast<nByte>(i)})), content));
        r->set_content(content);
        std::string frame;
        EXPECT_TRUE(TarnPhoton::Framing::appendFrame(e, TarnPhoton::Limits::kMaxClientFrameBytes, frame));
        return frame;
    };
    std::string begun = eventFrame(0);
    busy.writeBytes(begun.substr(0, TarnPhoton::Limits::kFrameHeaderBytes));
    for (int i = 1; i <= 10; ++i)
    {
        clock.advance(std::chrono::milliseconds(1000));
        const std::string next = eventFrame(i);
        busy.writeBytes(begun.substr(TarnPhoton::Limits::kFrameHeaderBytes) +
                        next.substr(0, TarnPhoton::Limits::kFrameHeaderBytes));
        begun = next;
        ASSERT_EQ(busy.read(got), RawConnection::Got::Frame) << "second " << i;
        ASSERT_TRUE(got.has_custom_event()) << "second " << i << ": " << got.ShortDebugString();
        EG::Object content;
        ASSERT_TRUE(Codec::decode(got.custom_event().content(), content));
        EXPECT_EQ(gameEventBytes(content), std::vector<nByte>{static_cast<nByte>(i - 1)});
    }
    EXPECT_EQ(stats().droppedConnections, 0u);
    EXPECT_EQ(stats().partialFrames, 1u);
}

TEST_F(PhotonServiceRules, AnAnswerNotTakenIsCutOffAtTheFrameDeadline)
{
    // A player that stopped reading, with output piled up behind a small window.
    Peer a;
    connect(a, "alice");
    createRoom(a, "plaza");
    RawConnection slow(service->port(), 4096, "127.0.0.2");
    enterLobby(slow);
    tarnroom::Envelope e;
    e.mutable_join_room()->set_name("plaza");
    slow.writeEnvelope(e);
    ASSERT_TRUE(pumpUntil([&] { return a.listener.joins.size() == 2; }, {&a}));
    tarnroom::Envelope keepAlive;
    keepAlive.mutable_keep_alive();
    for (int second = 0; second < 15 && stats().queuedOutputBytes < 256 * 1024; ++second)
    {
        clock.advance(std::chrono::seconds(1));
        slow.writeEnvelope(keepAlive);
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(a.client->opRaiseEvent(true, gameEvent(std::vector<nByte>(30000, 7)), 1));
        pumpUntil([] { return false; }, {&a}, 20);
    }
    ASSERT_GE(stats().queuedOutputBytes, 256u * 1024u);

    // Its bad frame is answered behind all that, and the answer waits at most the deadline.
    slow.writeBytes(RawConnection::header(2) + "\xff\xff");
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.droppedConnections == 1; }));
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(stats().connections, 2u);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.connections == 1; }));
    EXPECT_EQ(a.client->getState(), LB::PeerStates::Joined);
}

TEST_F(PhotonPeerShare, AnAddressHoldsItsShareWhateverItsConnectionsDo)
{
    TarnPhoton::RoomServiceConfig config;
    config.maxConnectionsPerAddress = 3;
    config.maxPendingHellosPerAddress = 2;
    restart(config);

    // Connections: three from one address are served, the fourth is told at once.
    std::vector<std::unique_ptr<RawConnection>> two;
    for (int i = 0; i < 3; ++i)
    {
        two.push_back(std::make_unique<RawConnection>(service->port(), 0, "127.0.0.2"));
        enterLobby(*two.back());
    }
    RawConnection fourth(service->port(), 0, "127.0.0.2");
    tarnroom::Envelope reply;
    ASSERT_TRUE(fourth.readUntilClosed(reply));
    ASSERT_TRUE(reply.has_hello_reply());
    EXPECT_EQ(reply.hello_reply().error_code(), LB::ErrorCode::MAX_CCU_REACHED);
    EXPECT_EQ(reply.hello_reply().error_text(), "too many connections from this address");
    RawConnection elsewhere(service->port(), 0, "127.0.0.3");
    enterLobby(elsewhere);

    // A player it left inactive holds its place until its time-to-live ends.
    ASSERT_EQ(roomRequest(*two[0], createRequest("plaza", {}, {}, 1000)), LB::ErrorCode::OK);
    ASSERT_EQ(roomRequest(*two[1], joinRequest("plaza")), LB::ErrorCode::OK);
    two[1].reset();
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.inactivePlayers == 1 && s.connections == 3; }));
    {
        RawConnection refused(service->port(), 0, "127.0.0.2");
        ASSERT_TRUE(refused.readUntilClosed(reply));
        EXPECT_EQ(reply.hello_reply().error_text(), "too many connections from this address");
    }
    clock.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.inactivePlayers == 0; }));
    RawConnection back(service->port(), 0, "127.0.0.2");
    enterLobby(back);

    // Connections owing their hello: at two the address waits, a third makes its oldest go;
    // another address's waiting connection is not touched.
    RawConnection other(service->port(), 0, "127.0.0.5");
    RawConnection first(service->port(), 0, "127.0.0.4");
    RawConnection second(service->port(), 0, "127.0.0.4");
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.pendingHellos == 3; }));
    EXPECT_EQ(stats().droppedConnections, 0u);
    RawConnection third(service->port(), 0, "127.0.0.4");
    ASSERT_TRUE(first.readUntilClosed(reply));
    EXPECT_EQ(reply.hello_reply().error_text(), "too many connections waiting for their hello");
    ASSERT_TRUE(statsUntil([](const auto& s) { return s.pendingHellos == 3; }));
    enterLobby(other);
    enterLobby(second);

    // A hello sent is no longer owed: an address whose connections said theirs may have as
    // many owing it again.
    const std::size_t open = stats().connections;
    for (int i = 0; i < 2; ++i)
    {
        RawConnection done(service->port(), 0, "127.0.0.6");
        enterLobby(done);
    }
    ASSERT_TRUE(statsUntil([&](const auto& s) { return s.connections == open; }));
    RawConnection owing(service->port(), 0, "127.0.0.6"), alsoOwing(service->port(), 0, "127.0.0.6");
    ASSERT_TRUE(statsUntil([&](const auto& s) { return s.connections == open + 2; }));
    enterLobby(owing);
    enterLobby(alsoOwing);
}

TEST_F(PhotonPeerShare, SilentConnectionsCloseWhileKeepAlivesKeepPlayers)
{
    TarnPhoton::RoomServiceConfig config;
    config.silenceDeadline = std::chrono::milliseconds(1000);
    restart(config);
    TarnPhoton::setKeepAliveInterval(std::chrono::milliseconds(400));

    // An idle player whose client keeps it alive, a connection that keeps sending frames,
    // one that stays silent.
    Peer a;
    ClientProbe::setClock(*a.client, clock.function());
    connect(a, "alice");
    createRoom(a, "plaza");
    RawConnection busy(service->port(), 0, "127.0.0.2");
    enterLobby(busy);
    RawConnection silent(service->port(), 0, "127.0.0.3");
    enterLobby(silent);
    tarnroom::Envelope keepAlive;
    keepAlive.mutable_keep_alive();
    auto step = [&](int ms) {
        clock.advance(std::chrono::milliseconds(ms));
        busy.writeEnvelope(keepAlive);
        pumpUntil([] { return false; }, {&a}, 3);
    };
    step(400);
    step(400);
    clock.advance(std::chrono::milliseconds(199));
    EXPECT_EQ(stats().connections, 3u);
    clock.advance(std::chrono::milliseconds(1));
    tarnroom::Envelope reply;
    ASSERT_TRUE(silent.readUntilClosed(reply));
    ASSERT_TRUE(reply.has_server_error());
    EXPECT_EQ(reply.server_error().error_text(), "silent past the deadline; closing");

    for (int i = 0; i < 6; ++i) step(400);
    EXPECT_EQ(stats().connections, 2u);
    EXPECT_EQ(a.client->getState(), LB::PeerStates::Joined);
    EXPECT_TRUE(a.listener.connectionErrors.empty());
    TarnPhoton::setKeepAliveInterval(std::chrono::milliseconds(TarnPhoton::Limits::kDefaultKeepAliveIntervalMs));
}
} // namespace
