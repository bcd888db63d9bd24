/*
 * Converts between a trash entry's origin and the text of its info file. Paths are percent-encoded
 * on the Path line, and the deletion date is written and read as a local time without zone.
 * Parsing reads only the [Trash Info] group and ignores other groups, comments and unknown keys.
 */
#include "platform/services/trash/trash_info.hpp"
#include "platform/ui/hex.hpp"

#include <cstdio>

namespace platform::services {

namespace {

bool unreserved(unsigned char c)
{
    // The URI unreserved characters plus '/', so path separators stay readable.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == '~' || c == '/';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::time_t> parse_date(std::string_view text)
{
    // Only the first 19 characters, the YYYY-MM-DDThh:mm:ss part, are read, so anything after
    // them, such as fractions or a zone, is ignored.
    if (text.size() < 19)
        return std::nullopt;
    std::string const s(text.substr(0, 19));
    std::tm tm {};
    char t = 0;
    char d1 = 0, d2 = 0, c1 = 0, c2 = 0;
    if (std::sscanf(s.c_str(), "%4d%c%2d%c%2d%c%2d%c%2d%c%2d", &tm.tm_year, &d1, &tm.tm_mon, &d2, &tm.tm_mday, &t,
            &tm.tm_hour, &c1, &tm.tm_min, &c2, &tm.tm_sec)
            != 11
        || d1 != '-' || d2 != '-' || t != 'T' || c1 != ':' || c2 != ':')
        return std::nullopt;
    // A second of 60 is let through for leap seconds; the day is checked only against 31, and
    // mktime rolls a date such as February 31 into March.
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59
        || tm.tm_sec > 60 || tm.tm_hour < 0 || tm.tm_min < 0 || tm.tm_sec < 0)
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // -1 lets mktime work out daylight saving, since the stored time is local with no zone.
    tm.tm_isdst = -1;
    std::time_t const when = std::mktime(&tm);
    if (when == static_cast<std::time_t>(-1))
        return std::nullopt;
    return when;
}

}

std::string percent_encode(std::string_view raw)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (char ch : raw) {
        auto const c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            // Two uppercase hex digits, so a space becomes %20 and byte 0xE9 becomes %E9.
            out += digits[c & 0xF];
        }
    }
    return out;
}

std::optional<std::string> percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two more characters; for "%4" at the end, i + 2 equals the size, so it
        // is rejected.
        if (i + 2 >= text.size())
            return std::nullopt;
        int const hi = platform::hex_digit_value(text[i + 1]);
        int const lo = platform::hex_digit_value(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // A path with an embedded NUL could not be passed to the C file calls, so an encoded %00 fails
    // the whole decode.
    if (out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

std::string format_trash_info(std::string_view path, std::string_view deletion_date)
{
    std::string out = "[Trash Info]\nPath=";
    out += percent_encode(path);
    out += "\nDeletionDate=";
    out += deletion_date;
    out += '\n';
    return out;
}

std::string format_deletion_date(std::time_t when)
{
    std::tm tm {};
    localtime_r(&when, &tm);
    char buffer[32];
    // The same format that parse_date reads back, in local time, so a round trip keeps the value.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    return buffer;
}

std::optional<TrashInfo> parse_trash_info(std::string_view text, std::string* why)
{
    auto fail = [why](char const* reason) -> std::optional<TrashInfo> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    bool seen_header = false;
    bool in_group = false;
    std::optional<std::string> path;
    std::optional<std::string> date;
    while (!text.empty()) {
        std::size_t const end = text.find('\n');
        // trim also drops a trailing '\r', so files with CRLF line ends parse the same.
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Any other group header ends the [Trash Info] group, and keys inside that other group
            // are skipped.
            in_group = line == "[Trash Info]";
            if (in_group) {
                if (seen_header)
                    return fail("the [Trash Info] group appears twice");
                seen_header = true;
            }
            continue;
        }
        if (!in_group)
            continue;
        std::size_t const eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view const key = trim(line.substr(0, eq));
        std::string_view const value = trim(line.substr(eq + 1));
        if (key == "Path") {
            if (path)
                return fail("the info file names more than one Path");
            auto decoded = percent_decode(value);
            // A Path that decodes to nothing is as unusable as a bad escape.
            if (!decoded || decoded->empty())
                return fail("the info file has a malformed Path");
            path = std::move(*decoded);
        } else if (key == "DeletionDate") {
            if (date)
                return fail("the info file names more than one DeletionDate");
            date = std::string(value);
        }
    }
    if (!seen_header)
        return fail("the info file lacks the [Trash Info] header");
    if (!path)
        return fail("the info file has no Path");
    TrashInfo info;
    info.path = std::move(*path);
    if (date) {
        // An unreadable date keeps its text in deletion_date while deleted_at stays empty.
        info.deleted_at = parse_date(*date);
        info.deletion_date = std::move(*date);
    }
    return info;
}

}
