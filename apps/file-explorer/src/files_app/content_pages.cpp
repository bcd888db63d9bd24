/*
 * Builds the titles and detail texts of the loading and load-error pages. Paths and error messages
 * are cut to a character budget before they fill their translated templates. Every cut counts
 * characters through char_starts, which records where each one begins, so a cut never lands inside
 * a multi-byte sequence.
 */
#include "files_app/content_pages.hpp"

#include "i18n/i18n.hpp"
#include "model/utf8.hpp"

#include <unicode/utf8.h>

#include <vector>

namespace file_explorer::files_app {

namespace {

// Byte offsets where each character starts (a stray byte counts as one character).
std::vector<std::size_t> char_starts(std::string_view text)
{
    std::vector<std::size_t> starts;
    auto const* s = reinterpret_cast<uint8_t const*>(text.data());
    int32_t i = 0;
    auto const length = static_cast<int32_t>(text.size());
    while (i < length) {
        starts.push_back(static_cast<std::size_t>(i));
        UChar32 c;
        // U8_NEXT moves i past one code point, or past an ill-formed sequence, and always by at
        // least one byte, so the loop ends.
        U8_NEXT(s, i, length, c);
        (void)c;
    }
    return starts;
}

}

std::string truncate_chars(std::string_view text, std::size_t limit)
{
    auto starts = char_starts(text);
    // starts.size() is the character count, and starts[limit] is the byte offset where the first
    // character past the budget begins.
    if (starts.size() <= limit)
        return std::string(text);
    return std::string(text.substr(0, starts[limit]));
}

std::string shorten_path(std::string_view text, std::size_t limit)
{
    auto starts = char_starts(text);
    if (starts.size() <= limit)
        return std::string(text);
    if (limit == 0)
        return {};
    // With 40 characters and a limit of 36, the tail starts at character 40 − 35 = 5. The last 35
    // characters follow the ellipsis, 36 in all.
    return "…" + std::string(text.substr(starts[starts.size() - (limit - 1)]));
}

std::string error_excerpt(std::string_view load_error)
{
    auto colon = load_error.find(": ");
    auto rest = colon == std::string_view::npos ? load_error : load_error.substr(colon + 2);
    // A rest of 27 characters becomes its first 25 plus "…", 26 in all. A rest of exactly 26 stays
    // whole.
    if (char_starts(rest).size() > 26)
        return truncate_chars(rest, 25) + "…";
    return std::string(rest);
}

std::string display_path(std::filesystem::path const& path) { return model::lossy_utf8(path.native()); }

std::string loading_title() { return i18n::tr("files-loading-title"); }

std::string loading_detail(std::filesystem::path const& location)
{
    return i18n::tr_args("files-loading-detail", { { "path", shorten_path(display_path(location), 36) } });
}

std::string load_error_title() { return i18n::tr("files-load-error-title"); }

std::string load_error_detail(std::string_view load_error, std::filesystem::path const& location)
{
    return i18n::tr_args("files-load-error-detail",
        { { "error", error_excerpt(load_error) }, { "path", shorten_path(display_path(location), 22) } });
}

}
