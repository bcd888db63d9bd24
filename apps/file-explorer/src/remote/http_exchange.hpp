// One HTTPS request through libcurl, the way every remote file request is sent: Basic
// authentication, no redirects followed, our user agent, the system's or SSL_CERT_FILE's trust,
// connection and stall timeouts, and body limits enforced as the bytes arrive.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::remote {

inline constexpr std::string_view user_agent = "Zarn-Files/0.2";

// A dead server must not hang the operation forever: connecting gives up after `connect`, and a
// request that receives nothing (not one byte per second) for `stall` is abandoned. There is no
// overall deadline, so a large download on a slow but live link still completes.
struct TransportLimits {
    std::chrono::milliseconds connect { std::chrono::seconds(15) };
    std::chrono::milliseconds stall { std::chrono::seconds(30) };
};

struct Credentials {
    std::string username;
    std::string password;
};

struct HttpRequest {
    std::string_view method;
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::string_view body;            // sent when not empty
    // The response body is kept up to this many bytes when the status is 2xx; without a limit
    // the body is not read at all.
    std::optional<std::size_t> body_limit;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

enum class TransportFailure {
    Connection, // nothing usable arrived: connection, TLS or timeout before the status line
    Read,       // the status arrived but the body broke off or stalled
    TooLarge,   // a declared or received body over the limit
};

using HttpResult = std::expected<HttpResponse, TransportFailure>;

[[nodiscard]] HttpResult exchange(HttpRequest const& request, Credentials const& credentials,
    TransportLimits const& limits);

}
