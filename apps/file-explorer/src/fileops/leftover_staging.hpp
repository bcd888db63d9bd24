// Private transfer and extraction folders that a crash left in a folder. A staging folder may hold
// the only copy of a moved item (its source already retired), a source quarantine holds the moved
// item itself, and an extraction folder what an interrupted extraction had written, so the
// explorer points them out instead of leaving them hidden.
#pragma once

#include "model/raw_path.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::fileops {

enum class LeftoverKind {
    Staging,          // ".zarn-transfer-" + UUID: a copy under construction in "payload"
    SourceQuarantine, // ".zarn-transfer-source-" + UUID: a moved item's source, about to be deleted
    Extraction,       // "." + destination + ".extracting-" + process id + "-" + attempt
};

// What the leftover holds: for a staging folder its "payload", for a quarantine the item itself,
// for an extraction folder the folder (when it is not empty).
enum class HeldItem { Nothing, File, Folder, Link, Other };

struct LeftoverTransfer {
    model::RawPath path;  // the leftover folder (or quarantined item) itself
    LeftoverKind kind = LeftoverKind::Staging;
    HeldItem holds = HeldItem::Nothing;
    model::RawPath item;  // the held item's path (payload, quarantine or extraction folder); empty when Nothing
};

// Only names made of one of the two prefixes and a lower-case UUID; the check is on the name alone.
bool is_leftover_transfer_name(std::string_view name);
// The process id in a name of an extraction folder ("." + non-empty destination + ".extracting-"
// + decimal process id + "-" + attempt 0 … 999), or 0 when the name is not one.
int extraction_folder_process(std::string_view name);
// Either kind of name: a cheap first check for names read by a listing.
bool is_leftover_name(std::string_view name);

// Looks at one name of folder: nothing unless it is a leftover name that still exists. An
// extraction folder of a process that is still running (other than this one, whose extractions
// finish before anything is listed) is at work, not left over.
std::optional<LeftoverTransfer> inspect_leftover(model::RawPath const& folder, std::string_view name);

// Reads the folder's names once; only the matching ones are looked at further.
std::vector<LeftoverTransfer> find_leftover_transfers(model::RawPath const& folder);

// Logs one warning per leftover that holds something (an empty staging folder is only noise).
void log_leftover_transfers(std::vector<LeftoverTransfer> const& leftovers);

// The status text naming where an item's only copy may be, for the first leftover that holds
// something; nothing when none does. Localized ("files-transfer-leftover" with `path` and `count`).
std::optional<std::string> leftover_status_text(std::vector<LeftoverTransfer> const& leftovers);

}
