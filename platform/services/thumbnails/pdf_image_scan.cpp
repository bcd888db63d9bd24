/*
 * Counts a PDF's image objects and finds the largest pixel count they declare, by searching text
 * instead of parsing. scan_range finds each "/Subtype /Image". enclosing_dictionary then cuts out
 * the << >> dictionary around it, looking no further than `window` bytes either way, and
 * integer_after reads /Width and /Height from that dictionary. Results add up in one PdfImageScan.
 * The descriptor version feeds scan_range overlapping pieces read with pread, so it never moves
 * the file offset.
 */
#include "platform/services/thumbnails/pdf_image_scan.hpp"

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace platform::services {

namespace {

// An image dictionary is far shorter than this; a match is looked at within this much on either side.
constexpr std::size_t window = 4096;
// Bytes scanned per read. The buffer also holds one window before and one after this.
constexpr std::size_t chunk = 1 << 20;

// Whitespace and PDF delimiters, NUL included. A name matches only when one of these follows it,
// so "/Width" does not match inside "/Widths".
bool is_delimiter(char c)
{
    return std::string_view(" \t\r\n\f/<>[](){}%", 15).find(c) != std::string_view::npos || c == '\0';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

// The integer after `/Name` in `dict`; nothing when missing, given by reference or unreasonably long.
std::optional<std::uint64_t> integer_after(std::string_view dict, std::string_view name)
{
    // Every occurrence of the name is tried in turn, so a longer name that merely starts the same
    // way does not end the search.
    for (std::size_t at = dict.find(name); at != std::string_view::npos; at = dict.find(name, at + 1)) {
        std::size_t pos = at + name.size();
        if (pos < dict.size() && !is_delimiter(dict[pos]))
            continue;
        while (pos < dict.size() && is_space(dict[pos]))
            ++pos;
        std::size_t const digits_start = pos;
        std::uint64_t value = 0;
        // At most 12 digits are read, so a longer number counts as unknown instead of overflowing.
        while (pos < dict.size() && dict[pos] >= '0' && dict[pos] <= '9' && pos - digits_start < 12)
            value = value * 10 + std::uint64_t(dict[pos++] - '0');
        // No digits at all (a name or an array follows), or more than 12 digits, means unknown.
        if (pos == digits_start || (pos < dict.size() && dict[pos] >= '0' && dict[pos] <= '9'))
            return std::nullopt;
        // "12 0 R" is a reference to an object elsewhere.
        std::size_t next = pos;
        while (next < dict.size() && is_space(dict[next]))
            ++next;
        // E.g. "/Width 12 0 R" reads 12, then sees the digit 0 and returns nothing.
        if (next < dict.size() && dict[next] >= '0' && dict[next] <= '9')
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// The dictionary around `at`: back to its unmatched "<<", forward to the ">>" that closes it.
std::optional<std::string_view> enclosing_dictionary(std::string_view text, std::size_t at)
{
    int depth = 0;
    std::size_t start = std::string_view::npos;
    std::ptrdiff_t const limit = at > window ? std::ptrdiff_t(at - window) : 0;
    // Walks backward: each ">>" passed opens a nested level to skip, and a "<<" met at depth 0 is
    // the start. The search gives up once it reaches the window limit.
    for (std::ptrdiff_t i = std::ptrdiff_t(at) - 1; i > limit;) {
        if (text[i] == '>' && text[i - 1] == '>') {
            ++depth, i -= 2;
        } else if (text[i] == '<' && text[i - 1] == '<') {
            if (depth-- == 0) {
                start = std::size_t(i - 1);
                break;
            }
            i -= 2;
        } else {
            --i;
        }
    }
    if (start == std::string_view::npos)
        return std::nullopt;
    depth = 0;
    // Forward from `at`, the first ">>" at depth 0 closes the dictionary. E.g. in "<< /A << /B 1
    // >> /Subtype /Image >>", the inner pair is skipped on the way back and is not met going
    // forward.
    for (std::size_t i = at; i + 1 < text.size() && i - at < window; ++i) {
        if (text[i] == '<' && text[i + 1] == '<')
            ++depth, ++i;
        else if (text[i] == '>' && text[i + 1] == '>') {
            if (depth-- == 0)
                return text.substr(start, i + 2 - start);
            ++i;
        }
    }
    return std::nullopt;
}

// Looks at every "/Subtype /Image" that starts in [from, to) of `text`.
void scan_range(std::string_view text, std::size_t from, std::size_t to, PdfImageScan& scan)
{
    constexpr std::string_view image = "/Image";
    // Only matches that start before `to` are taken, though their dictionary may run past it. This
    // lets each piece of a file scan just its own range while still seeing the text around it.
    for (std::size_t at = text.find(image, from); at != std::string_view::npos && at < to; at = text.find(image, at + 1)) {
        std::size_t const end = at + image.size();
        if (end < text.size() && !is_delimiter(text[end]))
            continue; // /ImageB, /ImageC and /ImageI are procedure set names
        std::size_t before = at;
        while (before > 0 && is_space(text[before - 1]))
            --before;
        // Only "/Subtype" followed by optional whitespace counts, so /Image used as another key's
        // value is ignored.
        if (before < 8 || text.substr(before - 8, 8) != "/Subtype")
            continue;
        auto dict = enclosing_dictionary(text, at);
        // An image counts even when its dictionary cannot be delimited; only its size is then
        // unknown.
        ++scan.images;
        if (!dict)
            continue;
        auto const width = integer_after(*dict, "/Width");
        auto const height = integer_after(*dict, "/Height");
        // A size that is missing, given by reference or too long leaves largest_pixels unchanged.
        if (width && height)
            scan.largest_pixels = std::max(scan.largest_pixels, *width * *height);
    }
}

}

PdfImageScan scan_pdf_images(std::span<std::uint8_t const> bytes)
{
    PdfImageScan scan;
    std::string_view const text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    scan_range(text, 0, text.size(), scan);
    return scan;
}

Result<PdfImageScan> scan_pdf_images(int fd)
{
    PdfImageScan scan;
    std::vector<char> buffer(chunk + 2 * window);
    // Each piece starts a window before the range it scans, so dictionaries that cross a boundary are whole.
    for (std::uint64_t offset = 0;; offset += chunk) {
        // E.g. the piece at offset 1 MiB reads from 1 MiB − 4096; the first piece has no lead.
        std::uint64_t const read_from = offset >= window ? offset - window : 0;
        std::size_t got = 0;
        // Repeated pread calls fill the buffer until it is full or the file ends, retrying on
        // EINTR.
        while (got < buffer.size()) {
            ssize_t const n = ::pread(fd, buffer.data() + got, buffer.size() - got, off_t(read_from + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return error(std::strerror(errno));
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        std::size_t const lead = std::size_t(offset - read_from);
        // The lead is the bytes before `offset`. When nothing past the lead was read, the file is
        // done.
        if (got <= lead)
            return scan;
        std::string_view const text(buffer.data(), got);
        // The piece scans only its own chunk. The window read after the chunk is there so that
        // dictionaries near its end can close.
        scan_range(text, lead, std::min(got, lead + chunk), scan);
        // A short fill means the end of the file fell inside this piece.
        if (got < buffer.size())
            return scan;
    }
}

}
