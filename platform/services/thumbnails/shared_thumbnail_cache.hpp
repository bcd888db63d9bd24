// The desktop's shared thumbnail folders, as the freedesktop.org thumbnail standard lays them out: PNG
// files named by the MD5 of the file's URI in "normal", "large", "x-large" and "xx-large", each saying
// (Thumb::URI, Thumb::MTime) which file version it shows, and failures recorded under fail/<program>.
// Other programs read what Files writes here and the other way round.
#pragma once

#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/ui/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::services {

// A local file as the standard identifies one version of it.
struct ThumbnailSourceFile {
    std::string uri;
    std::int64_t mtime_seconds = 0;
    std::uint64_t size = 0;
};

class SharedThumbnailCache {
public:
    // The program name under fail/.
    static constexpr std::string_view failure_folder_name = "zarn-file-explorer";

    // "$XDG_CACHE_HOME/thumbnails", or "~/.cache/thumbnails" when that is unset or not absolute.
    static std::optional<std::filesystem::path> default_root();
    // Creates the folder (0700) when missing; refuses one that is a link or not the user's.
    [[nodiscard]] static Result<SharedThumbnailCache> open(std::filesystem::path root);

    // The identity of the file at `path` now (a status read, no content); nothing when it is not a
    // regular file. With `fd`, of the file opened there.
    static std::optional<ThumbnailSourceFile> source_of(std::filesystem::path const& path);
    static std::optional<ThumbnailSourceFile> source_of(std::filesystem::path const& path, int fd);
    // The "file://" URI of an absolute, normalised local path, escaped as GLib escapes it.
    static std::string uri_of(std::filesystem::path const& path);
    // The MD5 of the URI in hexadecimal, then ".png".
    static std::string file_name(std::string_view uri);
    // The folder for a thumbnail size: the smallest of the standard sizes that holds it.
    static std::string_view size_folder(int size);
    static int folder_size(int size);

    std::filesystem::path const& root() const { return m_root; }
    std::filesystem::path file_for(ThumbnailSourceFile const& source, int size) const;
    std::filesystem::path failure_file_for(ThumbnailSourceFile const& source) const;

    // A thumbnail that shows this very version, fitted to `size`; nothing when missing, stale, damaged
    // or too large for its folder.
    std::optional<SurfacePtr> load(ThumbnailSourceFile const& source, int size) const;
    // Writes the picture (at most the folder's size) with its text chunks, atomically and 0600.
    [[nodiscard]] Result<void> store(ThumbnailSourceFile const& source, int size, cairo_surface_t* surface) const;

    // True when this version is recorded as giving no thumbnail.
    bool has_failure(ThumbnailSourceFile const& source) const;
    [[nodiscard]] Result<void> store_failure(ThumbnailSourceFile const& source) const;

private:
    explicit SharedThumbnailCache(std::filesystem::path root) : m_root(std::move(root)) { }
    [[nodiscard]] Result<void> write_with_text(std::filesystem::path const& file, cairo_surface_t* surface,
        ThumbnailSourceFile const& source) const;
    std::filesystem::path m_root;
};

}
