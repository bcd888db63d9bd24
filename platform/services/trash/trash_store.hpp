// Shared pieces of the trash service: opening a trash folder safely, resolving an info file's
// Path against its trash and the directorysizes cache.
#pragma once

#include "platform/services/trash/trash_fs.hpp"
#include "platform/services/trash/trash_locations.hpp"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace platform::services::trash_store {

struct OpenTrash {
    trash_fs::Fd folder, info, files;
};

// Opens a trash and its info/ and files/ folders; `create` makes missing ones.
Result<OpenTrash> open_trash(TrashLocation const& location, bool create);

// Where an info file's Path points: `base` joined with `parts`. Volume trashes take only
// relative paths and are walked without following links.
struct OriginalPath {
    std::string base;
    std::vector<std::string> parts;
    bool follow_links = true;
    std::string full() const;
};
Result<OriginalPath> resolve_original(TrashLocation const& location, std::string const& stored);

// The no-replace rename of the file-system layer, for the trash: 0, an errno value or a code of
// platform/fs/fs_error.hpp.
[[nodiscard]] int rename_no_replace(int olddirfd, char const* oldname, int newdirfd, char const* newname);

// The directorysizes cache of a trash: drops the line for `name` and, with a size, adds one.
void update_directory_sizes(int trashfd, std::string const& name, std::optional<std::uint64_t> size,
    std::time_t info_mtime);
// The cached size of `name` when its line matches the info file's modification time.
std::optional<std::uint64_t> cached_directory_size(std::string const& cache, std::string const& name,
    std::time_t info_mtime);

}
