// Packing files and folders into a new ZIP file, and the naming of that file.
#pragma once

#include "model/raw_path.hpp"
#include "platform/ui/result.hpp"

#include <vector>

namespace file_explorer::fileops {

// Writes the sources (folders with their contents; links, devices and pipes left out) into target.
// The data goes to a new "<target stem>.zip.part" beside it (" 2", " 3", … before ".zip.part" when
// that name is taken), is flushed to disk and then renamed to target without replacing anything;
// on failure that file is removed. Nothing that existed before is opened for writing.
[[nodiscard]] platform::Result<void> create_zip(std::vector<model::RawPath> const& sources, model::RawPath const& target);

// The ZIP file for a selection in folder: "<stem>.zip" for one item, "Archive.zip" for several,
// with " 2", " 3", … before ".zip" while taken.
model::RawPath zip_target(std::vector<model::RawPath> const& selection, model::RawPath const& folder);

}
