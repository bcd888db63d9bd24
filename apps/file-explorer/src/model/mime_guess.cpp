/*
 * Maps a file name's last extension to a MIME type by binary search in a built-in table sorted by
 * extension. guess_mime cuts the path to its last component, and mime_for_name takes the text
 * after the last dot. mime_for_extension lowercases it, searches the table, and remembers the last
 * answer for each thread.
 */
#include "model/mime_guess.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace file_explorer::model {

namespace {

struct MimeRow {
    std::string_view extension;
    std::string_view type;
};

constexpr MimeRow mime_rows[] = {
#include "model/mime_table.inc"
};

// The lower_bound search below depends on this order, and an unsorted table fails to build.
static_assert(std::is_sorted(std::begin(mime_rows), std::end(mime_rows),
                  [](MimeRow const& a, MimeRow const& b) { return a.extension < b.extension; }),
    "mime_table.inc must stay sorted by extension");

constexpr std::size_t longest_extension = 16;

}

std::string_view mime_for_extension(std::string_view extension)
{
    // Extensions longer than 16 bytes are never looked up, which also keeps the fixed 16-byte
    // buffers below in range.
    if (extension.empty() || extension.size() > longest_extension)
        return octet_stream_mime;
    // The items of a large folder mostly repeat a few extensions: the last one asked on this
    // thread is answered without the search.
    struct Last {
        std::array<char, longest_extension> extension {};
        std::size_t size = 0;
        std::string_view type;
    };
    thread_local Last last;
    // The cache compares the extension as asked, before lowercasing, so "JPG" after "jpg" searches
    // again. Each thread has its own cache, so no lock is taken.
    if (extension.size() == last.size && std::equal(extension.begin(), extension.end(), last.extension.begin()))
        return last.type;
    std::array<char, longest_extension> lower {};
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = extension[i];
        // Only ASCII capitals are folded; every other byte, including UTF-8 sequences, passes
        // unchanged.
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view key(lower.data(), extension.size());
    auto it = std::lower_bound(std::begin(mime_rows), std::end(mime_rows), key,
        [](MimeRow const& row, std::string_view k) { return row.extension < k; });
    // lower_bound gives the first row not less than the key, and only an exact match counts. A key
    // with no row of its own therefore gets octet_stream_mime even when the search lands on a
    // longer extension it prefixes.
    std::string_view const type = it == std::end(mime_rows) || it->extension != key ? octet_stream_mime : it->type;
    std::copy(extension.begin(), extension.end(), last.extension.begin());
    last.size = extension.size();
    last.type = type;
    return type;
}

std::string_view guess_mime(std::filesystem::path const& path)
{
    // The native string avoids building path objects for filename() and extension().
    std::string_view const s = path.native();
    // Only '/' separates components here. For "/a/b.tar.gz" the name is "b.tar.gz" and the
    // extension is "gz".
    auto const slash = s.rfind('/');
    return mime_for_name(slash == std::string_view::npos ? s : s.substr(slash + 1));
}

std::string_view mime_for_name(std::string_view name)
{
    // A trailing dot, as in "name.", gives an empty extension, which mime_for_extension answers
    // with octet_stream_mime.
    auto const dot = name.rfind('.');
    // No dot, or only a leading one (".bashrc"): no extension.
    if (dot == std::string_view::npos || dot == 0)
        return octet_stream_mime;
    return mime_for_extension(name.substr(dot + 1));
}

}
