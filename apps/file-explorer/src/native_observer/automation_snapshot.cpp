/*
 * Builds the automation snapshot as one ordered JSON object from a SnapshotInput. make_snapshot
 * copies the view's state field by field and adds derived fields: "ready", and a SHA-256 order
 * hash of the listing from order_hash, so a test driver can compare listings without reading every
 * name. Keys come out in the order they are assigned because ordered_json keeps insertion order.
 */
#include "native_observer/automation_snapshot.hpp"
#include "platform/ui/hex.hpp"

#include <sodium.h>

#include <algorithm>

namespace file_explorer::native_observer {

namespace {

// A rect becomes a four-number array in left, top, right, bottom order.
nlohmann::ordered_json rect_json(platform::ui::Rect const& r) { return { r.left, r.top, r.right, r.bottom }; }

}

std::string order_hash(std::span<model::FileEntry const> entries)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    for (auto const& entry : entries) {
        // The length goes before the name as 8 bytes, low byte first, so names cannot run
        // together: "ab" then "c" hashes differently from "a" then "bc". For "ab" the bytes fed
        // are 02 00 00 00 00 00 00 00, 'a', 'b', then the folder byte.
        uint64_t length = entry.name.size();
        unsigned char le[8];
        for (int i = 0; i < 8; ++i)
            le[i] = static_cast<unsigned char>(length >> (8 * i));
        crypto_hash_sha256_update(&state, le, sizeof le);
        crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char const*>(entry.name.data()), entry.name.size());
        unsigned char dir = entry.is_dir ? 1 : 0;
        crypto_hash_sha256_update(&state, &dir, 1);
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return platform::to_hex(digest);
}

nlohmann::ordered_json make_snapshot(SnapshotInput const& in)
{
    using ojson = nlohmann::ordered_json;
    // Laid out means a non-empty root rect and both optional rects present and non-empty; a
    // missing viewport or content rect keeps "ready" false.
    bool laid_out = !in.root_rect.is_empty() && in.viewport_rect && !in.viewport_rect->is_empty() && in.content_rect
        && !in.content_rect->is_empty();
    ojson names = ojson::array();
    ojson indices = ojson::array();
    for (auto i : in.selected) {
        indices.push_back(i);
        // An index past the entries still gets a name, the empty string, so both arrays keep one
        // element per selected index.
        names.push_back(i < in.entries.size() ? in.entries[i].name : std::string());
    }
    // The primary index is reported only when it is also among the selected; otherwise it is null.
    bool primary_selected = in.primary && std::find(in.selected.begin(), in.selected.end(), *in.primary) != in.selected.end();
    ojson snapshot = ojson::object();
    snapshot["app"] = "so.zarn.file-explorer";
    snapshot["view_id"] = "file_view";
    snapshot["directory"] = in.directory;
    snapshot["entry_count"] = in.entries.size();
    snapshot["order_hash"] = order_hash(in.entries);
    snapshot["hash_algorithm"] = "sha256";
    snapshot["ready"] = !in.is_loading && !in.has_error && laid_out;
    snapshot["is_loading"] = in.is_loading;
    snapshot["has_error"] = in.has_error;
    snapshot["thumbnail_pending"] = in.thumbnail_pending ? ojson(*in.thumbnail_pending) : ojson(nullptr);
    snapshot["selected_indices"] = std::move(indices);
    snapshot["selected_names"] = std::move(names);
    snapshot["primary_index"] = primary_selected ? ojson(*in.primary) : ojson(nullptr);
    snapshot["offset_x"] = in.offset.x;
    snapshot["offset_y"] = in.offset.y;
    snapshot["offset_units"] = "pixels";
    snapshot["last_cursor"] = { in.last_cursor.x, in.last_cursor.y };
    snapshot["root_rect"] = rect_json(in.root_rect);
    snapshot["viewport_rect"] = in.viewport_rect ? rect_json(*in.viewport_rect) : ojson(nullptr);
    snapshot["content_rect"] = in.content_rect ? rect_json(*in.content_rect) : ojson(nullptr);
    snapshot["view_mode"] = in.grid ? "Grid" : "List";
    snapshot["sort_by"] = in.sort_by;
    snapshot["sort_order"] = in.sort_order;
    snapshot["file_operation_running"] = in.file_operation_running;
    snapshot["rows_pending"] = in.rows_pending;
    snapshot["statuses_pending"] = in.statuses_pending;
    snapshot["order_pending"] = in.order_pending;
    return snapshot;
}

}
