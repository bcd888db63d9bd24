// Finds the trash folders: the home trash and the per-volume trashes on mounted volumes, with
// the ownership, link and sticky-bit checks that keep other users' folders out.
#pragma once

#include "platform/ui/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::services {

struct TrashLocation {
    std::string folder; // holds info/ and files/
    std::string topdir; // the volume root for a volume trash; empty for the home trash
    bool home() const { return topdir.empty(); }
};

// $XDG_DATA_HOME when absolute, else $HOME/.local/share; nullopt when neither is known.
std::optional<std::string> xdg_data_home();
// The home trash folder (it may not exist yet).
std::optional<std::string> home_trash_folder();
// Mount points listed in a mountinfo file, with their octal escapes decoded.
std::vector<std::string> mount_points(std::string const& mountinfo = "/proc/self/mountinfo");
// The root of the volume holding `path` (whose parent must exist).
Result<std::string> volume_root_of(std::string const& path);
// The trash of the volume rooted at topdir, created if needed: $topdir/.Trash/$uid when
// $topdir/.Trash is a real sticky folder, else $topdir/.Trash-$uid.
Result<TrashLocation> volume_trash_for_writing(std::string const& topdir, uid_t uid);
// The existing, usable trashes of that volume (zero, one or both kinds).
std::vector<TrashLocation> volume_trashes(std::string const& topdir, uid_t uid);

}
