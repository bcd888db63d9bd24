// The availability sheet of one workspace item: how much of it is stored here, its storage policy,
// its replicas and its transfer, one line each.
#pragma once

#include "files_app/detail_sheet.hpp"
#include "model/file_entry.hpp"

#include <optional>

namespace file_explorer::files_app {

// None when the entry carries no availability projection.
std::optional<DetailSheet> availability_sheet(model::FileEntry const& entry);

}
