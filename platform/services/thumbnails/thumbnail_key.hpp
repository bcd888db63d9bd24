// Identifies one thumbnail: a SHA-256 digest of the file's version (content hash or path and status) and the size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace platform::services {

class ThumbnailKey {
public:
    using Digest = std::array<std::uint8_t, 32>;

    // A file known by path, modification time (milliseconds since the epoch, 0 when unknown) and size.
    static ThumbnailKey of_path_meta(std::filesystem::path const& path, std::int64_t modified_ms,
        std::uint64_t size, std::uint32_t thumbnail_size);
    // A file known by the 32-byte digest of its content, wherever it lies.
    static ThumbnailKey of_content_hash(std::span<std::uint8_t const, 32> content_hash, std::uint32_t thumbnail_size);

    Digest const& digest() const { return m_digest; }
    // 64 lowercase hexadecimal digits; the disk cache names its files by it.
    std::string hex() const;

    bool operator==(ThumbnailKey const&) const = default;

private:
    explicit ThumbnailKey(Digest digest) : m_digest(digest) { }
    Digest m_digest {};
};

struct ThumbnailKeyHash {
    std::size_t operator()(ThumbnailKey const& key) const
    {
        std::size_t h = 0;
        for (std::size_t i = 0; i < sizeof h; ++i)
            h = (h << 8) | key.digest()[i];
        return h;
    }
};

}
