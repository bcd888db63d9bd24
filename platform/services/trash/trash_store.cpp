/*
 * Gives the move and the service a shared way to reach a trash. A trash is opened as folder
 * descriptors that every later file step works relative to. An info file's Path is turned into a
 * base folder plus names checked not to climb out of it. The directorysizes cache is also kept
 * here: a text file of lines "size mtime name" with the name percent-encoded. A folder's line is
 * added when the folder enters the trash and dropped when it leaves, and each change replaces the
 * whole file through a temporary file.
 */
#include "platform/services/trash/trash_store.hpp"

#include "platform/fs/no_replace_rename.hpp"
#include "platform/services/trash/trash_info.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services::trash_store {

using trash_fs::errno_text;
using trash_fs::Fd;

Result<OpenTrash> open_trash(TrashLocation const& location, bool create)
{
    OpenTrash trash;
    // The home trash may be a link the user made; a volume trash must be our own real folder.
    int const flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (location.home() ? 0 : O_NOFOLLOW);
    // Only the home trash folder is made here, and the mkdir result is ignored; the open below
    // reports any real failure.
    if (create && location.home())
        ::mkdir(location.folder.c_str(), 0700);
    trash.folder = Fd(::open(location.folder.c_str(), flags));
    if (!trash.folder)
        return error("cannot open the trash " + location.folder + ": " + errno_text(errno));
    struct stat st {};
    // A volume trash whose folder belongs to another user is refused.
    if (!location.home() && (::fstat(trash.folder.get(), &st) != 0 || st.st_uid != ::getuid()))
        return error(location.folder + " is not owned by you; refusing to use it as a trash");
    for (auto [fd, name] : { std::pair { &trash.info, "info" }, std::pair { &trash.files, "files" } }) {
        std::string const shown = trash_fs::join_path(location.folder, name);
        if (create) {
            auto opened = trash_fs::open_or_make_folder(trash.folder.get(), name, shown);
            if (!opened)
                return std::unexpected(opened.error());
            *fd = std::move(*opened);
        } else {
            *fd = Fd(::openat(trash.folder.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!*fd)
                return error("cannot open " + shown + ": " + errno_text(errno));
        }
    }
    return trash;
}

std::string OriginalPath::full() const
{
    std::string out = base;
    for (auto const& part : parts)
        out = trash_fs::join_path(out, part);
    return out;
}

Result<OriginalPath> resolve_original(TrashLocation const& location, std::string const& stored)
{
    OriginalPath original;
    bool const absolute = stored.front() == '/';
    if (location.home()) {
        // In the home trash, an absolute Path is taken from "/". A relative one is taken from the
        // folder holding the trash: "docs/a" in "/home/u/.local/share/Trash" gets base
        // "/home/u/.local/share". A trash directly under "/" gets base "/".
        std::string base = absolute ? std::string() : location.folder.substr(0, location.folder.find_last_of('/'));
        original.base = base.empty() ? std::string(1, '/') : std::move(base);
    } else {
        // A volume trash accepts only relative paths. They are anchored at the volume root and
        // walked without following links.
        if (absolute)
            return error("its info file gives an absolute path in a volume trash");
        original.base = location.topdir;
        original.follow_links = false;
    }
    std::size_t pos = 0;
    while (pos <= stored.size()) {
        std::size_t const end = std::min(stored.find('/', pos), stored.size());
        std::string part = stored.substr(pos, end - pos);
        pos = end + 1;
        // Empty and "." names are skipped and ".." is refused, so the result cannot climb above
        // base: "a//./b" gives parts "a" and "b".
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return error("its info file gives a path that leaves its folder");
        original.parts.push_back(std::move(part));
    }
    if (original.parts.empty())
        return error("its info file gives an empty path");
    return original;
}

int rename_no_replace(int olddirfd, char const* oldname, int newdirfd, char const* newname)
{
    return fs::rename_no_replace(fs::real_seam(), fs::FsStep::Trash, olddirfd, oldname, newdirfd, newname);
}

namespace {

struct SizeLine {
    std::uint64_t size = 0;
    std::time_t mtime = 0;
    std::string name;
};

// Splits at the first two spaces, and the name is everything after the second. Any field that
// fails to parse yields nullopt. "4096 1700000000 photos" gives size 4096, mtime 1700000000 and
// name "photos".
std::optional<SizeLine> parse_size_line(std::string_view line)
{
    SizeLine out;
    std::size_t const first = line.find(' ');
    std::size_t const second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    auto const* begin = line.data();
    long long mtime = 0;
    if (std::from_chars(begin, begin + first, out.size).ec != std::errc {}
        || std::from_chars(begin + first + 1, begin + second, mtime).ec != std::errc {})
        return std::nullopt;
    out.mtime = static_cast<std::time_t>(mtime);
    auto name = percent_decode(line.substr(second + 1));
    if (!name)
        return std::nullopt;
    out.name = std::move(*name);
    return out;
}

}

void update_directory_sizes(int trashfd, std::string const& name, std::optional<std::uint64_t> size,
    std::time_t info_mtime)
{
    std::string existing = trash_fs::read_small_file(trashfd, "directorysizes", 16 << 20).value_or("");
    std::string updated;
    std::string_view rest = existing;
    bool changed = false;
    // Every line is kept except those naming `name`. Lines that do not parse are kept as they are,
    // and empty lines are dropped.
    while (!rest.empty()) {
        std::size_t const end = rest.find('\n');
        std::string_view const line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        auto parsed = parse_size_line(line);
        if (parsed && parsed->name == name) {
            changed = true;
            continue;
        }
        if (!line.empty())
            (updated += line) += '\n';
    }
    if (size) {
        updated += std::to_string(*size) + ' ' + std::to_string(static_cast<long long>(info_mtime)) + ' '
            + percent_encode(name) + '\n';
        changed = true;
    }
    // Nothing is written when no line was dropped and none was added.
    if (!changed)
        return;
    // Readers must never see a half-written file: write a fresh one and rename it into place.
    static std::atomic<unsigned> counter { 0 };
    // The process id and the per-process counter keep temporary names apart between processes and
    // between calls. O_EXCL refuses any name already there.
    std::string const temp = "directorysizes." + std::to_string(::getpid()) + '.' + std::to_string(counter++);
    Fd fd(::openat(trashfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return;
    bool const written = trash_fs::write_all(fd.get(), updated);
    fd = Fd();
    // Failures are silent, since a missing line only means the size is measured again. The
    // temporary file is removed so none is left behind.
    if (!written || ::renameat(trashfd, temp.c_str(), trashfd, "directorysizes") != 0)
        ::unlinkat(trashfd, temp.c_str(), 0);
}

std::optional<std::uint64_t> cached_directory_size(std::string const& cache, std::string const& name,
    std::time_t info_mtime)
{
    std::string_view rest = cache;
    while (!rest.empty()) {
        std::size_t const end = rest.find('\n');
        auto parsed = parse_size_line(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // The modification time must match too: once the info file changes, its line is stale and
        // the caller measures instead.
        if (parsed && parsed->name == name && parsed->mtime == info_mtime)
            return parsed->size;
    }
    return std::nullopt;
}

}
