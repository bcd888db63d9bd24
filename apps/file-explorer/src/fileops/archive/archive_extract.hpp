// All-or-nothing extraction of an archive into a new folder, and the naming of that folder.
#pragma once

#include "model/raw_path.hpp"
#include "platform/ui/result.hpp"

#include <string>
#include <vector>

namespace file_explorer::fileops {

// Extracts into destination, which must not exist: the entries are written into a private folder
// next to it, which is renamed into place (never replacing anything) only once all are written.
// Returns the relative paths of the files written; on failure nothing is left behind.
[[nodiscard]] platform::Result<std::vector<std::string>> extract_archive(model::RawPath const& archive,
    model::RawPath const& destination);

// The new folder for an archive: beside it (in current_folder when the path has none), named after
// it without its trailing ".gz", ".tar" and ".zip" suffixes, with " 2", " 3", … while taken.
model::RawPath extraction_destination(model::RawPath const& archive, model::RawPath const& current_folder);

}
