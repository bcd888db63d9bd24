// Read-only browsing inside archives: finding the archive that holds a path and listing one of its folders.
#pragma once

#include "model/file_entry.hpp"
#include "model/raw_path.hpp"
#include "platform/ui/result.hpp"

#include <optional>
#include <string>
#include <vector>

namespace file_explorer::fileops {

struct ArchiveLocation {
    model::RawPath archive; // the archive file
    std::string inner;      // the rest of the path inside it, "/"-joined, empty for the top level
};

// The nearest ancestor of path (or path itself) that is a regular file (not a link to one) with an
// archive name.
std::optional<ArchiveLocation> locate_archive(model::RawPath const& path);

// The rows of one folder inside the archive; each row's path is the listed folder's path joined
// with the child's name, so opening a folder row navigates deeper.
[[nodiscard]] platform::Result<std::vector<model::FileEntry>> list_archive_folder(model::RawPath const& archive,
    std::string const& inner);

}
