/*
 * Lists, restores and purges trashed items by scanning every reachable trash into Entry records. A
 * scan visits the home trash and each volume trash found through the mountinfo file, keeps one
 * copy of a trash reached twice, and reads each info file into a TrashItem. That item carries its
 * trash location and its resolved original path. Every public method starts from a fresh scan and
 * matches the caller's items by id, the info file's path, so an item gone since the caller's
 * listing is seen as missing. Restoring and purging move or delete the data first, then the info
 * file, and keep the directorysizes cache in step.
 */
#include "platform/services/trash/trash_service.hpp"

#include "platform/services/trash/trash_info.hpp"
#include "platform/services/trash/trash_store.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services {

using trash_fs::errno_text;
using trash_fs::Fd;

namespace {

constexpr std::string_view info_suffix = ".trashinfo";
// The read limit for one info file: 64 KiB, that is 65536 bytes.
constexpr std::size_t info_limit = 64 << 10;

// A scanned item together with what restoring needs: the trash it lives in and, when its Path
// parsed and resolved, where it goes back. original is empty whenever item.problem is set.
struct Entry {
    TrashItem item;
    TrashLocation location;
    std::optional<trash_store::OriginalPath> original;
};

// The home trash is listed first, so when a volume trash is the same folder, the home entry is the
// one kept. Duplicates are found by the device and inode of the folder after following links. A
// folder that cannot be stat'ed is dropped.
std::vector<TrashLocation> all_locations(std::string const& mountinfo)
{
    std::vector<TrashLocation> candidates;
    if (auto home = home_trash_folder())
        candidates.push_back({ *home, {} });
    for (auto const& topdir : mount_points(mountinfo)) {
        for (auto& location : volume_trashes(topdir, ::getuid()))
            candidates.push_back(std::move(location));
    }
    // The same trash can be reached through several mounts (bind mounts) or as the home trash.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<TrashLocation> unique;
    for (auto& location : candidates) {
        struct stat st {};
        if (::stat(location.folder.c_str(), &st) == 0 && seen.insert({ st.st_dev, st.st_ino }).second)
            unique.push_back(std::move(location));
    }
    return unique;
}

std::vector<std::string> info_names(int infofd)
{
    std::vector<std::string> names;
    // fdopendir takes ownership of the descriptor it is given, and closedir closes it. Handing
    // over a duplicate keeps the trash's own info descriptor open.
    int const copy = ::dup(infofd);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name.size() > info_suffix.size() && name.ends_with(info_suffix))
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

void scan_location(TrashLocation const& location, bool sizes, std::vector<Entry>& out)
{
    // A trash that cannot be opened, or that lacks info/ or files/, contributes nothing and raises
    // no error.
    auto trash = trash_store::open_trash(location, false);
    if (!trash)
        return;
    std::string const cache
        = sizes ? trash_fs::read_small_file(trash->folder.get(), "directorysizes", 16 << 20).value_or("") : "";
    for (auto const& info_name : info_names(trash->info.get())) {
        auto text = trash_fs::read_small_file(trash->info.get(), info_name, info_limit);
        if (!text)
            continue; // not a regular file: nothing we wrote
        Entry entry;
        entry.location = location;
        TrashItem& item = entry.item;
        item.name = info_name.substr(0, info_name.size() - info_suffix.size());
        item.trash_folder = location.folder;
        item.id = trash_fs::join_path(trash_fs::join_path(location.folder, "info"), info_name);
        std::string why;
        if (auto info = parse_trash_info(*text, &why)) {
            item.deletion_date = info->deletion_date;
            item.deleted_at = info->deleted_at;
            if (auto original = trash_store::resolve_original(location, info->path)) {
                item.original_path = original->full();
                item.original_name = original->parts.back();
                // "/home/u/a.txt" gives name "a.txt" and parent "/home/u/", whose trailing slash
                // is then dropped. For "/a.txt" the parent is "/" and keeps it.
                item.original_parent = item.original_path.substr(0, item.original_path.size() - item.original_name.size());
                if (item.original_parent.size() > 1)
                    item.original_parent.pop_back();
                entry.original = std::move(*original);
            } else {
                item.problem = original.error();
            }
        } else {
            item.problem = why;
        }
        struct stat st {};
        // The data is looked up without following links. When it is absent, kind stays missing and
        // size stays 0, but the entry is still listed.
        if (::fstatat(trash->files.get(), item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            item.kind = S_ISDIR(st.st_mode) ? TrashItemKind::folder
                : S_ISREG(st.st_mode)       ? TrashItemKind::file
                : S_ISLNK(st.st_mode)       ? TrashItemKind::symlink
                                            : TrashItemKind::other;
            item.size = static_cast<std::uint64_t>(st.st_size);
            if (sizes && item.kind == TrashItemKind::folder) {
                struct stat info_st {};
                ::fstatat(trash->info.get(), info_name.c_str(), &info_st, AT_SYMLINK_NOFOLLOW);
                // A folder takes its cached size only when the cache line carries the info file's
                // current modification time; otherwise it takes the measured disk usage.
                item.size = trash_store::cached_directory_size(cache, item.name, info_st.st_mtim.tv_sec)
                                .value_or(trash_fs::disk_usage(trash->files.get(), item.name));
            }
        }
        out.push_back(std::move(entry));
    }
}

std::vector<Entry> scan(std::string const& mountinfo, bool sizes)
{
    std::vector<Entry> entries;
    for (auto const& location : all_locations(mountinfo))
        scan_location(location, sizes, entries);
    return entries;
}

// A linear search by id that returns the first match. The pointer points into entries, which must
// outlive it.
Entry const* find(std::vector<Entry> const& entries, std::string const& id)
{
    for (auto const& entry : entries) {
        if (entry.item.id == id)
            return &entry;
    }
    return nullptr;
}

// Opens the folder that will hold the restored item, creating missing folders. In a volume
// trash no link is followed, so a hostile path cannot lead off the volume.
Result<Fd> open_parent(trash_store::OriginalPath const& original)
{
    // Opens the base, then each part but the last, each relative to the folder before it; the last
    // part, the item's own name, is left for the rename. A missing folder is made with mode 0777
    // less the umask and then reopened, and EEXIST is accepted when another process made it first.
    Fd dir(::open(original.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return error("cannot open " + original.base + ": " + errno_text(errno));
    std::string shown = original.base;
    int const flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (original.follow_links ? 0 : O_NOFOLLOW);
    for (std::size_t i = 0; i + 1 < original.parts.size(); ++i) {
        auto const& part = original.parts[i];
        shown = trash_fs::join_path(shown, part);
        Fd next(::openat(dir.get(), part.c_str(), flags));
        if (!next && errno == ENOENT) {
            if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
                return error("cannot create " + shown + ": " + errno_text(errno));
            next = Fd(::openat(dir.get(), part.c_str(), flags));
        }
        // ELOOP comes from O_NOFOLLOW meeting a link, and ENOTDIR from a non-folder; both mean the
        // path cannot be walked as folders.
        if (!next && (errno == ELOOP || errno == ENOTDIR))
            return error("cannot restore into " + shown + ": it is not a folder");
        if (!next)
            return error("cannot open " + shown + ": " + errno_text(errno));
        dir = std::move(next);
    }
    return dir;
}

Result<void> restore_one(Entry const& entry)
{
    auto const& item = entry.item;
    auto trash = trash_store::open_trash(entry.location, false);
    if (!trash)
        return std::unexpected(trash.error());
    struct stat st {};
    if (::fstatat(trash->files.get(), item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return error("trash item referenced by .trashinfo is missing from trash/files");
    auto parent = open_parent(*entry.original);
    if (!parent)
        return std::unexpected(parent.error());
    std::string const& last = entry.original->parts.back();
    int const moved = trash_store::rename_no_replace(trash->files.get(), item.name.c_str(), parent->get(), last.c_str());
    // The no-replace rename reports an occupied target as EEXIST or ENOTEMPTY, and nothing has
    // moved then.
    if (moved == EEXIST || moved == ENOTEMPTY)
        return error(item.original_path + " already exists; the item stays in the trash");
    if (moved != 0)
        return error("cannot restore " + item.original_path + ": " + errno_text(moved));
    std::string const info_name = item.name + std::string(info_suffix);
    // The info file is removed only after the data is back. ENOENT is accepted because the info
    // file is already gone.
    if (::unlinkat(trash->info.get(), info_name.c_str(), 0) != 0 && errno != ENOENT)
        return error("restored " + item.original_path + " but cannot remove " + item.id + ": " + errno_text(errno));
    // Only folders have directorysizes lines. Passing no size just drops the line.
    if (S_ISDIR(st.st_mode))
        trash_store::update_directory_sizes(trash->folder.get(), item.name, std::nullopt, 0);
    return {};
}

Result<void> purge_one(Entry const& entry)
{
    auto const& item = entry.item;
    auto trash = trash_store::open_trash(entry.location, false);
    if (!trash)
        return std::unexpected(trash.error());
    std::string const shown = trash_fs::join_path(trash_fs::join_path(item.trash_folder, "files"), item.name);
    // The data goes first and the info file after, so a failed removal leaves the item listed.
    if (auto removed = trash_fs::remove_tree(trash->files.get(), item.name, shown); !removed)
        return removed;
    std::string const info_name = item.name + std::string(info_suffix);
    if (::unlinkat(trash->info.get(), info_name.c_str(), 0) != 0 && errno != ENOENT)
        return error("cannot delete " + item.id + ": " + errno_text(errno));
    trash_store::update_directory_sizes(trash->folder.get(), item.name, std::nullopt, 0);
    return {};
}

}

std::optional<std::string> TrashService::home_files_folder()
{
    auto home = home_trash_folder();
    if (!home)
        return std::nullopt;
    return trash_fs::join_path(*home, "files");
}

Result<std::vector<TrashItem>> TrashService::list()
{
    std::vector<TrashItem> items;
    for (auto& entry : scan(m_mountinfo, true))
        items.push_back(std::move(entry.item));
    return items;
}

Result<void> TrashService::restore(std::vector<TrashItem> const& items, std::size_t* restored)
{
    // done refers to the caller's counter, or to a local one when none was given. It is zeroed
    // before anything can fail.
    std::size_t ignored = 0;
    std::size_t& done = restored ? *restored : ignored;
    done = 0;
    auto const entries = scan(m_mountinfo, false);
    std::vector<Entry const*> chosen;
    std::set<std::string> targets;
    // Every item is checked before anything moves. Each must still be in the trash, must have a
    // resolved original path, and must go to a path no other chosen item takes.
    for (auto const& item : items) {
        Entry const* entry = find(entries, item.id);
        if (!entry)
            return error(item.id + " is no longer in the trash");
        if (!entry->original)
            return error("cannot restore " + item.name + ": " + entry->item.problem);
        if (!targets.insert(entry->item.original_path).second)
            return error("two items would be restored to " + entry->item.original_path);
        chosen.push_back(entry);
    }
    // Moves follow the caller's order. done counts each success, so after a failure it says how
    // many went back.
    for (auto const* entry : chosen) {
        if (auto one = restore_one(*entry); !one)
            return one;
        ++done;
    }
    return {};
}

Result<void> TrashService::purge(std::vector<TrashItem> const& items)
{
    auto const entries = scan(m_mountinfo, false);
    for (auto const& item : items) {
        // An item another program already removed is as good as purged.
        if (Entry const* entry = find(entries, item.id)) {
            if (auto purged = purge_one(*entry); !purged)
                return purged;
        }
    }
    return {};
}

Result<std::size_t> TrashService::empty()
{
    // The count is of the entries scanned. A failure partway returns the error and no count.
    auto const entries = scan(m_mountinfo, false);
    for (auto const& entry : entries) {
        if (auto purged = purge_one(entry); !purged)
            return std::unexpected(purged.error());
    }
    return entries.size();
}

}
