// The explorer's archive commands: Extract selection, Extract browsed archive and Compress to ZIP,
// each returning the status text to show.
#pragma once

#include "model/raw_path.hpp"

#include <optional>
#include <string>
#include <vector>

namespace file_explorer::fileops {

struct ArchiveCommandOutcome {
    std::string status;  // localized
    bool reload = false; // the current folder changed and should be read again
};

// Extracts every selected archive (by name) next to itself, each all-or-nothing.
ArchiveCommandOutcome extract_selected_archives(std::vector<model::RawPath> const& selection,
    model::RawPath const& current_folder);

// Extracts the archive holding location next to it; nothing when location is not inside one.
// The view stays where it is, so nothing is reloaded.
std::optional<ArchiveCommandOutcome> extract_browsed_archive(model::RawPath const& location,
    model::RawPath const& current_folder);

// Packs the selection into a new ZIP file in current_folder.
ArchiveCommandOutcome compress_selection(std::vector<model::RawPath> const& selection,
    model::RawPath const& current_folder);

}
