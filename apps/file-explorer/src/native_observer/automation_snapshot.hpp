// The automation snapshot: what the explorer shows, as one JSON object with its keys in order.
#pragma once

#include "model/file_entry.hpp"
#include "platform/ui/geometry.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace file_explorer::native_observer {

// SHA-256 over each entry's name length (64-bit little-endian), name bytes and folder byte, as hex.
std::string order_hash(std::span<model::FileEntry const> entries);

struct SnapshotInput {
    std::string directory;
    std::span<model::FileEntry const> entries;
    bool is_loading = false;
    bool has_error = false;
    std::optional<std::size_t> thumbnail_pending;
    std::vector<std::size_t> selected;
    std::optional<std::size_t> primary;
    platform::ui::Point offset;
    platform::ui::Point last_cursor;
    platform::ui::Rect root_rect;
    std::optional<platform::ui::Rect> viewport_rect;
    std::optional<platform::ui::Rect> content_rect;
    bool grid = false;
    std::string sort_by;
    std::string sort_order;
    bool file_operation_running = false;
    // A large folder's listing still arriving: rows not shown yet, rows without size and time yet,
    // and whether the order shown waits for them. "ready" stays false until all three are done.
    std::size_t rows_pending = 0;
    std::size_t statuses_pending = 0;
    bool order_pending = false;
};

nlohmann::ordered_json make_snapshot(SnapshotInput const& input);

}
