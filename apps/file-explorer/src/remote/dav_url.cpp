/*
 * Wraps a libcurl URL handle as DavUrl, with every libcurl call going through curl_library. parse
 * reads an absolute address, and resolve applies a reference to a copy of it. The getters read
 * parts back through part, which treats any failure as absent. Copies duplicate the handle, and
 * the Free deleter cleans it up. escape_segment percent-encodes one path segment.
 */
#include "remote/dav_url.hpp"

#include "remote/curl_library.hpp"

#include <algorithm>
#include <cctype>

namespace file_explorer::remote {

namespace {

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0)
{
    char* value = nullptr;
    // A null handle, a libcurl error or a null value all give nullopt. A returned string is copied
    // and then freed with curl_free, as libcurl allocated it.
    if (!handle || curl_library()->url_get(handle, which, &value, flags) != CURLUE_OK || !value)
        return std::nullopt;
    std::string text(value);
    curl_library()->free(value);
    return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    // Differing lengths compare unequal; bytes go through unsigned char so tolower never sees a
    // negative value.
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}

void DavUrl::Free::operator()(Curl_URL* handle) const { curl_library()->url_cleanup(handle); }

DavUrl::DavUrl(Curl_URL* handle)
    : m_handle(handle)
{
}

// A copy gets its own duplicated handle, so the two can be changed and destroyed apart; a null
// handle copies as null.
DavUrl::DavUrl(DavUrl const& other)
    : m_handle(other.m_handle ? curl_library()->url_dup(other.m_handle.get()) : nullptr)
{
}

DavUrl& DavUrl::operator=(DavUrl const& other)
{
    if (this != &other)
        m_handle.reset(other.m_handle ? curl_library()->url_dup(other.m_handle.get()) : nullptr);
    return *this;
}

DavUrl::~DavUrl() = default;

std::optional<DavUrl> DavUrl::parse(std::string_view absolute)
{
    std::string const text(absolute);
    // An embedded NUL would cut the text short once passed as a C string, so such text is refused.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    CurlLibrary const* curl = curl_library();
    CURLU* handle = curl ? curl->url() : nullptr;
    if (!handle)
        return std::nullopt;
    // The handle is owned before url_set, so a rejected address still frees it on return.
    DavUrl url(handle);
    // CURLU_NON_SUPPORT_SCHEME accepts schemes this libcurl build does not itself support.
    if (curl->url_set(handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return url;
}

std::optional<DavUrl> DavUrl::resolve(std::string_view reference) const
{
    std::string const text(reference);
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    DavUrl url(*this);
    if (!url.m_handle)
        return std::nullopt;
    if (curl_library()->url_set(url.m_handle.get(), CURLUPART_URL, text.c_str(),
            CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return std::nullopt;
    return url;
}

std::string DavUrl::text() const { return part(m_handle.get(), CURLUPART_URL).value_or(""); }
std::string DavUrl::scheme() const { return part(m_handle.get(), CURLUPART_SCHEME).value_or(""); }
std::string DavUrl::host() const { return part(m_handle.get(), CURLUPART_HOST).value_or(""); }
std::string DavUrl::port() const { return part(m_handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or(""); }
// With no path, "/" is returned.
std::string DavUrl::path() const { return part(m_handle.get(), CURLUPART_PATH).value_or("/"); }

bool DavUrl::has_user_info() const
{
    return part(m_handle.get(), CURLUPART_USER) || part(m_handle.get(), CURLUPART_PASSWORD)
        || part(m_handle.get(), CURLUPART_OPTIONS);
}

bool DavUrl::has_query_or_fragment() const
{
    return part(m_handle.get(), CURLUPART_QUERY) || part(m_handle.get(), CURLUPART_FRAGMENT);
}

bool DavUrl::has_explicit_port() const { return part(m_handle.get(), CURLUPART_PORT).has_value(); }

bool DavUrl::set_path(std::string const& path)
{
    // Flags of 0 mean the path is stored as given, with no encoding added.
    return m_handle && curl_library()->url_set(m_handle.get(), CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK;
}

bool DavUrl::same_origin(DavUrl const& other) const
{
    return equal_ignoring_case(scheme(), other.scheme()) && equal_ignoring_case(host(), other.host())
        && port() == other.port();
}

std::string escape_segment(std::string_view segment)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (unsigned char c : segment) {
        // Only unreserved characters pass; every other byte becomes % and two upper-case hex
        // digits. So "a b/" becomes "a%20b%2F", where a space, 0x20, gives digits 2 and 0.
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

}
