// The local content service over loopback: the version record, files with their length, and
// no path that reaches outside the served directory.
#include "TarnContent/ContentService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

// Status stays 0 and both strings stay empty when the connection fails or no complete header
// arrives.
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
    // A reply that stalls for five seconds makes recv return -1, which ends the read loop instead
    // of hanging the test.
    timeval Timeout{5, 0};
    ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof(Timeout));
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_port = htons(static_cast<uint16_t>(Port));
    ::inet_pton(AF_INET, Host.c_str(), &Addr.sin_addr);
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) == 0)
    {
        // "Connection: close" asks the service to end the stream after its reply; the read loop
        // relies on that to finish without waiting for the timeout.
        const std::string Request = "GET " + Target + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n";
        ::send(Fd, Request.data(), Request.size(), MSG_NOSIGNAL);
        std::string All;
        char Buffer[4096];
        for (ssize_t N; (N = ::recv(Fd, Buffer, sizeof(Buffer), 0)) > 0;) All.append(Buffer, static_cast<size_t>(N));
        const size_t End = All.find("\r\n\r\n");
        // "HTTP/1.1 200" is 12 characters long, so the status digits start at offset 9, and atoi
        // stops at the space after them.
        if (End != std::string::npos && All.size() > 12)
        {
            Reply.Status = std::atoi(All.c_str() + 9);
            Reply.Head = All.substr(0, End);
            Reply.Body = All.substr(End + 4);
        }
    }
    ::close(Fd);
    return Reply;
}

// Gives each test a fresh temporary tree: a served directory, a secret file beside it, and one
// link leading out of the served directory and one staying inside. Tests may change Config before
// they build a service from it.
class ContentServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char Template[] = "/tmp/tarn-content-XXXXXX";
        ASSERT_NE(mkdtemp(Template), nullptr);
        Base = Template;
        fs::create_directories(Base / "served" / "a");
        std::ofstream(Base / "secret.txt") << "secret";
        // The explicit length keeps the embedded NUL bytes; built from the literal alone, the
        // string would end after "x".
        std::ofstream(Base / "served" / "a" / "b.bin", std::ios::binary) << std::string("x\0y\0z", 5);
        fs::create_symlink(Base / "secret.txt", Base / "served" / "link-out");
        fs::create_symlink(Base / "served" / "a" / "b.bin", Base / "served" / "link-in");
        Config.directory = (Base / "served").string();
        // Port 0 lets the system choose a free port, which the tests then read from
        // Service.port().
        Config.port = 0;
    }
    void TearDown() override
    {
        // The error_code overload reports failure without throwing. Links are removed themselves,
        // not followed to their targets.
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
    // Comparing parsed JSON leaves key order and spacing free.
    EXPECT_EQ(nlohmann::json::parse(Version.Body), nlohmann::json({{"cdn", 3}, {"url", "http://cdn.example/v3/"}}));

    // The link that stays inside the directory must give the same five bytes as the file it points
    // to.
    for (const char* Target : {"/a/b.bin", "/link-in"})
    {
        const FReply File = RawGet("127.0.0.1", Service.port(), Target);
        EXPECT_EQ(File.Status, 200) << Target;
        EXPECT_EQ(File.Body, std::string("x\0y\0z", 5)) << Target;
        EXPECT_NE(File.Head.find("Content-Length: 5"), std::string::npos) << File.Head;
    }
    // The two counters are separate: one version request and two files, with neither kind counted
    // under the other.
    EXPECT_EQ(Service.stats().versionRequests, 1u);
    EXPECT_EQ(Service.stats().filesServed, 2u);
}

TEST_F(ContentServiceTest, NothingOutsideTheDirectoryIsServed)
{
    ContentService Service(Config);
    ASSERT_TRUE(Service.start());
    // Parent segments come plain, percent-encoded in both letter cases and with backslashes; the
    // rest try an encoded NUL, a doubled slash, the outward link, directories and a missing file.
    // "/./a/b.bin" would resolve to a real file, yet its dot segment alone is enough to refuse it.
    const char* Targets[] = {
        "/../secret.txt", "/%2e%2e/secret.txt", "/a/../../secret.txt", "/a/%2E%2E/%2E%2E/secret.txt",
        "//secret.txt",   "/a\\..\\..\\secret.txt", "/a/b.bin%00",      "/link-out",
        "/a",             "/",                      "/missing",          "/./a/b.bin",
    };
    for (const char* Target : Targets)
    {
        const FReply Reply = RawGet("127.0.0.1", Service.port(), Target);
        EXPECT_NE(Reply.Status, 200) << Target;
        // This also fails if an error page repeats a requested path that contains "secret".
        EXPECT_EQ(Reply.Body.find("secret"), std::string::npos) << Target;
    }
    EXPECT_EQ(Service.stats().filesServed, 0u);
}

TEST_F(ContentServiceTest, FixedPortOnAnAddressOfItsOwn)
{
    const std::string Host = "127." + std::to_string(TARN_TEST_NET) + ".1.1";
    Config.bindAddress = Host;
    Config.port = TarnContent::kVersionServicePort;
    ContentService Service(Config);
    std::string Error;
    ASSERT_TRUE(Service.start(&Error)) << Error;
    EXPECT_EQ(Service.baseUrl(), "http://" + Host + ":10001/");
    // With no url set, the record points at the service itself.
    EXPECT_NE(RawGet(Host, 10001, "/v1/rwn").Body.find("\"url\":\"http://" + Host + ":10001/\""), std::string::npos);
    // Service is still listening on the same address and port, so this listen has to fail with a
    // message.
    ContentService Second(Config);
    EXPECT_FALSE(Second.listen(&Error));
    EXPECT_NE(Error.find("cannot listen"), std::string::npos);

    // The port is still taken here too, yet the expected error is about the directory, so listen()
    // must check the directory before it binds.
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
    // --dir is needed even when --bind is valid, and an unknown flag spoils an otherwise good
    // command line. Both accepted cases use the same directory, so one comparison below serves
    // them.
    const FCase Cases[] = {
        {{"--dir", "/srv/tarn"}, true},
        {{"--dir", "/srv/tarn", "--bind", "127.0.0.9"}, true},
        {{"--bind", "127.0.0.9"}, false},
        {{"--dir"}, false},
        {{"--dir", ""}, false},
        {{"--dir", "/srv", "--port", "1"}, false},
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
