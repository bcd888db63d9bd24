// The listing request's body and the reading of its multistatus answer into remote entries.
#pragma once

#include "remote/dav_url.hpp"
#include "remote/remote_entry.hpp"
#include "remote/remote_error.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace file_explorer::remote {

// Sent byte for byte: one line break after the declaration, nothing else between the elements.
inline constexpr std::string_view propfind_body =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname/><D:getcontentlength/><D:getcontenttype/>"
    "<D:getetag/><D:resourcetype/></D:prop></D:propfind>";

inline constexpr std::size_t listing_byte_limit = std::size_t(4) << 20;
inline constexpr std::size_t listing_entry_limit = 512;

// The entries of a depth-1 answer for `folder` (`root` or a folder below it), in document order:
// the answers of the root and of the folder itself and answers outside `root` are skipped, the
// 512th entry ends the listing. A document
// that is not UTF-8, not well-formed, declares a document type, or has an answer without an href
// or with an unusable name is invalid as a whole.
[[nodiscard]] RemoteResult<std::vector<RemoteEntry>> parse_propfind(std::string_view body, DavUrl const& root,
    std::optional<DavUrl> const& folder = std::nullopt);

// Bytes that form valid UTF-8.
bool is_utf8(std::string_view text);
// Has a C0 or C1 control character (or DEL); `text` is UTF-8.
bool has_control_characters(std::string_view text);
// The number of code points of UTF-8 `text`.
std::size_t character_count(std::string_view text);

}
