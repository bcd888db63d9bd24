// The explorer's commands over the user's trash: Move to Trash with its one-step undo, Restore,
// Delete Permanently and Empty Trash. Each returns what the explorer shows and keeps; none touches
// the UI.
#pragma once

#include "model/raw_path.hpp"
#include "platform/services/trash/trash_service.hpp"
#include "platform/ui/result.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace file_explorer::fileops {

// What one Move to Trash put into the Trash folder: the full paths of the new entries there.
struct TrashUndoRecord {
    std::vector<std::string> paths;
    bool operator==(TrashUndoRecord const&) const = default;
};

struct TrashOutcome {
    std::string status;                   // localized; empty when nothing is shown
    bool reload = false;                  // reload the current folder
    std::optional<TrashUndoRecord> undo;  // the explorer's undo record after the command
    // Move to Trash in the Trash view: open the permanent-delete confirmation for the selection
    // instead (nothing was changed).
    bool confirm_permanent_delete = false;
};

// The automation form of Move to Trash in the Trash view fails with this text.
inline constexpr char trash_again_refused[] = "Use the separately confirmed permanent-delete action for items already in Trash";

// The home trash's "files" folder, what the Trash place opens; nothing without a data home.
std::optional<model::RawPath> trash_folder();
// Whether location is the Trash folder itself (components compared; a folder inside a trashed
// folder is not the Trash view).
bool is_trash_view(model::RawPath const& location, std::optional<model::RawPath> const& trash);

// Before listing the Trash view: makes the Trash folder (and its ancestors) when missing. Failures
// are left to the listing to report.
void prepare_trash_view(model::RawPath const& location, std::optional<model::RawPath> const& trash);

// Full paths of the entries directly inside the Trash folder; none for a Trash that does not exist
// yet; nothing when it cannot be read.
std::optional<std::set<std::string>> trash_snapshot(model::RawPath const& trash);

// The trash items whose data lies at the given paths (paths inside a trash's "files" folder).
// Matching by location, not by name alone, keeps an item of the same name in another volume's
// trash (which the Trash view does not show) out of a restore or permanent delete.
[[nodiscard]] platform::Result<std::vector<platform::services::TrashItem>> match_trash_items(
    platform::services::TrashService& service, std::vector<std::string> const& paths);

// Delete / "files-menu-move-trash". In the Trash view nothing moves: confirm_permanent_delete is set.
TrashOutcome move_to_trash(platform::services::TrashService& service, std::optional<model::RawPath> const& trash,
    model::RawPath const& location, std::vector<std::string> const& selection,
    std::optional<TrashUndoRecord> const& undo);

// "files-menu-restore" in the Trash view. Clears the undo record. Nothing restored is a failure
// with the reason; a partial restore says how many were restored, how many not, and why.
TrashOutcome restore_from_trash(platform::services::TrashService& service, std::vector<std::string> const& selection);

// Texts of a confirmation sheet, localized.
struct TrashConfirmation {
    std::string title;
    std::string summary;
    std::string detail;
    std::string confirm;
};
TrashConfirmation permanent_delete_confirmation(std::size_t count);
// Empty Trash with the number of rows shown: the sheet, or (no rows) nothing, and the status
// "files-trash-already-empty" is shown instead.
std::optional<TrashConfirmation> empty_trash_confirmation(std::size_t shown_rows);
std::string trash_already_empty_status();

// The confirmed permanent delete of the selection. Clears the undo record.
TrashOutcome delete_permanently(platform::services::TrashService& service, std::vector<std::string> const& selection);
// The confirmed Empty Trash: every item the service lists, in every trash. Clears the undo record.
TrashOutcome empty_trash(platform::services::TrashService& service);

// Primary + Z: puts back what the recorded Move to Trash sent, while all of it is still there.
TrashOutcome undo_move_to_trash(platform::services::TrashService& service, std::optional<model::RawPath> const& trash,
    std::optional<TrashUndoRecord> const& undo);

}
