/*
 * Checks the blocking HTTP client against a small httplib server that runs on its own thread, and
 * against bare loopback sockets for failures below HTTP. Get turns the two callbacks of a request
 * into an Outcome, and a test then checks that exactly one of them ran, once. The server's
 * handlers count their hits, which lets a test tell a request that was refused beforehand from one
 * that was sent and failed.
 */
#include "FunapiHttp.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

#include "LoopbackSocket.h"

namespace
{

using fun::FunapiHttp;
using namespace std::chrono_literals;

// Callbacks are counted rather than flagged, so a request that reports twice, or reports both an
// error and a completion, shows up in the numbers.
struct Outcome
{
    int completions = 0;
    int errors = 0;
    int32_t code = 0;
    std::string text;
    std::vector<std::string> header_lines;
    std::string body;

    bool HasHeaderLine(const std::string& line) const
    {
        // Compares whole lines, so the spelling, case and spacing must match and a leftover line
        // ending would make it fail.
        for (const auto& l : header_lines)
            if (l == line) return true;
        return false;
    }
};

// The callbacks write to a local through references, so this relies on GetRequest having run them
// before it returns.
Outcome Get(FunapiHttp& http, const std::string& url, const FunapiHttp::HeaderFields& header = {})
{
    Outcome out;
    http.GetRequest(
        url, header,
        [&](int32_t code, const std::string& text) {
            ++out.errors;
            out.code = code;
            out.text = text;
        },
        [&](const std::vector<std::string>& lines, const std::vector<uint8_t>& body) {
            ++out.completions;
            out.header_lines = lines;
            out.body.assign(body.begin(), body.end());
        });
    return out;
}

class FunapiHttpTest : public ::testing::Test
{
protected:
    // Binds first and listens on the thread afterwards, so the port is known before any URL is
    // built.
    void SetUp() override
    {
        server_.Get("/ok", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.set_header("X-Test", "yes");
            res.set_content("hello", "text/plain");
        });
        server_.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        server_.Get("/fail", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        server_.Get("/nul", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            // The length is given because a string built from the bare literal would end at the
            // first zero byte; this body has 4 bytes, two of them zero.
            res.set_content(std::string("a\0b\0", 4), "application/octet-stream");
        });
        server_.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits_;
            // Joins both fields into one body, so a single comparison covers them: "abc" and "1 2"
            // come back as "abc|1 2".
            res.set_content(req.get_header_value("X-Token") + "|" + req.get_header_value("X-Other"), "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Polls for at least 3 seconds in steps of 1 ms, as a request sent before the server runs
        // could end in a false failure.
        for (int i = 0; i < 3000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(server_.is_running());
    }

    void TearDown() override
    {
        // listen_after_bind returns only after stop, so the join has to come second. The thread
        // was never started if binding failed in SetUp, hence the joinable test.
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Atomic because the handlers run on the server's threads while the test thread reads the
    // count.
    std::atomic<int> hits_{0};
};

// A 404 or 500 is an answer like any other and reaches the completion callback with its body; the
// error callback is for requests that got no usable answer. One client object serves all four
// requests in turn.
TEST_F(FunapiHttpTest, EveryHttpStatusIsACompletion)
{
    struct Case
    {
        const char* path;
        const char* status_line;
        // A std::string rather than a char pointer, so that the body with zero bytes keeps its
        // full length.
        std::string body;
    };
    const Case cases[] = {
        {"/ok", "HTTP/1.1 200 OK", "hello"},
        {"/missing", "HTTP/1.1 404 Not Found", "no such thing"},
        {"/fail", "HTTP/1.1 500 Internal Server Error", "broken"},
        {"/nul", "HTTP/1.1 200 OK", std::string("a\0b\0", 4)},
    };
    auto http = FunapiHttp::Create();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        Outcome out = Get(*http, Url(c.path));
        EXPECT_EQ(out.completions, 1);
        EXPECT_EQ(out.errors, 0) << out.text;
        ASSERT_FALSE(out.header_lines.empty());
        // The status line is delivered as the first of the header lines, which is how a caller
        // learns the status.
        EXPECT_EQ(out.header_lines.front(), c.status_line);
        EXPECT_EQ(out.body, c.body);
    }
}

TEST_F(FunapiHttpTest, HeaderLinesAndRequestFields)
{
    auto http = FunapiHttp::Create();
    Outcome ok = Get(*http, Url("/ok"));
    EXPECT_TRUE(ok.HasHeaderLine("X-Test: yes"));
    // Lines come without their CR LF, and the blank line that ends a header block is not passed
    // on.
    for (const auto& line : ok.header_lines)
    {
        EXPECT_FALSE(line.empty());
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    }

    Outcome echo = Get(*http, Url("/echo"), {{"X-Token", "abc"}, {"X-Other", "1 2"}});
    EXPECT_EQ(echo.completions, 1);
    EXPECT_EQ(echo.body, "abc|1 2");
}

TEST_F(FunapiHttpTest, RefusedHeaderFieldsSendNothing)
{
    auto http = FunapiHttp::Create();
    // A line break in a value would start a header line of its own, a colon would end the name
    // early, and the last field has no name at all.
    const FunapiHttp::HeaderFields bad[] = {
        {{"X-Token", "a\r\nX-Injected: 1"}},
        {{"Bad:Name", "v"}},
        {{"", "v"}},
    };
    for (const auto& header : bad)
    {
        Outcome out = Get(*http, Url("/ok"), header);
        EXPECT_EQ(out.errors, 1);
        EXPECT_EQ(out.completions, 0);
        EXPECT_EQ(out.code, CURLE_BAD_FUNCTION_ARGUMENT);
    }
    // Zero hits shows that the fields were refused before sending, not after an answer had come
    // back.
    EXPECT_EQ(hits_.load(), 0);
}

TEST_F(FunapiHttpTest, OnlyHttpAndHttpsUrlsAreRequested)
{
    auto http = FunapiHttp::Create();
    const std::string port = std::to_string(port_);
    // Two of these point at the running server's port, so a request that went out as HTTP after
    // all would be counted. A URL without a scheme is refused, not completed to http.
    const std::vector<std::string> urls = {"ftp://127.0.0.1:" + port + "/ok", "file:///etc/hostname",
                                           "127.0.0.1:" + port + "/ok", ""};
    for (const std::string& url : urls)
    {
        SCOPED_TRACE(url);
        Outcome out = Get(*http, url);
        EXPECT_EQ(out.errors, 1);
        EXPECT_EQ(out.completions, 0);
        EXPECT_EQ(out.code, CURLE_UNSUPPORTED_PROTOCOL);
        EXPECT_FALSE(out.text.empty());
    }
    // Has to be checked before the request below, which does reach the handler and raises the
    // count.
    EXPECT_EQ(hits_.load(), 0);
    // The scheme is matched without regard to case.
    EXPECT_EQ(Get(*http, "HTTP://127.0.0.1:" + port + "/ok").completions, 1);
}

TEST_F(FunapiHttpTest, OversizedBodyIsAnError)
{
    auto http = FunapiHttp::Create();
    http->SetMaxBodyBytes(4);
    Outcome out = Get(*http, Url("/ok")); // 5 bytes
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.completions, 0);
    // libcurl reports this code when the write callback does not take all the data, so the
    // transfer ends there and no cut-off body is handed over.
    EXPECT_EQ(out.code, CURLE_WRITE_ERROR);

    // A body of exactly the limit arrives whole.
    http->SetMaxBodyBytes(5);
    // The same object is used again after its failed transfer, and the new limit applies to the
    // next request.
    out = Get(*http, Url("/ok"));
    EXPECT_EQ(out.errors, 0);
    EXPECT_EQ(out.completions, 1);
    EXPECT_EQ(out.body, "hello");
}

TEST(FunapiHttpFailureTest, RefusedConnectionIsAnError)
{
    // Bound but not listening, so connecting is refused; holding the port keeps another process
    // from listening there during the test.
    funapi_test::LoopbackListener closed_port(/*listen=*/false);
    auto http = FunapiHttp::Create();
    Outcome out = Get(*http, "http://127.0.0.1:" + std::to_string(closed_port.port()) + "/");
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.completions, 0);
    EXPECT_EQ(out.code, CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(out.text.empty());
}

TEST(FunapiHttpFailureTest, SilentServerTimesOut)
{
    // Listens but never accepts: the connection completes in the backlog and no answer comes.
    funapi_test::LoopbackListener silent;
    auto http = FunapiHttp::Create();
    EXPECT_EQ(http->GetTimeout(), std::chrono::milliseconds(30000));
    // Cuts the default of 30 seconds, checked just above, so that the test ends quickly.
    http->SetTimeout(200ms);
    Outcome out = Get(*http, "http://127.0.0.1:" + std::to_string(silent.port()) + "/");
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.completions, 0);
    EXPECT_EQ(out.code, CURLE_OPERATION_TIMEDOUT);
}

TEST(FunapiHttpFailureTest, ConcurrentFirstUseIsSafe)
{
    // The first requests of the process race to initialise libcurl.
    funapi_test::LoopbackListener closed_port(/*listen=*/false);
    const std::string url = "http://127.0.0.1:" + std::to_string(closed_port.port()) + "/";
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
    {
        // Each thread has a client and an Outcome of its own. The shared url and counter are
        // captured by reference, which holds because the threads are joined before either goes
        // away.
        threads.emplace_back([&] {
            auto http = FunapiHttp::Create();
            if (Get(*http, url).errors == 1) ++errors;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(errors.load(), 4);
}

} // namespace
