// What a view asks the thumbnail service for: one file version, the wanted size, and any picture it already has.
#pragma once

#include "platform/services/thumbnails/thumbnail_key.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace platform::services {

struct ThumbnailRequest {
    std::filesystem::path path;
    // Milliseconds since the epoch (0 when unknown) and size in bytes, as the listing read them.
    std::int64_t modified_ms = 0;
    std::uint64_t file_size = 0;
    // When present the key follows the content, so moved or copied files share their thumbnail.
    std::optional<std::array<std::uint8_t, 32>> content_hash;
    // Longest side in pixels; the disk cache holds the service's standard 256.
    std::uint32_t size = 256;
    // An encoded picture (PNG or JPEG) that comes with the file, such as one a sync service attached;
    // only borrowed for the call, the service copies it when it queues work.
    std::span<std::uint8_t const> embedded;
    // False when the content is not stored locally: then only `embedded` is used, so that asking for
    // a thumbnail never fetches a file.
    bool content_local = true;

    ThumbnailKey key() const
    {
        return content_hash ? ThumbnailKey::of_content_hash(*content_hash, size)
                            : ThumbnailKey::of_path_meta(path, modified_ms, file_size, size);
    }
};

}
