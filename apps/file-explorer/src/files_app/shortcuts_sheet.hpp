// The keyboard-shortcuts sheet: a reference of the explorer's key bindings, in the current locale.
#pragma once

#include "files_app/detail_sheet.hpp"

#include <array>
#include <string_view>

namespace file_explorer::files_app {

// The catalog ids of the sheet's lines, in the order shown.
inline constexpr std::array<std::string_view, 11> shortcuts_detail_ids {
    "files-shortcuts-primary", "files-shortcuts-navigate", "files-shortcuts-grid", "files-shortcuts-open",
    "files-shortcuts-location", "files-shortcuts-new-folder", "files-shortcuts-edit", "files-shortcuts-hidden",
    "files-shortcuts-size", "files-shortcuts-context", "files-shortcuts-close",
};

// An information sheet: no confirmation.
DetailSheet shortcuts_sheet();

}
