// Reads one local folder into FileEntry rows, drops hidden rows and orders them.
#pragma once

#include "model/file_entry.hpp"
#include "platform/ui/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace file_explorer::model {

enum class SortKey { Name, Size, Modified, Type };
enum class SortDirection { Ascending, Descending };

// "Name", "Size", "Modified", "Type" and "Ascending", "Descending".
std::string_view to_text(SortKey key);
std::string_view to_text(SortDirection direction);
std::optional<SortKey> sort_key_from_text(std::string_view text);
std::optional<SortDirection> sort_direction_from_text(std::string_view text);

// Entries in the order the file system returns them; the error is the system's text for a failed open
// (e.g. "Permission denied"). Workspace attributes are read only when the folder is in the workspace.
[[nodiscard]] platform::Result<std::vector<FileEntry>> read_folder(
    std::filesystem::path const& folder, std::vector<std::filesystem::path> const& workspace_roots);

// Removes, keeping the order, every entry whose name begins with ".".
void filter_hidden(std::vector<FileEntry>& entries);

// Stable: folders first in both directions, then by key; Descending reverses only the key.
void sort_entries(std::vector<FileEntry>& entries, SortKey key, SortDirection direction);

}
