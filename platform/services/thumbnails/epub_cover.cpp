/*
 * Finds an EPUB book's cover in three steps. It reads META-INF/container.xml for the package
 * document's member name, ranks that document's manifest items as cover candidates, and decodes
 * the first candidate that both reads and decodes, using the archive's first picture member as a
 * last resort. Every member read reopens the archive from offset 0 through open_zip on the
 * caller's descriptor. XML goes through a flat GMarkup walk that records each start tag and its
 * attributes without namespace prefixes; nesting is not kept, so lookups match elements anywhere
 * in a document.
 */
#include "platform/services/thumbnails/epub_cover.hpp"
#include "platform/ui/hex.hpp"

#include "platform/services/thumbnails/image_decoding.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>

namespace platform::services {

namespace {

// Bounds the walk through a damaged or hostile central directory.
constexpr int max_zip_members = 20'000;

// Example: "opf:meta" gives "meta"; a name without a colon is returned as is.
std::string_view local_name(std::string_view element)
{
    auto const colon = element.rfind(':');
    return colon == std::string_view::npos ? element : element.substr(colon + 1);
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Every start tag with its attributes, namespace prefixes dropped; GMarkup expands no external entities.
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    // Returns the first attribute with this local name. When it is absent the result is nullopt,
    // which compares unequal to any string the callers test against.
    std::optional<std::string> attribute(std::string_view key) const
    {
        for (auto const& [k, v] : attributes)
            if (k == key)
                return v;
        return std::nullopt;
    }
};

// GMarkup passes null-terminated key and value arrays of equal length; data is the vector handed
// to the parse context.
void on_start(GMarkupParseContext*, gchar const* name, gchar const** keys, gchar const** values, gpointer data, GError**)
{
    Element element { std::string(local_name(name)), {} };
    for (int i = 0; keys[i]; ++i)
        element.attributes.emplace_back(std::string(local_name(keys[i])), values[i]);
    static_cast<std::vector<Element>*>(data)->push_back(std::move(element));
}

std::optional<std::vector<Element>> parse_elements(std::string_view text)
{
    // A fixed three-byte prefix is dropped before parsing when present.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<Element> elements;
    GMarkupParser parser {};
    parser.start_element = on_start;
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_PREFIX_ERROR_POSITION, &elements, nullptr);
    GError* err = nullptr;
    // end_parse is what reports a document that stops inside an element. Any error discards every
    // collected element, and the error object is freed either way.
    bool const ok = g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), &err)
        && g_markup_parse_context_end_parse(context, &err);
    g_markup_parse_context_free(context);
    if (err)
        g_error_free(err);
    if (!ok)
        return std::nullopt;
    return elements;
}


// Resolves a manifest reference against the package document's folder, inside the archive only.
std::optional<std::string> resolve_href(std::string_view href, std::string_view opf_path)
{
    // Example: "images/cover%20art.jpg#c" against "OEBPS/content.opf" loses its fragment, decodes
    // %20 to a space, and yields "OEBPS/images/cover art.jpg". URLs with a scheme and absolute
    // paths are refused.
    href = href.substr(0, href.find('#'));
    if (href.empty() || href.find("://") != std::string_view::npos || href.front() == '/')
        return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < href.size(); ++i) {
        // Decoding comes before the split, so encoded slashes and dots are resolved like literal
        // ones and the checks below apply to them too.
        if (href[i] == '%' && i + 2 < href.size() && platform::hex_digit_value(href[i + 1]) >= 0 && platform::hex_digit_value(href[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(platform::hex_digit_value(href[i + 1]) * 16 + platform::hex_digit_value(href[i + 2])));
            i += 2;
        } else {
            decoded.push_back(href[i]);
        }
    }
    auto const slash = opf_path.rfind('/');
    std::string joined = slash == std::string_view::npos ? decoded : std::string(opf_path.substr(0, slash + 1)) + decoded;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= lets the segment after the last slash be read. Empty and "." segments are dropped, so
    // "a//./b" becomes "a/b". A ".." with nothing left to pop, as in "../x" from a top-level
    // package, refuses the reference.
    while (start <= joined.size()) {
        auto const end = std::min(joined.find('/', start), joined.size());
        std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string out;
    for (auto const& part : parts)
        out += (out.empty() ? "" : "/") + part;
    // A reference that normalizes to nothing, such as "x/.." from a top-level package, is refused.
    return out.empty() ? std::nullopt : std::optional(out);
}

// Only these types count for name matching and for the first-picture slot.
bool is_picture_type(std::string_view media_type)
{
    return media_type == "image/png" || media_type == "image/jpeg" || media_type == "image/jpg";
}

// A reader over the archive from its start; the descriptor stays the caller's.
struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ZipReader = std::unique_ptr<archive, ArchiveDeleter>;

// Seeks to 0 first because every read walks the archive from its start on the same descriptor.
// ZipReader frees the reader on every return path.
Result<ZipReader> open_zip(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return error("cannot read the archive");
    ZipReader reader(archive_read_new());
    if (!reader)
        return error("cannot create the archive reader");
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_fd(reader.get(), fd, 64 * 1024) != ARCHIVE_OK)
        return error(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "cannot open the archive");
    return reader;
}

}

// The first rootfile with a non-empty full-path wins, when its media-type is missing or names a
// package document.
Result<std::string> epub_package_path(std::string_view container_text)
{
    auto elements = parse_elements(container_text);
    if (!elements)
        return error("container.xml is not well-formed");
    for (auto const& element : *elements) {
        if (element.name != "rootfile")
            continue;
        auto const type = element.attribute("media-type");
        auto const full_path = element.attribute("full-path");
        if (full_path && !full_path->empty() && (!type || *type == "application/oebps-package+xml"))
            return *full_path;
    }
    return error("container.xml names no package document");
}

std::vector<std::string> epub_cover_candidates(std::string_view opf_text, std::string_view opf_path)
{
    auto elements = parse_elements(opf_text);
    if (!elements)
        return {};
    // With several cover meta elements, the last one's content is used.
    std::optional<std::string> cover_id;
    for (auto const& element : *elements)
        if (element.name == "meta" && element.attribute("name") == "cover")
            cover_id = element.attribute("content");

    // Four ranked slots, each taking the first item that qualifies: the cover-image property, the
    // id named by the cover meta, a picture whose id or href contains "cover" in any case, and the
    // first picture. The first two accept items of any media type.
    std::optional<std::string> by_property, by_meta, by_name, first_picture;
    for (auto const& element : *elements) {
        if (element.name != "item")
            continue;
        auto const href = element.attribute("href");
        auto const type = element.attribute("media-type").value_or("");
        auto const id = element.attribute("id").value_or("");
        if (!href)
            continue;
        auto resolved = resolve_href(*href, opf_path);
        if (!resolved)
            continue;
        auto const properties = element.attribute("properties").value_or("");
        if (!by_property && properties.find("cover-image") != std::string::npos)
            by_property = resolved;
        if (!by_meta && cover_id && id == *cover_id)
            by_meta = resolved;
        if (!is_picture_type(type))
            continue;
        if (!by_name && (ascii_lower(id).find("cover") != std::string::npos || ascii_lower(*href).find("cover") != std::string::npos))
            by_name = resolved;
        if (!first_picture)
            first_picture = resolved;
    }
    std::vector<std::string> out;
    // Candidates keep slot order with duplicates removed, so an item matching several rules
    // appears once, and at most four names result.
    for (auto const* candidate : { &by_property, &by_meta, &by_name, &first_picture })
        if (*candidate && std::ranges::find(out, **candidate) == out.end())
            out.push_back(**candidate);
    return out;
}

// Members are matched by exact, case-sensitive name, and only the first match is read.
Result<std::vector<std::uint8_t>> read_zip_member(int fd, std::string_view name, std::size_t max_bytes)
{
    auto a = open_zip(fd);
    if (!a)
        return error(a.error());
    archive_entry* entry = nullptr;
    // At most max_zip_members headers are examined; a walk that stops early ends as not found.
    for (int i = 0; i < max_zip_members && archive_read_next_header(a->get(), &entry) == ARCHIVE_OK; ++i) {
        char const* member = archive_entry_pathname(entry);
        if (!member || name != member)
            continue;
        // A declared size over the cap is refused before reading anything.
        if (archive_entry_size_is_set(entry) && static_cast<std::uint64_t>(archive_entry_size(entry)) > max_bytes)
            return error("archive member too large");
        std::vector<std::uint8_t> out;
        std::uint8_t buffer[16384];
        for (;;) {
            la_ssize_t const n = archive_read_data(a->get(), buffer, sizeof buffer);
            if (n < 0)
                return error(archive_error_string(a->get()) ? archive_error_string(a->get()) : "archive read failed");
            if (n == 0)
                return out;
            // The running total is checked per block because the header size may be missing or may
            // differ from the data.
            if (out.size() + static_cast<std::size_t>(n) > max_bytes)
                return error("archive member too large");
            out.insert(out.end(), buffer, buffer + n);
        }
    }
    return error("archive member not found");
}

Result<std::string> first_picture_member(int fd)
{
    auto a = open_zip(fd);
    if (!a)
        return error(a.error());
    archive_entry* entry = nullptr;
    for (int i = 0; i < max_zip_members && archive_read_next_header(a->get(), &entry) == ARCHIVE_OK; ++i) {
        char const* member = archive_entry_pathname(entry);
        if (!member)
            continue;
        // Archive order decides. The extension test ignores case, while the name comes back as
        // stored.
        std::string const lower = ascii_lower(member);
        if (lower.ends_with(".png") || lower.ends_with(".jpg") || lower.ends_with(".jpeg"))
            return std::string(member);
    }
    return error("no picture in the archive");
}

// Failures reading the container or package document go unreported; they leave the candidate list
// empty, so only the fallback runs.
Result<SurfacePtr> render_epub_cover(int fd, int target)
{
    std::vector<std::string> candidates;
    if (auto container = read_zip_member(fd, "META-INF/container.xml", max_epub_document_bytes)) {
        std::string_view text(reinterpret_cast<char const*>(container->data()), container->size());
        if (auto opf_path = epub_package_path(text)) {
            if (auto opf = read_zip_member(fd, *opf_path, max_epub_document_bytes))
                candidates = epub_cover_candidates(
                    std::string_view(reinterpret_cast<char const*>(opf->data()), opf->size()), *opf_path);
        }
    }
    // Holds the message of the last failed try; if nothing is tried, the result reports no cover
    // picture.
    std::string last_error = "no cover picture";
    auto try_member = [&](std::string const& member) -> std::optional<SurfacePtr> {
        auto bytes = read_zip_member(fd, member, max_epub_image_bytes);
        if (!bytes) {
            last_error = bytes.error();
            return std::nullopt;
        }
        auto surface = decode_image(*bytes, target);
        if (!surface) {
            last_error = surface.error();
            return std::nullopt;
        }
        return std::move(*surface);
    };
    // A few tries at most: each one rereads the archive.
    for (std::size_t i = 0; i < candidates.size() && i < 3; ++i)
        if (auto surface = try_member(candidates[i]))
            return std::move(*surface);
    // The fallback member is skipped when its name is already among the candidates.
    if (auto first = first_picture_member(fd); first && std::ranges::find(candidates, *first) == candidates.end())
        if (auto surface = try_member(*first))
            return std::move(*surface);
    return error(last_error);
}

}
