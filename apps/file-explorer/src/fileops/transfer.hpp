// The copy and move engine: stages a full copy beside the destination and places it with one
// no-replace rename, never replacing an item and never losing the source of a move.
//
// On a file system that rejects the no-replace rename flag (EINVAL, as some FUSE mounts do, ENOSYS
// or EOPNOTSUPP) there is never a fall-back to a plain rename: files, links and other non-folders
// are placed by link-then-unlink (linkat fails with EEXIST instead of replacing), and a folder,
// which cannot be placed that way, fails with "this file system cannot move a folder without
// risking replacing an existing item" and leaves nothing behind (platform/fs/no_replace_rename).
//
// A move by copying deletes only what it copied: a source another program wrote into meanwhile is
// given its name back (whole, or with what was not copied) and the move fails saying so.
#pragma once

#include "fileops/fs_seam.hpp"
#include "model/raw_path.hpp"
#include "platform/ui/result.hpp"

#include <string>
#include <utility>
#include <vector>

namespace file_explorer::fileops {

enum class TransferMode { Copy, Move };

// The final path of the new item, or the failure text (localized where it comes from the name
// rules, otherwise plain English or the system's text).
using TransferResult = platform::Result<model::RawPath>;

// Every call goes through seam, so operations on different threads, each with its own seam (or
// the real one), never meet; nothing else is shared between transfers.
[[nodiscard]] TransferResult transfer_item(model::RawPath const& source, model::RawPath const& destination_folder,
    TransferMode mode, FsSeam& seam = real_seam());

// Prefixes of the engine's private items in a destination and in a moved source's parent.
inline constexpr char staging_prefix[] = ".zarn-transfer-";
inline constexpr char quarantine_prefix[] = ".zarn-transfer-source-";

struct TransferFailure {
    model::RawPath path;
    std::string error;
};

struct PasteOutcome {
    int succeeded = 0;
    std::vector<TransferFailure> failures; // in clipboard order
    std::vector<model::RawPath> remaining_clipboard; // after a cut: exactly the failed paths
};

// Transfers every item into folder (move when cut). Does not reload or touch any UI state.
PasteOutcome paste_items(std::vector<model::RawPath> const& items, model::RawPath const& folder, bool cut,
    FsSeam& seam = real_seam());
// "files-pasted" or "files-pasted-with-failures", localized.
std::string paste_status_text(PasteOutcome const& outcome);
// The automation form's failure: "paste failed: PATH: ERROR; …"; empty when nothing failed.
std::string paste_automation_error(PasteOutcome const& outcome);

struct DropOutcome {
    int moved = 0;
    int failed = 0;
    int skipped = 0;
    std::string destination; // the target's final name (or whole path) as text
};

// Moves every dragged item into target, skipping items already there, the target itself and
// folders that contain the target.
DropOutcome drop_items(std::vector<model::RawPath> const& items, model::RawPath const& target,
    FsSeam& seam = real_seam());
// "files-moved-with-failures", "files-moved-to-folder" or "files-nothing-to-move", localized.
std::string drop_status_text(DropOutcome const& outcome);

}
