// The user's trash: moves items into the home or volume trash, lists, restores and purges them.
#pragma once

#include "platform/ui/result.hpp"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace platform::services {

enum class TrashItemKind { file, folder, symlink, other, missing };

struct TrashItem {
    std::string id;              // path of the .trashinfo file
    std::string name;            // name inside the trash (info file name without ".trashinfo")
    std::string trash_folder;    // the trash holding it (info/ and files/ inside)
    std::string original_path;   // absolute; empty when `problem` is set
    std::string original_parent; // folder the item came from
    std::string original_name;
    std::string deletion_date; // as written in the info file
    std::optional<std::time_t> deleted_at;
    TrashItemKind kind = TrashItemKind::missing;
    std::uint64_t size = 0; // bytes of a file; disk usage of a folder
    std::string problem;    // why the item cannot be restored (it can still be purged)
};

class TrashService {
public:
    // Volume trashes are looked for on the mount points the mountinfo file lists.
    explicit TrashService(std::string mountinfo = "/proc/self/mountinfo") : m_mountinfo(std::move(mountinfo)) { }

    // The home trash's files folder, what the explorer shows as Trash; nullopt without a data home.
    static std::optional<std::string> home_files_folder();

    // Moves every path into a trash, stopping at the first failure (earlier items stay trashed).
    // Items on the home trash's file system go there; others go to their volume's trash. An item
    // whose volume has no usable trash is an error; nothing is ever copied.
    Result<void> move_to_trash(std::vector<std::string> const& paths);
    // Every item in the home trash and in the trashes of mounted volumes we can read.
    Result<std::vector<TrashItem>> list();
    // Puts items back in order, never replacing anything at their former paths; stops at the
    // first failure. Two items with the same former path fail before anything moves. restored,
    // when given, is set to how many were put back, whatever the outcome.
    Result<void> restore(std::vector<TrashItem> const& items, std::size_t* restored = nullptr);
    // Deletes items for good (data, then info file); stops at the first failure.
    Result<void> purge(std::vector<TrashItem> const& items);
    // Purges everything listed; returns how many items went.
    Result<std::size_t> empty();

private:
    std::string m_mountinfo;
};

}
