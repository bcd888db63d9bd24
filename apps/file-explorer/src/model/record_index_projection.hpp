// Plain records of the three shapes of the record index a workspace root carries as attributes.
#pragma once

#include "model/uuid.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::model {

struct RecordIndexEntry {
    Uuid record_id {};
    std::string path; // below the workspace root, with a leading "/"
    bool is_dir = false;
    // Filled by read_record_index (the accepted single-attribute index); page decoders leave it empty,
    // the walk resolves page paths with resolve_record_index_path.
    std::filesystem::path location;
    bool operator==(RecordIndexEntry const&) const = default;
};

struct RecordIndexProjection {
    static constexpr std::size_t max_records = 256;
    std::uint16_t schema_version = 1;
    bool truncated = false;
    std::vector<RecordIndexEntry> records;
    bool operator==(RecordIndexProjection const&) const = default;
};

struct RecordIndexManifestV2 {
    std::uint16_t schema_version = 2;
    std::string revision;
    std::uint64_t records = 0;
    std::uint64_t page_entries = 32;
    bool operator==(RecordIndexManifestV2 const&) const = default;
};

struct RecordIndexPageV2 {
    std::uint16_t schema_version = 2;
    std::string revision;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> next_offset;
    std::vector<RecordIndexEntry> records;
    bool operator==(RecordIndexPageV2 const&) const = default;
};

struct RecordIndexManifestV3 {
    std::uint16_t schema_version = 3;
    std::string revision;
    std::string initial_cursor;
    std::uint64_t page_entries = 32;
    bool operator==(RecordIndexManifestV3 const&) const = default;
};

struct RecordIndexPageV3 {
    std::uint16_t schema_version = 3;
    std::string revision;
    std::optional<std::string> next_cursor;
    std::vector<RecordIndexEntry> records;
    bool operator==(RecordIndexPageV3 const&) const = default;
};

// Joins an index path ("/a/b") to the root; nothing when the path leaves the root or is malformed.
std::optional<std::filesystem::path> resolve_record_index_path(std::filesystem::path const& root, std::string_view path);

}
