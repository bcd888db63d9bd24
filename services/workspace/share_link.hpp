// The text of a share link: the scheme, the grant id and the link's secret. Only the secret's
// hash is stored, so the catalog alone cannot redeem a link.
#pragma once

#include "ids.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace workspace {

// Desktops hand links of this scheme to `files-workspace open-link`.
inline constexpr std::string_view share_link_scheme = "zarn-share";

struct ShareLinkParts {
    Id grant {};
    Digest secret {};
};

// "zarn-share://<grant id, hyphenated>/<secret, 64 hex digits>"
[[nodiscard]] std::string format_share_link(ShareLinkParts const& parts);
// Exactly that form (hex in either case); anything else is not a link of ours.
[[nodiscard]] std::optional<ShareLinkParts> parse_share_link(std::string_view text);

}
