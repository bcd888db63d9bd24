#include "media_properties.hpp"

#include <cstdint>

namespace workspace {

namespace {

std::uint32_t be16(std::string_view s, std::size_t at) { return (std::uint8_t(s[at]) << 8) | std::uint8_t(s[at + 1]); }
std::uint32_t le16(std::string_view s, std::size_t at) { return (std::uint8_t(s[at + 1]) << 8) | std::uint8_t(s[at]); }
std::uint32_t be32(std::string_view s, std::size_t at) { return (be16(s, at) << 16) | be16(s, at + 2); }

MediaProperties sides(std::uint32_t width, std::uint32_t height)
{
    MediaProperties m;
    if (width == 0 || height == 0)
        return m;
    m.image_width = width;
    m.image_height = height;
    return m;
}

MediaProperties jpeg(std::string_view s)
{
    std::size_t at = 2;
    while (at + 9 <= s.size()) {
        if (std::uint8_t(s[at]) != 0xff)
            return {};
        std::uint8_t const marker = std::uint8_t(s[at + 1]);
        if (marker == 0xff) {
            ++at;
            continue;
        }
        bool const frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame)
            return sides(be16(s, at + 7), be16(s, at + 5));
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        at += 2 + be16(s, at + 2);
    }
    return {};
}

}

MediaProperties media_properties(std::string_view head)
{
    if (head.size() >= 24 && head.substr(0, 8) == "\x89PNG\r\n\x1a\n" && head.substr(12, 4) == "IHDR")
        return sides(be32(head, 16), be32(head, 20));
    if (head.size() >= 10 && (head.substr(0, 6) == "GIF87a" || head.substr(0, 6) == "GIF89a"))
        return sides(le16(head, 6), le16(head, 8));
    if (head.size() >= 4 && std::uint8_t(head[0]) == 0xff && std::uint8_t(head[1]) == 0xd8)
        return jpeg(head);
    return {};
}

}
