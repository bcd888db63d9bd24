// Error codes of the file-system layer: errno values, plus a few negative codes of its own.
#pragma once

#include <string>

namespace platform::fs {

// A folder cannot be placed safely: the file system rejects the no-replace rename flag and a
// folder cannot be linked instead.
inline constexpr int no_safe_folder_rename = -1;
// A folder was moved away while a walk was inside it, so its parent can no longer be trusted.
inline constexpr int folder_moved = -2;
// An item was replaced by another between reading its status and opening it.
inline constexpr int item_changed = -3;
// Not even a file can be placed safely: the file system rejects the no-replace rename flag and
// hard links as well.
inline constexpr int no_safe_rename = -4;

// The system's text for an errno value ("No such file or directory"), or the text of one of the
// codes above.
std::string errno_text(int error);

}
