/*
 * Keeps the service's own keys in one flat folder: "<64 hex>.png" for thumbnails and an empty "<64
 * hex>.fail" for each failure. load refreshes a file's modification time, and prune sorts by that
 * time to remove the least recently used. Writes go through write_private_file. prune also deletes
 * dot-prefixed temporaries more than an hour old.
 */
#include "platform/services/thumbnails/thumbnail_disk_cache.hpp"

#include "platform/services/thumbnails/image_decoding.hpp"
#include "platform/services/thumbnails/private_files.hpp"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::services {

namespace {

// A 256-pixel PNG is far below this; anything bigger is not ours.
constexpr std::size_t max_cache_file_bytes = 4 << 20;

}

Result<ThumbnailDiskCache> ThumbnailDiskCache::open(std::filesystem::path folder)
{
    // An empty path is refused before any filesystem call.
    if (folder.empty())
        return error("no thumbnail cache folder");
    if (auto usable = ensure_private_folder(folder); !usable)
        return error(usable.error());
    return ThumbnailDiskCache(std::move(folder));
}

std::filesystem::path ThumbnailDiskCache::file_for(ThumbnailKey const& key) const
{
    return m_folder / (key.hex() + ".png");
}

std::optional<SurfacePtr> ThumbnailDiskCache::load(ThumbnailKey const& key, int max_side) const
{
    // Reads are capped at 4 MiB; a larger file counts as a miss.
    auto bytes = read_file_bounded(file_for(key), max_cache_file_bytes);
    if (!bytes)
        return std::nullopt;
    auto surface = decode_thumbnail_png(*bytes, max_side);
    if (!surface)
        return std::nullopt;
    // The modification time doubles as the last use, which pruning goes by.
    ::utimensat(AT_FDCWD, file_for(key).c_str(), nullptr, 0);
    return std::move(*surface);
}

Result<void> ThumbnailDiskCache::store(ThumbnailKey const& key, cairo_surface_t* surface) const
{
    auto png = encode_png(surface);
    if (!png)
        return error(png.error());
    // write_private_file takes the folder and the bare name separately, so only the file name part
    // is passed.
    return write_private_file(m_folder, file_for(key).filename().string(), *png);
}

std::filesystem::path ThumbnailDiskCache::failure_file_for(ThumbnailKey const& key) const
{
    return m_folder / (key.hex() + ".fail");
}

bool ThumbnailDiskCache::has_failure(ThumbnailKey const& key) const
{
    // Existence of a regular file is the whole test; an error reading its status counts as no
    // record.
    std::error_code ec;
    return std::filesystem::is_regular_file(failure_file_for(key), ec);
}

Result<void> ThumbnailDiskCache::store_failure(ThumbnailKey const& key) const
{
    return write_private_file(m_folder, failure_file_for(key).filename().string(), {});
}

// The scan makes one pass. An entry whose type or time cannot be read is skipped, and an error
// from the iterator itself ends the scan.
std::size_t ThumbnailDiskCache::prune(std::size_t max_files, std::size_t keep_files) const
{
    using Clock = std::filesystem::file_time_type::clock;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> thumbnails;
    std::size_t removed = 0;
    std::error_code ec;
    auto const stale_before = Clock::now() - std::chrono::hours(1);
    for (auto it = std::filesystem::directory_iterator(m_folder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string const name = it->path().filename().string();
        if (!it->is_regular_file(ec))
            continue;
        auto const time = it->last_write_time(ec);
        if (ec)
            continue;
        if (name.starts_with(".")) {
            // A temporary file an hour old belongs to a writer that died.
            if (time < stale_before && std::filesystem::remove(it->path(), ec))
                ++removed;
        } else if (name.ends_with(".png") || name.ends_with(".fail")) {
            thumbnails.emplace_back(time, it->path());
        }
    }
    // Nothing is removed until the count exceeds max_files; then the count drops to keep_files.
    // With 5000 and 4000 as the limits and 5200 files found, the 1200 oldest go. If keep_files is
    // larger than the count, nothing goes.
    if (thumbnails.size() <= max_files)
        return removed;
    std::size_t const drop = thumbnails.size() - std::min(keep_files, thumbnails.size());
    // Pairs compare by time first, so the `drop` oldest entries move to the front, unsorted, in
    // linear time.
    std::ranges::nth_element(thumbnails, thumbnails.begin() + static_cast<std::ptrdiff_t>(drop));
    // .fail records age as well, since has_failure never touches them; a failure pruned this way
    // is simply tried again.
    for (std::size_t i = 0; i < drop; ++i)
        if (std::filesystem::remove(thumbnails[i].second, ec))
            ++removed;
    return removed;
}

}
