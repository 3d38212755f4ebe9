// The local content service over loopback: the version record, files with their length, and
// no path that reaches outside the served directory.
#include "TarnContent/ContentService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using TarnContent::ContentService;
using TarnContent::ContentServiceConfig;

// Runs a real ContentService on loopback and talks to it through raw sockets, so that odd targets,
// partial headers and stalled reads reach it just as the test wrote them. The fixture builds a
// served directory with a secret file beside it, and the tests fill Config before building the
// service from it. RawGet makes one whole request, while FPeer holds a connection open. Time
// limits are tested by moving an FTestClock and then letting Judged wait for the service's checks.
// The counters in stats() show when a step has taken effect.
struct FReply
{
    int Status = 0;
    std::string Head;
    std::string Body;
};

// One request with the target exactly as written (no client normalises it), read to the end.
FReply RawGet(const std::string& Host, int Port, const std::string& Target)
{
    FReply Reply;
    const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval Timeout{5, 0};
    ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof(Timeout));
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_port = htons(static_cast<uint16_t>(Port));
    ::inet_pton(AF_INET, Host.c_str(), &Addr.sin_addr);
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) == 0)
    {
        const std::string Request = "GET " + Target + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n";
        ::send(Fd, Request.data(), Request.size(), MSG_NOSIGNAL);
        std::string All;
        char Buffer[4096];
        for (ssize_t N; (N = ::recv(Fd, Buffer, sizeof(Buffer), 0)) > 0;) All.append(Buffer, static_cast<size_t>(N));
        const size_t End = All.find("\r\n\r\n");
        if (End != std::string::npos && All.size() > 12)
        {
            // The status code follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK"
            // yields 200. The size check above makes sure its three digits are there.
            Reply.Status = std::atoi(All.c_str() + 9);
            Reply.Head = All.substr(0, End);
            Reply.Body = All.substr(End + 4);
        }
    }
    ::close(Fd);
    return Reply;
}

class ContentServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char Template[] = "/tmp/tarn-content-XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Base = Template;
        fs::create_directories(Base / "served" / "a");
        std::ofstream(Base / "secret.txt") << "secret";
        // The length is given because the content holds zero bytes; without it the string would
        // stop after "x".
        std::ofstream(Base / "served" / "a" / "b.bin", std::ios::binary) << std::string("x\0y\0z", 5);
        fs::create_symlink(Base / "secret.txt", Base / "served" / "link-out");
        fs::create_symlink(Base / "served" / "a" / "b.bin", Base / "served" / "link-in");
        Config.directory = (Base / "served").string();
        // Port 0 lets the system pick a free port; the tests ask Service.port() for it after the
        // start.
        Config.port = 0;
    }
    void TearDown() override
    {
        std::error_code Ignored;
        fs::remove_all(Base, Ignored);
    }
    fs::path Base;
    ContentServiceConfig Config;
};
} // namespace

TEST_F(ContentServiceTest, VersionRecordAndFilesWithTheirLength)
{
    Config.cdn = 3;
    Config.url = "http://cdn.example/v3/";
    ContentService Service(Config);
    std::string Error;
    ASSERT_TRUE(Service.start(&Error)) << Error;
    const FReply Version = RawGet("127.0.0.1", Service.port(), "/v1/rwn");
    EXPECT_EQ(Version.Status, 200);
    EXPECT_EQ(nlohmann::json::parse(Version.Body), nlohmann::json({{"cdn", 3}, {"url", "http://cdn.example/v3/"}}));

    for (const char* Target : {"/a/b.bin", "/link-in"})
    {
        const FReply File = RawGet("127.0.0.1", Service.port(), Target);
        EXPECT_EQ(File.Status, 200) << Target;
        EXPECT_EQ(File.Body, std::string("x\0y\0z", 5)) << Target;
        EXPECT_NE(File.Head.find("Content-Length: 5"), std::string::npos) << File.Head;
    }
    EXPECT_EQ(Service.stats().versionRequests, 1u);
    EXPECT_EQ(Service.stats().filesServed, 2u);
}

TEST_F(ContentServiceTest, NothingOutsideTheDirectoryIsServed)
{
    ContentService Service(Config);
    ASSERT_TRUE(Service.start());
    // Plain, percent-encoded and backslash climbs, a double slash, an encoded zero byte, a link
    // leading out, directories and a missing name. In "/a/../../secret.txt" the first ".." only
    // gets back to the served directory and the second leaves it. "/./a/b.bin" would name a served
    // file, yet it must be refused too.
    const char* Targets[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/a/../../secret.txt",
        "/a/%2E%2E/%2E%2E/secret.txt",
        "//secret.txt",
        "/a\\..\\..\\secret.txt",
        "/a/b.bin%00",
        "/link-out",
        "/a",
        "/",
        "/missing",
        "/./a/b.bin",
    };
    for (const char* Target : Targets)
    {
        const FReply Reply = RawGet("127.0.0.1", Service.port(), Target);
        EXPECT_NE(Reply.Status, 200) << Target;
        EXPECT_EQ(Reply.Body.find("secret"), std::string::npos) << Target;
    }
    EXPECT_EQ(Service.stats().filesServed, 0u);
}

TEST_F(ContentServiceTest, FixedPortOnAnAddressOfItsOwn)
{
    // On Linux everything under 127 is loopback, so an address of the test's own can be bound
    // without setting it up first.
    const std::string Host = "127." + std::to_string(TARN_TEST_NET) + ".1.1";
    Config.bindAddress = Host;
    Config.port = TarnContent::kVersionServicePort;
    ContentService Service(Config);
    std::string Error;
    ASSERT_TRUE(Service.start(&Error)) << Error;
    EXPECT_EQ(Service.baseUrl(), "http://" + Host + ":10001/");
    // With no url set, the record points at the service itself.
    EXPECT_NE(RawGet(Host, 10001, "/v1/rwn").Body.find("\"url\":\"http://" + Host + ":10001/\""), std::string::npos);
    ContentService Second(Config);
    EXPECT_FALSE(Second.listen(&Error));
    EXPECT_NE(Error.find("cannot listen"), std::string::npos);

    // The address is still held by Service here, yet the error must name the directory: that is
    // what gets reported when both are wrong.
    Config.directory = (Base / "missing").string();
    ContentService NoDirectory(Config);
    EXPECT_FALSE(NoDirectory.listen(&Error));
    EXPECT_NE(Error.find("no directory"), std::string::npos);
}

TEST(ContentServiceArguments, DirIsRequiredAndNothingElseIsTaken)
{
    struct FCase
    {
        std::vector<std::string> Args;
        bool bOk;
    };
    // The accepted lists all name /srv/tarn, which the check on Config.directory below relies on.
    const FCase Cases[] = {
        {{"--dir", "/srv/tarn"}, true},   {{"--dir", "/srv/tarn", "--bind", "127.0.0.9"}, true},
        {{"--bind", "127.0.0.9"}, false}, {{"--dir"}, false},
        {{"--dir", ""}, false},           {{"--dir", "/srv", "--port", "1"}, false},
    };
    for (const FCase& Case : Cases)
    {
        ContentServiceConfig Config;
        std::string Error;
        EXPECT_EQ(TarnContent::parseContentServiceArguments(Case.Args, Config, Error), Case.bOk) << Error;
        if (Case.bOk)
        {
            EXPECT_EQ(Config.directory, "/srv/tarn");
        }
    }
}

namespace
{
// A connection the test drives byte by byte, from a source address of its choice.
class FPeer
{
public:
    FPeer(int Port, const char* From = "127.0.0.1", int ReceiveBuffer = 0)
    {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval Timeout{5, 0};
        ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof(Timeout));
        // Set before connect, because the TCP window scale is agreed in the handshake.
        if (ReceiveBuffer > 0) ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &ReceiveBuffer, sizeof(ReceiveBuffer));
        sockaddr_in Source{};
        Source.sin_family = AF_INET;
        ::inet_pton(AF_INET, From, &Source.sin_addr);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&Source), sizeof(Source));
        sockaddr_in Addr{};
        Addr.sin_family = AF_INET;
        Addr.sin_port = htons(static_cast<uint16_t>(Port));
        ::inet_pton(AF_INET, "127.0.0.1", &Addr.sin_addr);
        bConnected = ::connect(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) == 0;
    }
    ~FPeer() { ::close(Fd); }
    // The destructor closes Fd, so a copy would close it twice. This rules out moving as well, so
    // groups of peers are held by unique_ptr.
    FPeer(const FPeer&) = delete;

    bool Send(const std::string& Bytes)
    {
        // True only when the kernel took all the bytes in one call. MSG_NOSIGNAL turns a write to
        // a closed connection into a failed send instead of a SIGPIPE that would end the process.
        return ::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL) == ssize_t(Bytes.size());
    }
    // Up to Max bytes, waiting at most the receive time-out; empty when the connection ended
    // (or nothing came).
    std::string Read(size_t Max)
    {
        std::string Out(Max, '\0');
        const ssize_t N = ::recv(Fd, Out.data(), Max, 0);
        // Both 0 and -1 become an empty string, so a caller cannot tell an end from a time-out
        // here; ReadToEnd can.
        Out.resize(N > 0 ? size_t(N) : 0);
        return Out;
    }
    // The head of a reply, up to its blank line; what came after it is kept in Rest.
    std::string ReadHead()
    {
        while (Rest.find("\r\n\r\n") == std::string::npos)
        {
            const std::string More = Read(4096);
            if (More.empty()) return {};
            Rest += More;
        }
        const size_t End = Rest.find("\r\n\r\n");
        const std::string Head = Rest.substr(0, End);
        Rest.erase(0, End + 4);
        return Head;
    }
    // Everything up to the end of the connection; false when it did not end within the receive
    // time-out.
    bool ReadToEnd(std::string& Out)
    {
        Out = std::move(Rest);
        char Buffer[65536];
        for (;;)
        {
            const ssize_t N = ::recv(Fd, Buffer, sizeof(Buffer), 0);
            // A reset counts as an end, since Linux sends one when a socket is closed with unread
            // input. A time-out gives EAGAIN and therefore false.
            if (N > 0) Out.append(Buffer, size_t(N));
            else return N == 0 || errno == ECONNRESET;
        }
    }
    bool Ended()
    {
        // Discards whatever was still to be read, so call it last on a peer.
        std::string Ignored;
        return ReadToEnd(Ignored);
    }

    int Fd = -1;
    bool bConnected = false;
    std::string Rest;
};

// A clock the test moves.
struct FTestClock
{
    std::shared_ptr<std::atomic<int64_t>> Now = std::make_shared<std::atomic<int64_t>>(0);
    std::function<int64_t()> Function() const
    {
        // Copies the shared pointer instead of capturing this, so a function handed out sees later
        // Advance calls and stays valid after the FTestClock is gone. The counter is atomic
        // because the service reads it while the test moves it.
        return [Now = Now] { return Now->load(); };
    }
    void Advance(int64_t Ms) { Now->fetch_add(Ms); }
};

template <typename FPredicate>
bool WaitUntil(FPredicate Predicate)
{
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Predicate())
    {
        if (std::chrono::steady_clock::now() > Deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Two full rounds of the service's checks after now: whatever the clock says has been judged.
bool Judged(const ContentService& Service)
{
    // A single further check might be a round already under way when the clock moved, with the old
    // time read. With 7 counted so far, this waits for 9.
    const size_t From = Service.stats().checks;
    return WaitUntil([&] { return Service.stats().checks >= From + 2; });
}

const std::string VersionRequest = "GET /v1/rwn HTTP/1.1\r\nHost: test\r\n\r\n";
} // namespace

TEST_F(ContentServiceTest, HeadersMustArriveWithinTheirDeadline)
{
    struct FCase
    {
        int64_t WaitedMs;
        bool bAnswered;
    };
    // The deadline itself is still in time: 300 ms waited out of 300 is answered, 301 is cut.
    for (const FCase Case : {FCase{300, true}, FCase{301, false}})
    {
        FTestClock Clock;
        Config.clock = Clock.Function();
        Config.headerDeadline = std::chrono::milliseconds(300);
        Config.checkInterval = std::chrono::milliseconds(2);
        ContentService Service(Config);
        ASSERT_TRUE(Service.start());
        FPeer Peer(Service.port());
        ASSERT_TRUE(Peer.Send("GET /v1/rwn HTTP/1.1\r\n"));
        // The connection has to be counted before the clock moves; accepted later, it would start
        // its deadline at the new time and not be cut.
        ASSERT_TRUE(WaitUntil([&] { return Service.stats().connections == 1; }));
        Clock.Advance(Case.WaitedMs);
        ASSERT_TRUE(Judged(Service));
        EXPECT_EQ(Service.stats().cutConnections, Case.bAnswered ? 0u : 1u) << Case.WaitedMs;
        Peer.Send("Host: test\r\n\r\n");
        const std::string Head = Peer.ReadHead();
        // rfind from position 0 matches only at the start, so this asks whether the head begins
        // with a 200 status line. A cut peer yields an empty head.
        EXPECT_EQ(Head.rfind("HTTP/1.1 200", 0) == 0, Case.bAnswered) << Case.WaitedMs << ": " << Head;
        EXPECT_TRUE(Peer.Ended());
    }
}

TEST_F(ContentServiceTest, ConnectionsAreCappedPerAddressAndInTotal)
{
    Config.checkInterval = std::chrono::milliseconds(2);
    {
        // Past an address's cap a newcomer from it is closed without an answer; another address
        // is not held back, and the held ones are served.
        Config.maxConnectionsPerAddress = 2;
        ContentService Service(Config);
        ASSERT_TRUE(Service.start());
        FPeer First(Service.port(), "127.0.0.2"), Second(Service.port(), "127.0.0.2");
        // connect returns once the kernel has finished the handshake, maybe before the service
        // accepts. Without this wait Third could take one of the two places.
        ASSERT_TRUE(WaitUntil([&] { return Service.stats().connections == 2; }));
        FPeer Third(Service.port(), "127.0.0.2");
        Third.Send(VersionRequest);
        std::string Reply;
        EXPECT_TRUE(Third.ReadToEnd(Reply));
        EXPECT_EQ(Reply, "");
        FPeer Other(Service.port(), "127.0.0.3");
        ASSERT_TRUE(Other.Send(VersionRequest));
        EXPECT_EQ(Other.ReadHead().rfind("HTTP/1.1 200", 0), 0u);
        ASSERT_TRUE(Second.Send(VersionRequest));
        EXPECT_EQ(Second.ReadHead().rfind("HTTP/1.1 200", 0), 0u);
    }
    {
        // Past the total a newcomer waits unaccepted until a held one ends.
        Config.maxConnectionsPerAddress = 100;
        Config.maxConnections = 2;
        ContentService Service(Config);
        ASSERT_TRUE(Service.start());
        FPeer First(Service.port(), "127.0.0.2"), Second(Service.port(), "127.0.0.3");
        ASSERT_TRUE(WaitUntil([&] { return Service.stats().connections == 2; }));
        // The kernel completes this connect from the listen backlog and keeps the request in the
        // socket buffer, so both calls succeed although the service has not accepted.
        FPeer Third(Service.port(), "127.0.0.4");
        ASSERT_TRUE(Third.Send(VersionRequest));
        ASSERT_TRUE(Judged(Service));
        EXPECT_EQ(Service.stats().connections, 2u);
        EXPECT_EQ(Service.stats().versionRequests, 0u);
        ASSERT_TRUE(Second.Send(VersionRequest));
        EXPECT_EQ(Second.ReadHead().rfind("HTTP/1.1 200", 0), 0u);
        EXPECT_TRUE(Second.Ended());
        EXPECT_EQ(Third.ReadHead().rfind("HTTP/1.1 200", 0), 0u);
        EXPECT_EQ(Service.stats().versionRequests, 2u);
    }
}

TEST_F(ContentServiceTest, AReaderBelowTheMinimumRateIsCutOneAboveItGetsTheWholeFile)
{
    std::string Big(16 << 20, '\0');
    for (size_t I = 0; I < Big.size(); ++I) Big[I] = static_cast<char>((I * 2654435761u) >> 13);
    std::ofstream(Base / "served" / "big.bin", std::ios::binary) << Big;
    FTestClock Clock;
    Config.clock = Clock.Function();
    // With the window of 1000 ms this asks for 1 MiB per window. Stopper reads little more than
    // the head, Reader at least 4 MiB.
    Config.minBytesPerSecond = 1 << 20;
    Config.rateWindow = std::chrono::milliseconds(1000);
    Config.checkInterval = std::chrono::milliseconds(2);
    ContentService Service(Config);
    ASSERT_TRUE(Service.start());

    // Small receive buffers: what the peer takes is what it reads.
    const std::string Request = "GET /big.bin HTTP/1.1\r\nHost: test\r\n\r\n";
    FPeer Stopper(Service.port(), "127.0.0.1", 32 * 1024), Reader(Service.port(), "127.0.0.1", 32 * 1024);
    ASSERT_TRUE(Stopper.Send(Request));
    EXPECT_EQ(Stopper.ReadHead().rfind("HTTP/1.1 200", 0), 0u);
    ASSERT_TRUE(Reader.Send(Request));
    const std::string Head = Reader.ReadHead();
    EXPECT_NE(Head.find("Content-Length: 16777216"), std::string::npos) << Head;
    std::string Body = std::move(Reader.Rest);
    // Body reaches 4, 8 and then 12 MiB, so at each judgement part of the 16 MiB file is still
    // unread.
    for (int Window = 0; Window < 3; ++Window)
    {
        // Four times the minimum in each window.
        while (Body.size() < size_t(Window + 1) * (4 << 20))
        {
            const std::string More = Reader.Read(65536);
            ASSERT_FALSE(More.empty());
            Body += More;
        }
        Clock.Advance(1000);
        ASSERT_TRUE(Judged(Service));
        // The one cut is Stopper, in the first window; the count staying at 1 afterwards shows
        // that Reader was never cut.
        EXPECT_EQ(Service.stats().cutConnections, 1u) << Window;
    }
    std::string Rest;
    ASSERT_TRUE(Reader.ReadToEnd(Rest));
    Body += Rest;
    EXPECT_TRUE(Body == Big) << Body.size();
    std::string Taken;
    EXPECT_TRUE(Stopper.ReadToEnd(Taken));
    // Stopper can still receive what was buffered before the cut, so the test asks only for less
    // than the whole file.
    EXPECT_LT(Taken.size(), Big.size());
}

TEST_F(ContentServiceTest, IdleDrippingAndStuckPeersHoldNothingAndStopEndsThemAtOnce)
{
    std::ofstream(Base / "served" / "big.bin", std::ios::binary) << std::string(32 << 20, 'b');
    ContentService Service(Config);
    ASSERT_TRUE(Service.start());
    std::vector<std::unique_ptr<FPeer>> Idle, Dripping, Stuck;
    // Silent peers, peers stopped in the middle of a header and peers that read little beyond the
    // head make 50 + 4 + 4 = 58 connections, the count awaited below.
    for (int I = 0; I < 50; ++I) Idle.push_back(std::make_unique<FPeer>(Service.port(), "127.0.0.2"));
    for (int I = 0; I < 4; ++I)
    {
        Dripping.push_back(std::make_unique<FPeer>(Service.port(), "127.0.0.3"));
        Dripping.back()->Send("GET /big.bin HTTP/1.1\r\nHo");
        Stuck.push_back(std::make_unique<FPeer>(Service.port(), "127.0.0.4", 32 * 1024));
        Stuck.back()->Send("GET /big.bin HTTP/1.1\r\nHost: test\r\n\r\n");
        EXPECT_EQ(Stuck.back()->ReadHead().rfind("HTTP/1.1 200", 0), 0u);
    }
    const FReply Version = RawGet("127.0.0.1", Service.port(), "/v1/rwn");
    EXPECT_EQ(Version.Status, 200);
    EXPECT_TRUE(WaitUntil([&] { return Service.stats().connections == 58; }));

    // Runs on another thread so that the wait can measure whether stop returns within a second
    // while the peers are still connected.
    auto Stopped = std::async(std::launch::async, [&] { Service.stop(); });
    EXPECT_EQ(Stopped.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    for (auto* Group : {&Idle, &Dripping, &Stuck})
        for (auto& Peer : *Group) EXPECT_TRUE(Peer->Ended());
}

TEST_F(ContentServiceTest, ARequestBodyIsNeverReadAndTheAnswerGoesOnce)
{
    ContentService Service(Config);
    ASSERT_TRUE(Service.start());
    FPeer Peer(Service.port());
    // A million bytes are announced and only 65536 sent, so an answer can come only if the service
    // does not wait for the whole body.
    ASSERT_TRUE(Peer.Send("GET /v1/rwn HTTP/1.1\r\nHost: test\r\nContent-Length: 1000000\r\n\r\n"));
    ASSERT_TRUE(Peer.Send(std::string(64 * 1024, 'b')));
    EXPECT_EQ(Peer.ReadHead().rfind("HTTP/1.1 200", 0), 0u);
    std::string Rest;
    EXPECT_TRUE(Peer.ReadToEnd(Rest));
    // Body bytes taken for a second request would bring another status line after the first reply.
    EXPECT_EQ(Rest.find("HTTP/1.1"), std::string::npos) << Rest;
    EXPECT_EQ(Service.stats().versionRequests, 1u);
}
