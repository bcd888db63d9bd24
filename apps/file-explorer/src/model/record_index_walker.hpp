// Walks the record indexes of the workspace roots a page at a time, and notices when an index
// changes through a cheap digest of each root's index attributes.
#pragma once

#include "model/record_index_projection.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::model {

struct RecordEntry {
    std::string name; // the record path's last component, or the whole path when it has none
    std::filesystem::path path;
    Uuid record_id {};
    bool is_dir = false;
    bool operator==(RecordEntry const&) const = default;
};

struct IndexBatch {
    std::vector<RecordEntry> records;
    bool restart = false;    // the catalog drops what it holds before taking these
    bool done = false;       // the walk has passed the last indexed root
    bool incomplete = false; // the index said it is truncated, or records were dropped
};

// 64 lower-case hex digits of the SHA-256 over the root's path and its index attributes.
[[nodiscard]] std::string root_generation(std::filesystem::path const& root);

// The index's records joined to `root`; records whose paths leave the root or are malformed are
// dropped, and the result says whether any was.
[[nodiscard]] bool convert_records(std::filesystem::path const& root, std::vector<RecordIndexEntry> const& records,
    std::vector<RecordEntry>& out);

class RecordIndexWalker {
public:
    explicit RecordIndexWalker(std::vector<std::filesystem::path> roots);

    // Digests at most eight roots, rotating; true when one changed since it was last digested.
    bool poll_changes();
    // Discovery when due, then one walk step: at most one manifest and one page read.
    [[nodiscard]] IndexBatch next_batch();
    // Whether next_batch still has work.
    [[nodiscard]] bool has_work() const { return !m_discovered || m_position < m_indexed.size(); }

    std::vector<std::filesystem::path> const& indexed_roots() const { return m_indexed; }

private:
    struct Walk {
        std::string revision;
        std::uint64_t offset = 0; // v2
        std::string cursor;       // v3
        std::optional<Uuid> last_id;
    };

    void discover();
    void restart_walk();
    // One step on the root at the position; false when a revision change restarted the walk.
    bool step(IndexBatch& batch);
    void walk_v2(std::filesystem::path const& root, RecordIndexManifestV2 const& manifest, IndexBatch& batch, bool& restarted);
    void walk_v3(std::filesystem::path const& root, RecordIndexManifestV3 const& manifest, IndexBatch& batch, bool& restarted);
    void advance();

    std::vector<std::filesystem::path> m_roots;
    std::vector<std::filesystem::path> m_indexed;
    bool m_discovered = false;
    std::size_t m_position = 0;
    std::optional<Walk> m_v2;
    std::optional<Walk> m_v3;
    std::map<std::filesystem::path, std::string> m_generations;
    std::size_t m_poll_position = 0;
    bool m_restart_pending = false;
    bool m_watching = false;
};

}
