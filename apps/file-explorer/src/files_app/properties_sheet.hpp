// The properties sheet of one entry: file-system metadata and the verified collaborative metadata
// the workspace projects onto it, as the listing holds them. Reads nothing from disk.
#pragma once

#include "files_app/detail_sheet.hpp"
#include "model/file_entry.hpp"

#include <cstdint>
#include <string>

namespace file_explorer::files_app {

// "m:ss" below an hour, else "h:mm:ss"; milliseconds below a second are dropped.
std::string duration_text(std::uint64_t duration_ms);

// Title, summary and 4 to 14 localised lines; no confirmation.
DetailSheet properties_sheet(model::FileEntry const& entry);

}
