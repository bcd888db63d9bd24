// Moving items into a trash: the info file is claimed first, then the item is renamed in
// without ever replacing anything.
#include "platform/fs/paths.hpp"
#include "platform/services/trash/trash_info.hpp"
#include "platform/services/trash/trash_service.hpp"
#include "platform/services/trash/trash_store.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::services {

using trash_fs::errno_text;
using trash_fs::Fd;

namespace {

// The ending of every info file name; candidate_name subtracts its length from the name budget, so
// the info file's name stays within the limit and not just the item's name.
constexpr std::string_view info_suffix = ".trashinfo";

// Resolves links, "." and ".." with realpath. An empty result means failure, and errno still holds
// realpath's error, which move_one reports.
std::string resolved(std::string const& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string out = real;
    std::free(real);
    return out;
}

// The n-th name tried for `base`: "name.ext", then "name 2.ext", … kept short enough that the
// info file name fits NAME_MAX.
std::string candidate_name(std::string const& base, unsigned n)
{
    // Only the last dot counts, so "archive.tar.gz" keeps ".gz". A leading dot (".bashrc") or no
    // dot means there is no extension. So does an extension longer than 16 bytes counting its dot;
    // the number then goes at the very end, as in ".bashrc 2".
    std::size_t dot = base.find_last_of('.');
    if (dot == 0 || dot == std::string::npos || base.size() - dot > 16)
        dot = base.size();
    std::string const stem = base.substr(0, dot);
    std::string const extension = base.substr(dot);
    std::string const suffix = n == 1 ? std::string() : ' ' + std::to_string(n);
    // Only the stem is shortened. With n = 2 and "report.pdf", the suffix " 2" and ".pdf" are kept
    // whole and the stem gets the room left, giving "report 2.pdf".
    std::size_t const room = fs::max_name_bytes - info_suffix.size() - suffix.size() - extension.size();
    return std::string(fs::utf8_prefix(stem, room)) + suffix + extension;
}

// Creates each folder on the way to an absolute path with mode 0700, one prefix at a time: "/a/b"
// makes "/a" and then "/a/b". Starting at 1 skips the root, and EEXIST is accepted so folders
// already there are passed through.
Result<void> make_folders(std::string const& path)
{
    std::string partial;
    std::size_t pos = 1;
    while (pos <= path.size()) {
        std::size_t const end = std::min(path.find('/', pos), path.size());
        partial = path.substr(0, end);
        pos = end + 1;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return error("cannot create " + partial + ": " + errno_text(errno));
    }
    return {};
}

// "/a/./b/../c/" → "/a/c", as the user means it; links are left alone.
std::string normalised(std::string const& absolute)
{
    // Works on the text alone, so ".." drops the previous name even when that name is a link. A
    // ".." at the root stays at the root.
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= absolute.size()) {
        std::size_t const end = std::min(absolute.find('/', pos), absolute.size());
        std::string part = absolute.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string out;
    for (auto const& part : parts)
        (out += '/') += part;
    return out.empty() ? "/" : out;
}

Result<void> move_one(std::string const& given)
{
    std::string path = given;
    if (path.empty())
        return error("cannot move an empty path to the trash");
    if (path.front() != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return error("cannot resolve " + given + ": " + errno_text(errno));
        path = trash_fs::join_path(cwd, path);
    }
    path = normalised(path);
    // For "/home/u/x" the base is "x" and the parent "/home/u". For "/x" the last slash is at 0,
    // so the parent is clamped to "/". A path that normalises to "/" has an empty base and is
    // refused.
    std::string const base = path.substr(path.find_last_of('/') + 1);
    std::string const parent = path.substr(0, std::max<std::size_t>(path.find_last_of('/'), 1));
    if (base.empty() || base == "." || base == "..")
        return error("cannot move " + given + " to the trash");
    std::string const shown = given;
    struct stat item {};
    // lstat rather than stat, so a link is trashed as itself and its own device decides the trash.
    if (::lstat(path.c_str(), &item) != 0)
        return error("cannot move " + shown + " to the trash: " + errno_text(errno));
    // Only the parent is resolved, so a link named by the last component is not followed.
    std::string const real_parent = resolved(parent);
    if (real_parent.empty())
        return error("cannot move " + shown + " to the trash: " + errno_text(errno));
    std::string const real_item = trash_fs::join_path(real_parent, base);

    TrashLocation location;
    std::string stored;
    auto const home = home_trash_folder();
    struct stat home_st {};
    if (home) {
        if (auto made = make_folders(*home); !made)
            return error("cannot move " + shown + " to the trash: " + made.error());
        if (::stat(home->c_str(), &home_st) != 0)
            return error("cannot move " + shown + " to the trash: " + errno_text(errno));
    }
    // An item on the home trash's device goes there, recorded by its normalised absolute path. Any
    // other item goes to its volume's trash, recorded relative to the volume root: topdir
    // "/mnt/usb" and real_item "/mnt/usb/docs/a.txt" give "docs/a.txt".
    if (home && home_st.st_dev == item.st_dev) {
        location = { *home, {} };
        stored = path;
    } else {
        auto topdir = volume_root_of(path);
        if (!topdir)
            return std::unexpected(topdir.error());
        auto volume = volume_trash_for_writing(*topdir, ::getuid());
        if (!volume)
            return error("cannot move " + shown + " to the trash: " + volume.error());
        location = *volume;
        stored = real_item.substr(topdir->size() == 1 ? 1 : topdir->size() + 1);
    }
    std::string const real_trash = resolved(location.folder);
    if (real_trash == real_item || real_trash.starts_with(real_item + '/'))
        return error("cannot move " + shown + " to the trash: it holds the trash itself");

    auto trash = trash_store::open_trash(location, true);
    if (!trash)
        return error("cannot move " + shown + " to the trash: " + trash.error());
    std::string const content = format_trash_info(stored, format_deletion_date(std::time(nullptr)));
    for (unsigned n = 1; n < 100000; ++n) {
        std::string const name = candidate_name(base, n);
        std::string const info_name = name + std::string(info_suffix);
        // The info file is claimed before the item moves, so a name is never shared.
        Fd info(::openat(trash->info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
            0600));
        // Another item already holds this name, so the next number is tried.
        if (!info && errno == EEXIST)
            continue;
        if (!info)
            return error("cannot move " + shown + " to the trash: " + errno_text(errno));
        bool const written = trash_fs::write_all(info.get(), content);
        // The info file's modification time, read before closing, keys the folder's directorysizes
        // line. The listing compares that line with the same file's time before it trusts the
        // cached size.
        struct stat info_st {};
        ::fstat(info.get(), &info_st);
        info = Fd();
        if (!written) {
            // errno is saved first because unlinkat may change it.
            int const write_error = errno;
            ::unlinkat(trash->info.get(), info_name.c_str(), 0);
            return error("cannot write the trash info file for " + shown + ": " + errno_text(write_error));
        }
        int const moved = trash_store::rename_no_replace(AT_FDCWD, path.c_str(), trash->files.get(), name.c_str());
        if (moved == 0) {
            if (S_ISDIR(item.st_mode))
                trash_store::update_directory_sizes(trash->folder.get(), name,
                    trash_fs::disk_usage(trash->files.get(), name), info_st.st_mtim.tv_sec);
            return {};
        }
        ::unlinkat(trash->info.get(), info_name.c_str(), 0);
        if (moved == EEXIST || moved == ENOTEMPTY)
            continue; // data without an info file holds that name
        return error("cannot move " + shown + " to the trash: " + errno_text(moved));
    }
    return error("cannot move " + shown + " to the trash: no free name in the trash");
}

}

Result<void> TrashService::move_to_trash(std::vector<std::string> const& paths)
{
    for (auto const& path : paths) {
        if (auto moved = move_one(path); !moved)
            return moved;
    }
    return {};
}

}
