// The sharing sheet of one shared file: who may use it, how, until when, and through which of
// their certified devices.
#pragma once

#include "files_app/detail_sheet.hpp"
#include "identity/trusted_identities.hpp"
#include "model/file_entry.hpp"

#include <optional>

namespace file_explorer::files_app {

// None when the entry carries no share projection.
std::optional<DetailSheet> sharing_sheet(model::FileEntry const& entry, identity::IdentityList const& people);

}
