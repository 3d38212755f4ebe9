#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fun
{

// Synchronous HTTP client on libcurl. A request runs wholly on the calling thread and calls
// exactly one of its two callbacks before GetRequest returns:
//  - the completion callback whenever a response arrived, whatever its HTTP status (a 404 or
//    a 500 is a response, not an error);
//  - otherwise the error callback, with the non-zero curl transfer code (a CURLcode value) and
//    a readable text.
// Only "http://" and "https://" URLs are accepted; any other URL gets the error callback with
// CURLE_UNSUPPORTED_PROTOCOL and no request is made. Redirects are not followed (a 3xx is a
// response). A header field whose name or value holds CR or LF, or whose name is empty or holds
// ':', is refused with CURLE_BAD_FUNCTION_ARGUMENT before anything is sent.
class FunapiHttp : public std::enable_shared_from_this<FunapiHttp>
{
public:
    using HeaderFields = std::map<std::string, std::string>;
    using ErrorHandler = std::function<void(int32_t code, const std::string& text)>;
    // Header lines of the final response (status line first, CR/LF stripped, blank line
    // omitted) and the body bytes, which may contain NUL bytes.
    using CompletionHandler =
        std::function<void(const std::vector<std::string>& header_lines, const std::vector<uint8_t>& body)>;

    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    // A response larger than this (body, or all header lines together) is cut off and reported
    // through the error callback with CURLE_WRITE_ERROR, so a misbehaving server cannot make the
    // client hold unbounded memory.
    static constexpr std::size_t kDefaultMaxBodyBytes = 64u * 1024u * 1024u;
    static constexpr std::size_t kMaxHeaderBytes = 1024u * 1024u;

    static std::shared_ptr<FunapiHttp> Create();

    FunapiHttp(const FunapiHttp&) = delete;
    FunapiHttp& operator=(const FunapiHttp&) = delete;

    // Whole-request limit (connect and transfer). Default 30 seconds.
    void SetTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds GetTimeout() const;
    void SetMaxBodyBytes(std::size_t bytes);

    // GET `url` with the given header fields (name to value).
    void GetRequest(const std::string& url, const HeaderFields& header, const ErrorHandler& on_error,
                    const CompletionHandler& on_complete);

private:
    FunapiHttp() = default;

    std::atomic<std::int64_t> timeout_ms_{kDefaultTimeout.count()};
    std::atomic<std::size_t> max_body_bytes_{kDefaultMaxBodyBytes};
};

} // namespace fun
