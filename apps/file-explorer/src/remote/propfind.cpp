/*
 * Reads a WebDAV multistatus answer into RemoteEntry values. The body must be valid UTF-8 and
 * parse with pugixml, and a body that carries a document type is refused. The code then walks each
 * "response" element in document order. read_response resolves each href against the root and
 * skips answers from another origin, answers outside the root's path, and the answers of the root
 * and of the listed folder. For every other answer it fills the name, folder flag, size, type,
 * etag and absolute href. One invalid answer fails the whole listing, while reaching
 * listing_entry_limit only stops the walk. Element names are compared by local name, so any
 * namespace prefix matches.
 */
#include "remote/propfind.hpp"

#include <pugixml.hpp>

#include <charconv>
#include <cstdint>

namespace file_explorer::remote {

namespace {

// The part after the last colon, so "D:href" and "href" both give "href"; the namespace URI itself
// is not compared.
std::string_view local_name(pugi::xml_node node)
{
    std::string_view name = node.name();
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Visits the elements below `top` in document order until `visit` answers false; iterative, so a
// deeply nested document cannot exhaust the stack.
template <class Visit>
void for_each_element(pugi::xml_node top, Visit visit)
{
    pugi::xml_node node = top.first_child();
    while (node) {
        if (node.type() == pugi::node_element && !visit(node))
            return;
        // Pre-order: a node's children are visited before its next sibling.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until an ancestor with a next sibling is found; reaching `top` means its whole
        // subtree has been visited.
        while (node != top && !node.next_sibling())
            node = node.parent();
        if (node == top)
            return;
        node = node.next_sibling();
    }
}

// Searches all descendants, not only direct children, so "collection" is found inside
// "resourcetype"; an empty node, which tests false, means nothing matched.
pugi::xml_node first_named(pugi::xml_node top, std::string_view name)
{
    pugi::xml_node found;
    for_each_element(top, [&](pugi::xml_node node) {
        if (local_name(node) != name)
            return true;
        found = node;
        return false;
    });
    return found;
}

std::string_view trim(std::string_view text)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only direct text and CDATA children are joined; text inside child elements is ignored.
std::string trimmed_text(pugi::xml_node element)
{
    std::string text;
    for (auto child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return std::string(trim(text));
}

// A text property, or none when it is empty, too long or has control characters.
std::optional<std::string> optional_text(pugi::xml_node response, std::string_view name, std::size_t max_characters)
{
    auto element = first_named(response, name);
    if (!element)
        return std::nullopt;
    auto text = trimmed_text(element);
    if (text.empty() || has_control_characters(text) || character_count(text) > max_characters)
        return std::nullopt;
    return text;
}

// Lets "/dav/" and "/dav" compare equal when answers are matched against the root and the folder.
std::string without_slashes(std::string_view path)
{
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

// The last segment of the path as written. A folder's href ends in "/": its name is the segment
// before that slash, so that servers without display names still list their folders.
std::string last_segment(std::string_view path)
{
    if (path.ends_with('/'))
        path.remove_suffix(1);
    // For example, "/dav/docs/" gives "docs" and "/dav/a%20b.txt" gives "a%20b.txt", with the
    // escapes kept.
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Keep adds the entry, Skip passes over the answer, and Invalid fails the whole listing.
enum class Verdict { Keep, Skip, Invalid };

// The paths whose own answers are not entries: the root's and the listed folder's.
struct Skipped {
    // Used as a prefix with its slashes as written, while the two bare forms are compared for
    // equality.
    std::string root_path;
    std::string root_bare;
    std::string folder_bare;
};

Verdict read_response(pugi::xml_node response, DavUrl const& root, Skipped const& skipped, RemoteEntry& entry)
{
    auto href_element = first_named(response, "href");
    auto const href_text = href_element ? trimmed_text(href_element) : std::string();
    if (href_text.empty())
        return Verdict::Invalid;
    auto resolved = root.resolve(href_text);
    if (!resolved)
        return Verdict::Invalid;
    auto const path = resolved->path();
    auto const bare = without_slashes(path);
    // Answers from another origin or outside the root are skipped, not rejected, so a listing
    // still succeeds when they appear.
    if (!resolved->same_origin(root) || !path.starts_with(skipped.root_path) || bare == skipped.root_bare
        || bare == skipped.folder_bare)
        return Verdict::Skip;
    // A "collection" element anywhere in the answer marks a folder.
    entry.is_folder = static_cast<bool>(first_named(response, "collection"));
    auto display = first_named(response, "displayname");
    entry.name = display ? trimmed_text(display) : std::string();
    if (entry.name.empty())
        entry.name = last_segment(path);
    if (entry.name.empty() || has_control_characters(entry.name) || character_count(entry.name) > 255)
        return Verdict::Invalid;
    // A size is kept only when the whole text is a decimal number that fits 64 bits; anything else
    // leaves it empty without failing the entry.
    if (auto length = first_named(response, "getcontentlength")) {
        auto text = trimmed_text(length);
        std::uint64_t size = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
        if (!text.empty() && ec == std::errc() && end == text.data() + text.size())
            entry.size = size;
    }
    entry.content_type = optional_text(response, "getcontenttype", 255);
    entry.etag = optional_text(response, "getetag", 1024);
    // The resolved absolute form, so a relative href from the server is stored as a full URL.
    entry.href = resolved->text();
    if (entry.href.empty() || has_control_characters(entry.href) || character_count(entry.href) > 2048)
        return Verdict::Invalid;
    return Verdict::Keep;
}

}

RemoteResult<std::vector<RemoteEntry>> parse_propfind(std::string_view body, DavUrl const& root,
    std::optional<DavUrl> const& folder)
{
    if (!is_utf8(body))
        return fail(RemoteErrorKind::InvalidResponse);
    // parse_doctype keeps the document type declaration as a node, so the loop below can see it
    // and refuse it.
    pugi::xml_document document;
    auto parsed = document.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_doctype,
        pugi::encoding_utf8);
    if (!parsed)
        return fail(RemoteErrorKind::InvalidResponse);
    // A document type could declare entities; such answers are refused, not expanded.
    for (auto child : document.children())
        if (child.type() == pugi::node_doctype)
            return fail(RemoteErrorKind::InvalidResponse);
    // Listing a subfolder must not show the subfolder as its own child.
    Skipped const skipped { root.path(), without_slashes(root.path()), without_slashes((folder ? *folder : root).path()) };
    std::vector<RemoteEntry> entries;
    bool invalid = false;
    for_each_element(document, [&](pugi::xml_node node) {
        if (local_name(node) != "response")
            return true;
        // Checked before each new answer is read, so at most listing_entry_limit entries are kept
        // and later answers, even invalid ones, are never examined.
        if (entries.size() == listing_entry_limit)
            return false;
        RemoteEntry entry;
        switch (read_response(node, root, skipped, entry)) {
        case Verdict::Invalid:
            invalid = true;
            return false;
        case Verdict::Skip:
            return true;
        case Verdict::Keep:
            entries.push_back(std::move(entry));
            return true;
        }
        return true;
    });
    if (invalid)
        return fail(RemoteErrorKind::InvalidResponse);
    return entries;
}

bool is_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto const c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
        // is 4; a stray continuation byte or an F8 to FF lead byte gives 0.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The mask keeps the lead byte's payload bits. For example, C3 A9 gives 0x03, then (0x03
        // << 6) | 0x29 = 0xE9; the two-byte minimum of 0x80 rejects C0 80.
        std::uint32_t cp = length == 1 ? c : c & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto const next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (cp < least[length] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

bool has_control_characters(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return true;
    }
    return false;
}

// Counts every byte that is not a continuation byte (10xxxxxx); "é" as C3 A9 counts as 1.
std::size_t character_count(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xc0) != 0x80;
    return count;
}

}
