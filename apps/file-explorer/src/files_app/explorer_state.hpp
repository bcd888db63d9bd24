// The explorer's state as the window and the views read it: the location and its history, the
// entries as shown, the selection, the presentation, the status and the modes in progress. Only
// the controller changes it.
#pragma once

#include "model/file_entry.hpp"
#include "model/folder_listing.hpp"
#include "platform/ui/event.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/selection_model.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace file_explorer::files_app {

enum class ViewMode { List = 0, Grid = 1 };

// The application's own clipboard: paths and whether a paste copies or moves them.
enum class ClipboardMode { Copy, Cut };
struct AppClipboard {
    std::vector<std::filesystem::path> paths;
    ClipboardMode mode = ClipboardMode::Copy;
    bool empty() const { return paths.empty(); }
};

// A press on an entry arms a drag; moving far enough makes it active until release.
struct DragState {
    enum class Phase { Idle, Armed, Active };
    Phase phase = Phase::Idle;
    std::filesystem::path pressed;
    platform::ui::Point press;
    std::vector<std::filesystem::path> dragged;
    std::filesystem::path source;
    bool source_is_folder = false;
    std::optional<std::filesystem::path> target;
    std::optional<std::size_t> target_index; // the target's row, when it is one
    platform::ui::Point pointer;
};

// An inline rename of one entry; the window fills its editor when it has just begun.
struct RenameState {
    std::filesystem::path path;
    bool just_began = true;
};

struct ExplorerState {
    // Location.
    std::filesystem::path location;
    std::vector<std::filesystem::path> back;
    std::vector<std::filesystem::path> forward;
    // Contents.
    std::vector<model::FileEntry> entries;
    // Hidden items the listing left out while they are not shown.
    std::size_t hidden_count = 0;
    std::optional<std::string> load_error;
    bool loading = false;
    uint64_t load_generation = 0;
    // A large folder's listing still arriving in the background. `loading` ends with its first
    // rows; until `listing_streams` ends, the rest arrives: the rows not in `entries` yet, the rows
    // whose size and time are not known yet, and whether the order shown waits for them (sorted by
    // name meanwhile) because the sort key needs them or a sort was asked for meanwhile.
    bool listing_streams = false;
    std::size_t rows_pending = 0;
    std::size_t statuses_pending = 0;
    bool order_pending = false;
    // Presentation.
    ViewMode view_mode = ViewMode::List;
    model::SortKey sort_key = model::SortKey::Name;
    model::SortDirection sort_order = model::SortDirection::Ascending;
    bool show_hidden = false;
    int zoom = 0;
    // Selection, and the last press on an entry (a second one soon after opens it).
    platform::ui::SelectionModel selection;
    std::optional<std::pair<std::size_t, platform::ui::TimePoint>> click_memory;
    // Status.
    std::optional<std::string> status;
    // Modes.
    std::optional<RenameState> rename;
    DragState drag;
    // The selection a press collapsed, still carried by a drag that starts from that press.
    std::vector<std::filesystem::path> drag_set;
    AppClipboard clipboard;
    // Freshness.
    std::optional<platform::ui::TimePoint> next_refresh;
};

}
