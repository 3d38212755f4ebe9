/*
 * Performs one blocking HTTP GET with libcurl on the calling thread and reports the outcome
 * through the error or the completion handler before returning. The URL scheme and the header
 * fields are checked before curl is touched. OnHeader and OnBody then collect the response into a
 * Transfer on the stack, which enforces the size limits. The timeout and the body limit are read
 * once per request, so a change made during a request affects later ones only. An HTTP error
 * status such as 404 counts as completion, because curl is not asked to fail on it.
 */
#include "FunapiHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace fun
{
namespace
{

// curl_global_init is not thread-safe on every build of libcurl; run it once for the process.
// curl_global_cleanup is deliberately never called: another thread may still be inside a request
// while the process shuts down.
CURLcode GlobalInit()
{
    static std::once_flag once;
    static CURLcode result = CURLE_FAILED_INIT;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

bool HasHttpScheme(const std::string& url)
{
    auto starts_with_nocase = [&url](const char* prefix) {
        std::size_t n = std::char_traits<char>::length(prefix);
        if (url.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
        {
            // The cast keeps tolower defined for bytes above 127, where char may be negative. Only
            // the URL side is folded, so the prefix must be given in lower case.
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        }
        return true;
    };
    return starts_with_nocase("http://") || starts_with_nocase("https://");
}

// A CR or LF would end the field early and turn the rest into further header lines, a NUL would
// cut the C string handed to curl, and a colon in the name would move the split between name and
// value. An empty value is accepted.
bool IsValidHeaderField(const std::string& name, const std::string& value)
{
    if (name.empty()) return false;
    auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    if (std::any_of(name.begin(), name.end(), [&](char c) { return bad(c) || c == ':'; })) return false;
    return std::none_of(value.begin(), value.end(), bad);
}

// Collects one response. The curl callbacks reach it through their user pointer, so it must
// outlive curl_easy_perform.
struct Transfer
{
    std::vector<std::string> header_lines;
    // Counts raw bytes, line ends and blank lines included, and is not reset when an interim
    // response's lines are cleared.
    std::size_t header_bytes = 0;
    std::vector<uint8_t> body;
    std::size_t max_body_bytes = 0;
    bool over_limit = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    // Tested before the insert, so the body never grows past the limit: with a limit of 10 and 8
    // bytes held, a chunk of 2 is taken and a chunk of 3 aborts.
    if (transfer->body.size() + n > transfer->max_body_bytes)
    {
        transfer->over_limit = true;
        return 0; // aborts the transfer with CURLE_WRITE_ERROR
    }
    transfer->body.insert(transfer->body.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
    return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    transfer->header_bytes += n;
    if (transfer->header_bytes > FunapiHttp::kMaxHeaderBytes)
    {
        transfer->over_limit = true;
        return 0;
    }
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // The blank line that ends a header block is accepted but not stored.
    if (line.empty()) return n;
    // A new status line starts a new response (an interim 1xx): keep only the last one's lines.
    if (line.compare(0, 5, "HTTP/") == 0) transfer->header_lines.clear();
    transfer->header_lines.push_back(std::move(line));
    return n;
}

struct EasyDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

std::shared_ptr<FunapiHttp> FunapiHttp::Create() { return std::shared_ptr<FunapiHttp>(new FunapiHttp()); }

void FunapiHttp::SetTimeout(std::chrono::milliseconds timeout)
{
    // Curl reads a timeout of 0 as no timeout at all, so zero and negative values become 1 ms.
    timeout_ms_.store(std::max<std::int64_t>(timeout.count(), 1));
}

std::chrono::milliseconds FunapiHttp::GetTimeout() const { return std::chrono::milliseconds(timeout_ms_.load()); }

void FunapiHttp::SetMaxBodyBytes(std::size_t bytes) { max_body_bytes_.store(bytes); }

void FunapiHttp::GetRequest(const std::string& url, const HeaderFields& header, const ErrorHandler& on_error,
                            const CompletionHandler& on_complete)
{
    auto fail = [&on_error](CURLcode code, const std::string& text) {
        if (on_error) on_error(static_cast<int32_t>(code), text);
    };

    if (!HasHttpScheme(url))
    {
        fail(CURLE_UNSUPPORTED_PROTOCOL, "only http and https URLs are accepted: " + url);
        return;
    }
    for (const auto& [name, value] : header)
    {
        if (!IsValidHeaderField(name, value))
        {
            fail(CURLE_BAD_FUNCTION_ARGUMENT, "invalid header field: " + name);
            return;
        }
    }
    if (CURLcode init = GlobalInit(); init != CURLE_OK)
    {
        fail(init, std::string("curl_global_init failed: ") + curl_easy_strerror(init));
        return;
    }

    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
    {
        fail(CURLE_FAILED_INIT, "curl_easy_init failed");
        return;
    }

    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const auto& [name, value] : header)
    {
        // "Name;" is curl's way to send a field with an empty value.
        std::string field = value.empty() ? name + ";" : name + ": " + value;
        // On failure curl_slist_append returns null and leaves the old list alone, so ownership
        // changes hands only after the check. For a list that already has entries the returned
        // head is the same pointer, and a reset without the release before it would free the list
        // just extended.
        curl_slist* extended = curl_slist_append(header_list.get(), field.c_str());
        if (!extended)
        {
            fail(CURLE_OUT_OF_MEMORY, "cannot build header list");
            return;
        }
        header_list.release();
        header_list.reset(extended);
    }

    Transfer transfer;
    transfer.max_body_bytes = max_body_bytes_.load();
    // Starts empty, so that the failure path can tell whether curl wrote a message of its own.
    char error_buffer[CURL_ERROR_SIZE] = {0};

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // Redirects are not followed: a 302 reaches on_complete with its own header lines and body.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // no SIGALRM: requests run on arbitrary threads
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms_.load()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

    CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK)
    {
        std::string text =
            error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(result));
        // A callback that aborts surfaces only as curl's general write error, so the cause is
        // added here for headers and body alike.
        if (transfer.over_limit) text += " (response exceeds the size limit)";
        fail(result, text);
        return;
    }
    if (on_complete) on_complete(transfer.header_lines, transfer.body);
}

} // namespace fun
