#include "remote/http_exchange.hpp"

#include "remote/curl_library.hpp"

#include <charconv>
#include <cstdlib>
#include <memory>

namespace file_explorer::remote {

namespace {

// What the callbacks learn while the response arrives.
struct Receiving {
    std::chrono::steady_clock::duration stall {};
    std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
    curl_off_t seen = 0; // bytes sent and received so far
    std::optional<std::size_t> limit;
    long status = 0;       // of the last status line (a 100 Continue is followed by another)
    bool headers_done = false;
    bool too_large = false;
    bool stopped = false;  // we ended the transfer on purpose: the body was not wanted
    std::string body;

    bool wants_body() const { return limit.has_value() && status >= 200 && status < 300; }
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& in = *static_cast<Receiving*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        auto space = line.find(' ');
        long status = 0;
        if (space != std::string_view::npos) {
            auto code = line.substr(space + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), status);
        }
        in.status = status;
        in.headers_done = false;
        return line.size();
    }
    if (trim(line).empty()) {
        in.headers_done = true;
        return line.size();
    }
    // A declared length over the limit is refused before any of the body is read.
    if (in.wants_body() && starts_with_ignoring_case(line, "content-length:")) {
        auto value = trim(line.substr(15));
        unsigned long long declared = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), declared);
        if (ec == std::errc::result_out_of_range || (ec == std::errc() && declared > *in.limit)) {
            in.too_large = true;
            return 0;
        }
        // One allocation for the whole body instead of doubling as it arrives.
        if (ec == std::errc())
            in.body.reserve(std::size_t(declared));
    }
    return line.size();
}

// Our own limit, counted as the bytes arrive: curl's max-filesize option does not stop a chunked
// body that never declares its length.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& in = *static_cast<Receiving*>(user);
    std::size_t const n = size * count;
    if (!in.wants_body()) {
        in.stopped = true;
        return 0;
    }
    if (in.body.size() + n > *in.limit) {
        in.too_large = true;
        return 0;
    }
    in.body.append(data, n);
    return n;
}

// curl's own low-speed check averages over a five-second window, which lets a stall after a
// small request go unnoticed for several seconds more; this counts from the last byte instead.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto& in = *static_cast<Receiving*>(user);
    auto const now = std::chrono::steady_clock::now();
    if (received + sent != in.seen) {
        in.seen = received + sent;
        in.last_progress = now;
        return 0;
    }
    return now - in.last_progress > in.stall ? 1 : 0;
}

struct CurlFree {
    void operator()(CURL* handle) const { curl_library()->easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_library()->slist_free_all(list); }
};

void set_trust(CurlLibrary const& api, CURL* curl)
{
    // The OpenSSL convention: a bundle named by SSL_CERT_FILE (or a folder by SSL_CERT_DIR) replaces
    // the system's trust store. Verification itself is never turned off.
    if (char const* file = std::getenv("SSL_CERT_FILE"); file && *file)
        api.easy_setopt(curl, CURLOPT_CAINFO, file);
    if (char const* dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
        api.easy_setopt(curl, CURLOPT_CAPATH, dir);
}

HttpResult finish(CURLcode rc, Receiving in)
{
    if (in.too_large)
        return std::unexpected(TransportFailure::TooLarge);
    if ((rc == CURLE_OK || in.stopped) && in.status != 0)
        return HttpResponse { in.status, std::move(in.body) };
    // A failure after the headers broke the body off; before them nothing usable came.
    if (in.status != 0 && in.headers_done)
        return std::unexpected(TransportFailure::Read);
    return std::unexpected(TransportFailure::Connection);
}

}

HttpResult exchange(HttpRequest const& request, Credentials const& credentials, TransportLimits const& limits)
{
    CurlLibrary const* lib = curl_library();
    if (!lib)
        return std::unexpected(TransportFailure::Connection);
    CurlLibrary const& api = *lib;
    std::unique_ptr<CURL, CurlFree> handle(api.easy_init());
    if (!handle)
        return std::unexpected(TransportFailure::Connection);
    CURL* curl = handle.get();
    Receiving in { .stall = limits.stall, .limit = request.body_limit };
    curl_slist* raw_headers = nullptr;
    for (auto const& header : request.headers)
        raw_headers = api.slist_append(raw_headers, header.c_str());
    raw_headers = api.slist_append(raw_headers, "Expect:");
    std::unique_ptr<curl_slist, CurlFree> headers(raw_headers);

    api.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(curl, CURLOPT_USERAGENT, std::string(user_agent).c_str());
    api.easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    api.easy_setopt(curl, CURLOPT_USERNAME, credentials.username.c_str());
    api.easy_setopt(curl, CURLOPT_PASSWORD, credentials.password.c_str());
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect.count()));
    api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    api.easy_setopt(curl, CURLOPT_XFERINFODATA, &in);
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    api.easy_setopt(curl, CURLOPT_HEADERDATA, &in);
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, &in);
    // Larger reads than curl's 16 KiB default: a 64 MiB download then takes a few thousand
    // callbacks and TLS reads instead of tens of thousands (the curl tool reads 100 KiB at a time).
    if (request.body_limit)
        api.easy_setopt(curl, CURLOPT_BUFFERSIZE, long(256 * 1024));
    set_trust(api, curl);
    std::string const method(request.method);
    if (method == "GET") {
        api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (!request.body.empty()) {
            api.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        }
    }
    CURLcode const rc = api.easy_perform(curl);
    return finish(rc, std::move(in));
}

}
