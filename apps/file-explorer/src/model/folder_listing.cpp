/*
 * Converts sort keys and directions to and from their text names, and reads a folder in two steps.
 * First a FolderReader collects every name, then the rows are built from those names and the
 * folder's descriptor. The workspace check is made once for the whole folder. Hidden-row filtering
 * erases rows in place.
 */
#include "model/folder_listing.hpp"

#include "model/folder_names.hpp"
#include "model/streamed_listing.hpp"
#include "model/workspace.hpp"

namespace file_explorer::model {

namespace {

constexpr std::string_view key_names[] = { "Name", "Size", "Modified", "Type" };
constexpr std::string_view direction_names[] = { "Ascending", "Descending" };


}

// The name arrays follow the enum order, so an enumerator's value indexes its name:
// SortKey::Modified is 2, which gives "Modified".
std::string_view to_text(SortKey key) { return key_names[static_cast<int>(key)]; }
std::string_view to_text(SortDirection direction) { return direction_names[static_cast<int>(direction)]; }

std::optional<SortKey> sort_key_from_text(std::string_view text)
{
    // The match is exact and case-sensitive, so "name" or "Name " gives nullopt rather than a key.
    for (int i = 0; i < 4; ++i)
        if (key_names[i] == text)
            return static_cast<SortKey>(i);
    return std::nullopt;
}

std::optional<SortDirection> sort_direction_from_text(std::string_view text)
{
    for (int i = 0; i < 2; ++i)
        if (direction_names[i] == text)
            return static_cast<SortDirection>(i);
    return std::nullopt;
}

platform::Result<std::vector<FileEntry>> read_folder(
    std::filesystem::path const& folder, std::vector<std::filesystem::path> const& workspace_roots)
{
    bool const workspace = is_in_workspace(folder, workspace_roots);
    auto reader = FolderReader::open(folder);
    if (!reader)
        return platform::error(reader.error());
    // Names first, so the rows are allocated once instead of being moved at every growth.
    FolderNames names;
    // Reads to the end of the folder with no limit; a failed read only ends the names early, so
    // only the open can fail.
    reader->read(names);
    // The reader's descriptor stays open until the reader goes out of scope after entries_of
    // returns, so rows can be built relative to it.
    return entries_of(folder, reader->fd(), names, workspace);
}

void filter_hidden(std::vector<FileEntry>& entries)
{
    std::erase_if(entries, [](FileEntry const& e) { return e.name.starts_with('.'); });
}

}
