#include "share_link.hpp"

namespace workspace {

namespace {

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> hex_bytes(std::string_view hex)
{
    if (hex.size() != 2 * N)
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::array<std::uint8_t, N> out {};
    for (std::size_t i = 0; i < N; ++i) {
        int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out[i] = std::uint8_t(hi * 16 + lo);
    }
    return out;
}

}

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
    auto grant = hex_bytes<16>(uuid);
    auto secret = hex_bytes<32>(text.substr(37));
    if (!grant || !secret)
        return std::nullopt;
    return ShareLinkParts { *grant, *secret };
}

}
