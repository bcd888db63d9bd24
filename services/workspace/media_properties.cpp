/*
 * Reads image sides and PDF page counts from the first and, for PDFs, last bytes of a file, and
 * pulls out a thumbnail the file already carries. media_properties tells the format by its magic
 * bytes and hands JPEGs to a segment walker, PNG and GIF headers to fixed offsets, and PDFs to a
 * text search over head and tail. embedded_thumbnail first looks for an EXIF thumbnail in a JPEG,
 * then falls back to media_properties to accept a small whole picture. Nothing is kept between
 * calls, and any format or field not found leaves its property absent.
 */
#include "media_properties.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace workspace {

namespace {

// Byte readers with no bounds check, so callers must prove the bytes exist; for bytes 0x01 0x02,
// be16 gives 258 and le16 gives 513.
std::uint32_t be16(std::string_view s, std::size_t at) { return (std::uint8_t(s[at]) << 8) | std::uint8_t(s[at + 1]); }
std::uint32_t le16(std::string_view s, std::size_t at) { return (std::uint8_t(s[at + 1]) << 8) | std::uint8_t(s[at]); }
std::uint32_t be32(std::string_view s, std::size_t at) { return (be16(s, at) << 16) | be16(s, at + 2); }
std::uint32_t le32(std::string_view s, std::size_t at) { return (le16(s, at + 2) << 16) | le16(s, at); }

// A zero width or height leaves both sides absent, so any() stays false and no zero side is
// reported.
MediaProperties sides(std::uint32_t width, std::uint32_t height)
{
    // Both sides are always set or absent together, which embedded_thumbnail relies on when it
    // tests only the width.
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
    // Nine bytes must remain so a frame header's height at at+5 and width at at+7 can be read
    // before the branch that needs them.
    while (at + 9 <= s.size()) {
        if (std::uint8_t(s[at]) != 0xff)
            return {};
        std::uint8_t const marker = std::uint8_t(s[at + 1]);
        // A 0xff after 0xff is fill padding, so the walk moves one byte and reads the marker
        // again.
        if (marker == 0xff) {
            ++at;
            continue;
        }
        // Start-of-frame markers are 0xC0 to 0xCF, leaving out 0xC4, 0xC8 and 0xCC, which share
        // that range but carry no frame header.
        bool const frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame)
            return sides(be16(s, at + 7), be16(s, at + 5));
        // SOI and the restart markers RST0 to RST7 have no length field, so only the two marker
        // bytes are skipped.
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        // A segment length counts its own two bytes but not the marker; a length of 16 at offset
        // 20 moves on to offset 38.
        at += 2 + be16(s, at + 2);
    }
    return {};
}

bool is_pdf(std::string_view head) { return head.starts_with("%PDF-"); }

bool pdf_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

// The integer after `key` inside `object`, skipping white space.
std::optional<std::uint32_t> integer_after(std::string_view object, std::string_view key)
{
    for (std::size_t at = object.find(key); at != std::string_view::npos; at = object.find(key, at + 1)) {
        std::size_t i = at + key.size();
        // "/N" must not be the start of a longer name such as "/Names".
        if (i < object.size() && !pdf_space(object[i]) && object[i] != '/')
            continue;
        while (i < object.size() && pdf_space(object[i]))
            ++i;
        std::uint32_t value = 0;
        // from_chars stops at the first non-digit, so "/Count 12/Kids" gives 12; an empty match
        // moves on to the key's next occurrence.
        auto const [end, ec] = std::from_chars(object.data() + i, object.data() + object.size(), value);
        if (ec == std::errc() && end != object.data() + i)
            return value;
    }
    return std::nullopt;
}

// The object around `at`: from the "obj" before it to the "endobj" after it.
std::string_view object_around(std::string_view text, std::size_t at)
{
    // Either end that is not found widens the slice to the start or the end of the text.
    std::size_t const begin = text.rfind("obj", at);
    std::size_t const end = text.find("endobj", at);
    std::size_t const from = begin == std::string_view::npos ? 0 : begin;
    return text.substr(from, (end == std::string_view::npos ? text.size() : end) - from);
}

// The page count of a PDF from a linearized file's first dictionary, else from the root page tree
// node ("/Type /Pages" without a "/Parent") when it lies in the bytes at hand; objects packed in
// compressed streams are not looked into.
std::optional<std::uint32_t> pdf_pages(std::string_view head, std::string_view tail)
{
    // The linearization dictionary is looked for only in the first 1024 bytes; when its ">>" is
    // missing, substr clamps the npos length to the rest of those bytes.
    std::string_view const start = head.substr(0, 1024);
    if (auto lin = start.find("/Linearized"); lin != std::string_view::npos) {
        std::string_view const dict = start.substr(lin, start.find(">>", lin) - lin);
        if (auto n = integer_after(dict, "/N"); n && *n > 0)
            return n;
    }
    // The tail is searched before the head; each "/Type" found is tried in turn until a root page
    // tree with a positive count is found.
    for (std::string_view text : { tail, head }) {
        for (std::size_t at = text.find("/Type"); at != std::string_view::npos; at = text.find("/Type", at + 1)) {
            std::size_t i = at + 5;
            while (i < text.size() && pdf_space(text[i]))
                ++i;
            // Exactly "/Pages" is needed; "/Page" does not match, and a following letter or digit
            // marks a longer name.
            if (text.substr(i, 6) != "/Pages" || (i + 6 < text.size() && std::isalnum(std::uint8_t(text[i + 6]))))
                continue;
            std::string_view const object = object_around(text, at);
            // A node with "/Parent" is an inner page tree node whose count covers only its own
            // subtree.
            if (object.find("/Parent") != std::string_view::npos)
                continue;
            if (auto count = integer_after(object, "/Count"); count && *count > 0)
                return count;
        }
    }
    return std::nullopt;
}

// The JPEG that an EXIF block's second image directory points at, when it lies in `head`.
std::optional<std::string> exif_thumbnail(std::string_view s)
{
    std::size_t at = 2;
    // Only segments before the start of scan (0xDA) are walked, since entropy-coded data follows
    // it.
    while (at + 4 <= s.size() && std::uint8_t(s[at]) == 0xff) {
        std::uint8_t const marker = std::uint8_t(s[at + 1]);
        std::size_t const length = be16(s, at + 2);
        if (marker == 0xda || length < 2)
            return std::nullopt;
        // An APP1 segment whose payload begins "Exif\0\0" holds a TIFF block 10 bytes after the
        // marker: 2 marker bytes, 2 length bytes and 6 identifier bytes.
        if (marker == 0xe1 && at + 2 + length <= s.size() && s.substr(at + 4, 6) == std::string_view("Exif\0\0", 6)) {
            // The length counts its 2 own bytes and the 6 identifier bytes, so the TIFF block is
            // length - 8 bytes long.
            std::string_view const tiff = s.substr(at + 10, length - 8);
            if (tiff.size() < 8)
                return std::nullopt;
            // "II" marks a little-endian TIFF block; any other start is read big-endian.
            bool const little = tiff.starts_with("II");
            auto u16 = [&](std::size_t p) { return little ? le16(tiff, p) : be16(tiff, p); };
            auto u32 = [&](std::size_t p) { return little ? le32(tiff, p) : be32(tiff, p); };
            std::size_t ifd = u32(4);
            if (ifd + 2 > tiff.size())
                return std::nullopt;
            std::size_t const entries = u16(ifd);
            // Each directory entry is 12 bytes and the next directory's offset follows them; IFD0
            // at 8 with 5 entries puts that offset at 8 + 2 + 60 = 70.
            std::size_t const next_at = ifd + 2 + entries * 12;
            if (next_at + 4 > tiff.size())
                return std::nullopt;
            std::size_t const ifd1 = u32(next_at);
            if (ifd1 == 0 || ifd1 + 2 > tiff.size())
                return std::nullopt;
            std::optional<std::size_t> offset, size;
            // Tag 0x0201 holds the thumbnail's offset and 0x0202 its byte length, each read from
            // the entry's value field at e+8.
            for (std::size_t k = 0, n = u16(ifd1); k < n && ifd1 + 2 + k * 12 + 12 <= tiff.size(); ++k) {
                std::size_t const e = ifd1 + 2 + k * 12;
                if (u16(e) == 0x0201)
                    offset = u32(e + 8);
                if (u16(e) == 0x0202)
                    size = u32(e + 8);
            }
            // The size is compared with tiff.size() - offset so a huge offset plus size cannot
            // wrap past the bounds check.
            if (!offset || !size || *size < 4 || *offset > tiff.size() || *size > tiff.size() - *offset)
                return std::nullopt;
            std::string_view const jpeg = tiff.substr(*offset, *size);
            // A size of at least 4 makes both bytes present; the thumbnail must begin with the
            // JPEG SOI marker.
            if (std::uint8_t(jpeg[0]) != 0xff || std::uint8_t(jpeg[1]) != 0xd8)
                return std::nullopt;
            return std::string(jpeg);
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}

// Formats are tried in order PNG, GIF, JPEG, then PDF, and each needs enough head bytes for the
// fields it reads.
MediaProperties media_properties(std::string_view head, std::string_view tail)
{
    // PNG's IHDR chunk begins at 12, with a big-endian width at 16 and height at 20, so 24 bytes
    // are needed.
    if (head.size() >= 24 && head.substr(0, 8) == "\x89PNG\r\n\x1a\n" && head.substr(12, 4) == "IHDR")
        return sides(be32(head, 16), be32(head, 20));
    // GIF's logical screen width and height follow the 6-byte signature as little-endian 16-bit
    // values.
    if (head.size() >= 10 && (head.substr(0, 6) == "GIF87a" || head.substr(0, 6) == "GIF89a"))
        return sides(le16(head, 6), le16(head, 8));
    if (head.size() >= 4 && std::uint8_t(head[0]) == 0xff && std::uint8_t(head[1]) == 0xd8)
        return jpeg(head);
    if (is_pdf(head)) {
        MediaProperties m;
        // An empty tail means the head holds the whole file, so the head is searched in place of
        // the tail.
        m.page_count = pdf_pages(head, tail.empty() ? head : tail);
        return m;
    }
    return {};
}

std::optional<std::string> embedded_thumbnail(std::string_view head, bool whole)
{
    if (head.size() >= 4 && std::uint8_t(head[0]) == 0xff && std::uint8_t(head[1]) == 0xd8) {
        if (auto thumb = exif_thumbnail(head))
            return thumb;
    }
    // A small picture is its own thumbnail.
    constexpr std::uint32_t largest_side = 512;
    MediaProperties const m = media_properties(head);
    // Only a whole file is returned as its own thumbnail, so truncated bytes are never passed on;
    // the height is set whenever the width is.
    if (whole && m.image_width && *m.image_width <= largest_side && *m.image_height <= largest_side)
        return std::string(head);
    return std::nullopt;
}

}
