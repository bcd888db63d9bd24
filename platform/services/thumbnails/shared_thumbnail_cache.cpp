/*
 * Reads and writes thumbnails in the shared freedesktop.org layout. A file's identity (URI,
 * whole-second modification time, size) comes from a status read. Its URI is hashed with MD5 to
 * name a PNG inside a size folder. load and has_failure accept a PNG only when its text chunks
 * name that same identity. store and store_failure both go through write_with_text, which encodes
 * the picture, tags it and writes it privately; a failure record is a one-pixel image under fail/.
 * An instance exists only after open has made the root usable, since the constructor is private.
 */
#include "platform/services/thumbnails/shared_thumbnail_cache.hpp"

#include "platform/services/thumbnails/image_decoding.hpp"
#include "platform/services/thumbnails/png_text.hpp"
#include "platform/services/thumbnails/private_files.hpp"

#include <glib.h>

#include <charconv>
#include <cstdlib>
#include <sys/stat.h>

namespace platform::services {

namespace {

// A thumbnail of the largest standard size is far below this.
constexpr std::size_t max_thumbnail_file_bytes = 8 << 20;

// Pairs a standard pixel size with its folder name. size_folders must stay in ascending order,
// because folder_of takes the first entry that fits.
struct SizeFolder {
    int size;
    std::string_view name;
};
constexpr SizeFolder size_folders[] = { { 128, "normal" }, { 256, "large" }, { 512, "x-large" }, { 1024, "xx-large" } };

// Returns the first folder whose size is at least `size`: 200 gives 256 "large", 128 gives
// "normal", and zero or a negative size gives "normal". Anything above 1024 falls back to the last
// entry, "xx-large".
SizeFolder const& folder_of(int size)
{
    for (auto const& folder : size_folders)
        if (size <= folder.size)
            return folder;
    return size_folders[std::size(size_folders) - 1];
}

// Directories, links left unresolved, devices and pipes get no identity. The nanosecond part of
// the modification time is dropped, so two writes within the same second look like one version.
std::optional<ThumbnailSourceFile> source_from(std::filesystem::path const& path, struct stat const& st)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return ThumbnailSourceFile { SharedThumbnailCache::uri_of(path), std::int64_t(st.st_mtim.tv_sec), std::uint64_t(st.st_size) };
}

// Thumb::MTime is whole seconds; a fraction some writers add is ignored.
std::optional<std::int64_t> parse_seconds(std::string_view text)
{
    std::int64_t value = 0;
    auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects an empty string, a value that overflows, and anything after the digits other than a
    // '.'. So "42.5" gives 42, while "42abc" and "" give nothing.
    if (ec != std::errc() || end == text.data() || (end != text.data() + text.size() && *end != '.'))
        return std::nullopt;
    return value;
}

// The text chunks name this very version of the file.
bool shows(std::span<std::uint8_t const> png, ThumbnailSourceFile const& source)
{
    auto const text = read_png_text(png);
    // A chunk that is missing compares unequal to the URI, so a PNG without Thumb::URI is rejected
    // the same way as one for another file.
    if (!text || png_text_value(*text, "Thumb::URI") != source.uri)
        return false;
    auto const mtime = png_text_value(*text, "Thumb::MTime");
    if (!mtime || parse_seconds(*mtime) != source.mtime_seconds)
        return false;
    // Optional, but when given it must match too.
    auto const size = png_text_value(*text, "Thumb::Size");
    // The size is compared as text, so "1024" matches a size of 1024 but "01024" does not.
    return !size || *size == std::to_string(source.size);
}

}

// Each variable is used only when it holds an absolute path; a relative or empty value falls
// through to the next choice, and nothing is returned when neither qualifies.
std::optional<std::filesystem::path> SharedThumbnailCache::default_root()
{
    char const* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/')
        return std::filesystem::path(cache) / "thumbnails";
    char const* home = std::getenv("HOME");
    if (home && *home == '/')
        return std::filesystem::path(home) / ".cache" / "thumbnails";
    return std::nullopt;
}

// The folder is checked, and created when missing, before the object exists, so every instance has
// a usable root.
Result<SharedThumbnailCache> SharedThumbnailCache::open(std::filesystem::path root)
{
    if (auto usable = ensure_private_folder(root); !usable)
        return error(usable.error());
    return SharedThumbnailCache(std::move(root));
}

// stat follows symbolic links, so a link to a regular file gets the identity of its target, under
// the link's own URI.
std::optional<ThumbnailSourceFile> SharedThumbnailCache::source_of(std::filesystem::path const& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return source_from(path, st);
}

// The status comes from the open descriptor, so the identity describes the bytes actually read
// even if the path is replaced meanwhile. The path supplies only the URI.
std::optional<ThumbnailSourceFile> SharedThumbnailCache::source_of(std::filesystem::path const& path, int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return source_from(path, st);
}

// Different spellings of one file must give the same URI, because the MD5 of it names the cache
// file.
std::string SharedThumbnailCache::uri_of(std::filesystem::path const& path)
{
    std::error_code ec;
    // Relative paths are resolved against the current directory, and "." and ".." are removed
    // textually. For example, "/p/./a/../x.png" becomes "/p/x.png". A trailing separator survives
    // this step, hence the loop that follows.
    std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
    std::string text = absolute.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    gchar* uri = g_filename_to_uri(text.c_str(), nullptr, nullptr);
    // When GLib refuses the name, the URI is built unescaped, so such a file gets a name other
    // programs may not compute.
    std::string out = uri ? uri : "file://" + text;
    g_free(uri);
    return out;
}

std::string SharedThumbnailCache::file_name(std::string_view uri)
{
    // The hash covers the exact URI bytes, so two different escapings of the same path would land
    // in two different files.
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<guchar const*>(uri.data()), uri.size());
    std::string out = std::string(digest) + ".png";
    g_free(digest);
    return out;
}

std::string_view SharedThumbnailCache::size_folder(int size) { return folder_of(size).name; }

int SharedThumbnailCache::folder_size(int size) { return folder_of(size).size; }

std::filesystem::path SharedThumbnailCache::file_for(ThumbnailSourceFile const& source, int size) const
{
    // The folder follows the requested size, so a request for 200 reads and writes under large/.
    return m_root / size_folder(size) / file_name(source.uri);
}

std::filesystem::path SharedThumbnailCache::failure_file_for(ThumbnailSourceFile const& source) const
{
    // A failure record is not split by size; one record covers every size of a version.
    return m_root / "fail" / failure_folder_name / file_name(source.uri);
}

std::optional<SurfacePtr> SharedThumbnailCache::load(ThumbnailSourceFile const& source, int size) const
{
    // Files above 8 MiB are refused before being read. A stale or foreign PNG is refused by its
    // text chunks. Decoding is bounded by the folder's size, and fit_into then shrinks the picture
    // to the size asked for.
    auto bytes = read_file_bounded(file_for(source, size), max_thumbnail_file_bytes);
    if (!bytes || !shows(*bytes, source))
        return std::nullopt;
    auto surface = decode_thumbnail_png(*bytes, folder_size(size));
    if (!surface)
        return std::nullopt;
    auto fitted = fit_into(surface->get(), size);
    if (!fitted)
        return std::nullopt;
    return std::move(*fitted);
}

Result<void> SharedThumbnailCache::write_with_text(std::filesystem::path const& file, cairo_surface_t* surface,
    ThumbnailSourceFile const& source) const
{
    if (auto usable = ensure_private_folder(file.parent_path()); !usable)
        return usable;
    auto png = encode_png(surface);
    if (!png)
        return error(png.error());
    // The modification time is written in whole seconds, the form parse_seconds reads back.
    // Thumb::Size is always written, so this program's files pass the size check in shows.
    auto tagged = with_png_text(*png, {
        { "Thumb::URI", source.uri },
        { "Thumb::MTime", std::to_string(source.mtime_seconds) },
        { "Thumb::Size", std::to_string(source.size) },
        { "Software", "Files" },
    });
    if (!tagged)
        return error(tagged.error());
    return write_private_file(file.parent_path(), file.filename().string(), *tagged);
}

Result<void> SharedThumbnailCache::store(ThumbnailSourceFile const& source, int size, cairo_surface_t* surface) const
{
    int const width = cairo_image_surface_get_width(surface);
    int const height = cairo_image_surface_get_height(surface);
    // Checked against the folder's size, not the requested one: for a size of 200 the folder holds
    // 256, so 256×180 is accepted but 300×200 is refused.
    if (width > folder_size(size) || height > folder_size(size))
        return error("thumbnail larger than its folder's size");
    return write_with_text(file_for(source, size), surface, source);
}

bool SharedThumbnailCache::has_failure(ThumbnailSourceFile const& source) const
{
    auto bytes = read_file_bounded(failure_file_for(source), max_thumbnail_file_bytes);
    // The same version check as for thumbnails applies, so a record made for an older modification
    // time no longer counts.
    return bytes && shows(*bytes, source);
}

Result<void> SharedThumbnailCache::store_failure(ThumbnailSourceFile const& source) const
{
    // The record is a one-pixel transparent PNG that carries the same text chunks as a thumbnail.
    SurfacePtr pixel(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    // Cairo reports failure through an error surface rather than a null pointer, so the status
    // must be checked.
    if (cairo_surface_status(pixel.get()) != CAIRO_STATUS_SUCCESS)
        return error("cannot make the failure record");
    return write_with_text(failure_file_for(source), pixel.get(), source);
}

}
