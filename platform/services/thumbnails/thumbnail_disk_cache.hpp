// The service's own folder of finished thumbnails, PNG files named by key, private to the user, written
// atomically. Thumbnails keyed by content live only here; the desktop's shared folders key by URI.
#pragma once

#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/services/thumbnails/thumbnail_key.hpp"
#include "platform/ui/result.hpp"

#include <filesystem>
#include <optional>

namespace platform::services {

class ThumbnailDiskCache {
public:
    // Creates the folder when missing. Refuses a folder that is a symbolic link, not owned by the
    // user or not writable; a folder open to others is narrowed to the owner (thumbnails show content).
    [[nodiscard]] static Result<ThumbnailDiskCache> open(std::filesystem::path folder);

    std::filesystem::path const& folder() const { return m_folder; }
    std::filesystem::path file_for(ThumbnailKey const& key) const;
    std::filesystem::path failure_file_for(ThumbnailKey const& key) const;

    // The cached thumbnail, or nothing when missing, unreadable, damaged or larger than `max_side`.
    std::optional<SurfacePtr> load(ThumbnailKey const& key, int max_side) const;
    // Writes to a temporary file beside the target and renames it into place.
    [[nodiscard]] Result<void> store(ThumbnailKey const& key, cairo_surface_t* surface) const;

    // A key that gave no thumbnail is remembered by an empty file, so later runs do not try again.
    bool has_failure(ThumbnailKey const& key) const;
    [[nodiscard]] Result<void> store_failure(ThumbnailKey const& key) const;

    // Keeps the folder from growing without end: when it holds more than `max_files` thumbnails and
    // failure records, the least recently used go until `keep_files` remain. Leftover temporary files go
    // too. Returns how many files were removed.
    std::size_t prune(std::size_t max_files, std::size_t keep_files) const;

private:
    explicit ThumbnailDiskCache(std::filesystem::path folder) : m_folder(std::move(folder)) { }
    std::filesystem::path m_folder;
};

}
