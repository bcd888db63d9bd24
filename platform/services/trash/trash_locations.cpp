/*
 * Works out where trashed items go: the home trash under the data folder, and on other volumes
 * either a per-user folder inside a sticky shared .Trash or a .Trash-uid folder at the volume
 * root. Volume roots are found by climbing from a file's resolved folder until the device changes.
 * A folder is used only when lstat shows a real folder owned by the user.
 */
#include "platform/services/trash/trash_locations.hpp"

#include "platform/services/trash/trash_fs.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services {

using trash_fs::errno_text;
using trash_fs::join_path;

namespace {

std::string decode_octal_escapes(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // mountinfo writes characters such as spaces as a backslash and three octal digits, so
        // "/mnt/my\040disk" becomes "/mnt/my disk"; a first digit above 3 would not fit a byte and
        // is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()
            && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7'
            && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string parent_of(std::string const& path)
{
    auto const slash = path.find_last_of('/');
    // "/a" and a name with no slash both give "/"; "/a/b" gives "/a".
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A real folder (not a link) owned by uid.
bool owned_folder(std::string const& path, uid_t uid)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

bool shared_trash_usable(std::string const& shared)
{
    struct stat st {};
    // The sticky bit stops users from deleting or renaming each other's entries in the shared
    // folder, so without it the folder is not used.
    return ::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

}

std::optional<std::string> xdg_data_home()
{
    // A relative value is ignored, as is an unset one.
    if (char const* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return std::string(data);
    if (char const* home = std::getenv("HOME"); home && home[0] == '/')
        return join_path(home, ".local/share");
    return std::nullopt;
}

std::optional<std::string> home_trash_folder()
{
    auto data = xdg_data_home();
    if (!data)
        return std::nullopt;
    return join_path(*data, "Trash");
}

std::vector<std::string> mount_points(std::string const& mountinfo)
{
    std::vector<std::string> points;
    std::ifstream in(mountinfo);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point ...
        std::size_t pos = 0;
        // Skips the four fields before the mount point; a line with fewer fields is dropped.
        for (int field = 0; field < 4 && pos != std::string::npos; ++field) {
            pos = line.find(' ', pos);
            if (pos != std::string::npos)
                ++pos;
        }
        if (pos == std::string::npos)
            continue;
        std::size_t const end = line.find(' ', pos);
        points.push_back(decode_octal_escapes(std::string_view(line).substr(pos, end - pos)));
    }
    return points;
}

Result<std::string> volume_root_of(std::string const& path)
{
    // The parent is resolved rather than the path, so the item itself need not exist and is not
    // followed if it is a link.
    char* resolved = ::realpath(parent_of(path).c_str(), nullptr);
    if (!resolved)
        return error("cannot resolve the folder of " + path + ": " + errno_text(errno));
    std::string dir = resolved;
    std::free(resolved);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        return error("cannot read " + dir + ": " + errno_text(errno));
    dev_t const device = st.st_dev;
    // Climbs while the parent is on the same device: for /home/u/f with /home mounted separately,
    // /home/u goes up to /home and stops there, since / is on another device.
    while (dir != "/") {
        std::string const up = parent_of(dir);
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            break;
        dir = up;
    }
    return dir;
}

Result<TrashLocation> volume_trash_for_writing(std::string const& topdir, uid_t uid)
{
    std::string const id = std::to_string(uid);
    std::string const shared = join_path(topdir, ".Trash");
    if (shared_trash_usable(shared)) {
        std::string const mine = join_path(shared, id);
        // An existing folder is accepted only if the check below finds a real folder owned by uid,
        // so a link or a folder made by someone else is refused; any failure here falls back to
        // .Trash-uid.
        if (::mkdir(mine.c_str(), 0700) == 0 || errno == EEXIST) {
            if (owned_folder(mine, uid))
                return TrashLocation { mine, topdir };
        }
    }
    std::string const own = join_path(topdir, ".Trash-" + id);
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return error("cannot create the trash of the volume " + topdir + ": " + errno_text(errno));
    if (!owned_folder(own, uid))
        return error(own + " is not a folder owned by you; refusing to use it as a trash");
    return TrashLocation { own, topdir };
}

std::vector<TrashLocation> volume_trashes(std::string const& topdir, uid_t uid)
{
    std::vector<TrashLocation> found;
    std::string const id = std::to_string(uid);
    std::string const shared = join_path(topdir, ".Trash");
    // Nothing is created here; the shared kind comes first when both exist.
    if (shared_trash_usable(shared) && owned_folder(join_path(shared, id), uid))
        found.push_back({ join_path(shared, id), topdir });
    if (owned_folder(join_path(topdir, ".Trash-" + id), uid))
        found.push_back({ join_path(topdir, ".Trash-" + id), topdir });
    return found;
}

}
