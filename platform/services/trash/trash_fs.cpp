/*
 * Thin wrappers over descriptor-relative system calls for the trash code. Each works below an open
 * folder descriptor, so a name is looked up in that folder only. Failures come back as Result
 * errors carrying the errno text, with `shown` naming the item for the user.
 */
#include "platform/services/trash/trash_fs.hpp"

#include "platform/fs/tree_remove.hpp"
#include "platform/fs/tree_usage.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services::trash_fs {

Result<Fd> open_or_make_folder(int dirfd, std::string const& name, std::string const& shown)
{
    // An existing entry is accepted here; the open below then rejects it unless it is a real
    // folder.
    if (::mkdirat(dirfd, name.c_str(), 0700) != 0 && errno != EEXIST)
        return error("cannot create " + shown + ": " + errno_text(errno));
    Fd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // O_NOFOLLOW makes a link fail with ELOOP, which is reported as ENOTDIR so the message says
    // the entry is not a folder.
    if (!fd)
        return error("cannot open " + shown + ": " + errno_text(errno == ELOOP ? ENOTDIR : errno));
    return fd;
}

Result<std::string> read_small_file(int dirfd, std::string const& name, std::size_t limit)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file check below then
    // refuses.
    Fd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return error(errno_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return error(errno_text(errno));
    if (!S_ISREG(st.st_mode))
        return error("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return error("file too large");
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t const n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return error(errno_text(errno));
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked again while reading, since the file can grow after fstat.
        if (text.size() > limit)
            return error("file too large");
    }
    return text;
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t const n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write is treated as failure so the loop cannot spin forever.
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Result<void> remove_tree(int dirfd, std::string const& name, std::string const& shown)
{
    if (int const removal = fs::remove_tree(fs::real_seam(), fs::FsStep::Trash, dirfd, name))
        return error("cannot delete " + shown + ": " + errno_text(removal));
    return {};
}

std::uint64_t disk_usage(int dirfd, std::string const& name) { return fs::disk_usage(fs::real_seam(), dirfd, name); }

}
