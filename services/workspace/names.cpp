/*
 * Decides whether a string may name an item in the workspace. name_error checks in a fixed order:
 * empty, "." or "..", more than 255 bytes, a '/' or NUL, then UTF-8 validity. It answers the errno
 * of the first failed check, and is_valid_utf8 decodes each multi-byte sequence to reject
 * malformed ones.
 */
#include "names.hpp"

#include <cerrno>
#include <cstdint>

namespace workspace {

bool is_valid_utf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        auto const c = std::uint8_t(s[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 110xxxxx, 1110xxxx and 11110xxx start 2, 3 and 4-byte sequences; a stray
        // continuation byte or 0xF8 and above fails.
        if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // All continuation bytes must lie within the string; a lone 0xC3 at the end has i + 1
        // equal to the size and fails.
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto const b = std::uint8_t(s[i + k]);
            if ((b & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10ffff
            || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

int name_error(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return EINVAL;
    // The limit counts bytes, not characters, so 128 two-byte characters are already too long.
    if (name.size() > 255)
        return ENAMETOOLONG;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return EINVAL;
    if (!is_valid_utf8(name))
        return EILSEQ;
    return 0;
}

}
