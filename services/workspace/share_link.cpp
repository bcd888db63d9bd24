/*
 * Writes and reads the text of share links. Parsing accepts only the hyphenated 36-character uuid
 * form followed by the secret; anything else gives nothing.
 */
#include "share_link.hpp"

namespace workspace {

std::string format_share_link(ShareLinkParts const& parts)
{
    return std::string(share_link_scheme) + "://" + format_uuid(parts.grant) + "/" + to_hex(parts.secret);
}

std::optional<ShareLinkParts> parse_share_link(std::string_view text)
{
    std::string const prefix = std::string(share_link_scheme) + "://";
    if (!text.starts_with(prefix))
        return std::nullopt;
    text.remove_prefix(prefix.size());
    auto const slash = text.find('/');
    // The slash must come right after 36 characters, which also bounds every read in the loop
    // below.
    if (slash != 36)
        return std::nullopt;
    std::string uuid;
    for (std::size_t i = 0; i < 36; ++i) {
        bool const hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if ((text[i] == '-') != hyphen_place)
            return std::nullopt;
        if (!hyphen_place)
            uuid.push_back(text[i]);
    }
    auto grant = bytes_from_hex<16>(uuid);
    auto secret = bytes_from_hex<32>(text.substr(37));
    if (!grant || !secret)
        return std::nullopt;
    return ShareLinkParts { *grant, *secret };
}

}
