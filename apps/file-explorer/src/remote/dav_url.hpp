// URLs through libcurl's URL API: parsing absolute URLs, resolving references against a base,
// reading their parts and escaping path segments.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct Curl_URL;

namespace file_explorer::remote {

class DavUrl {
public:
    // An absolute URL; none when it does not parse (a scheme is required, never guessed).
    static std::optional<DavUrl> parse(std::string_view absolute);
    // `reference` resolved against this URL (an absolute reference stays as it is); spaces and
    // bytes outside ASCII are escaped as the parser does.
    std::optional<DavUrl> resolve(std::string_view reference) const;

    std::string text() const;
    std::string scheme() const;
    std::string host() const;     // empty when there is none
    std::string port() const;     // the explicit or default port
    std::string path() const;     // as written, escapes kept
    bool has_user_info() const;   // a user name or password
    bool has_query_or_fragment() const;
    bool has_explicit_port() const;
    // Replaces the path (already escaped).
    bool set_path(std::string const& path);
    // Scheme, host (ignoring case) and port are the same.
    bool same_origin(DavUrl const& other) const;

    DavUrl(DavUrl const& other);
    DavUrl& operator=(DavUrl const& other);
    DavUrl(DavUrl&&) noexcept = default;
    DavUrl& operator=(DavUrl&&) noexcept = default;
    ~DavUrl();

private:
    explicit DavUrl(Curl_URL* handle);
    struct Free {
        void operator()(Curl_URL* handle) const;
    };
    std::unique_ptr<Curl_URL, Free> m_handle;
};

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX.
std::string escape_segment(std::string_view segment);

}
