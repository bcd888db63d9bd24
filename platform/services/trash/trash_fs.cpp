#include "platform/services/trash/trash_fs.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::services::trash_fs {

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string errno_text(int error)
{
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

std::string join(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

Result<Fd> open_or_make_folder(int dirfd, std::string const& name, std::string const& shown)
{
    if (::mkdirat(dirfd, name.c_str(), 0700) != 0 && errno != EEXIST)
        return error("cannot create " + shown + ": " + errno_text(errno));
    Fd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return error("cannot open " + shown + ": " + errno_text(errno == ELOOP ? ENOTDIR : errno));
    return fd;
}

Result<std::string> read_small_file(int dirfd, std::string const& name, std::size_t limit)
{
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
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

std::vector<std::string> entries(int dirfd)
{
    std::vector<std::string> names;
    int const copy = ::dup(dirfd);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

}

Result<void> remove_tree(int dirfd, std::string const& name, std::string const& shown)
{
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Result<void> {} : error("cannot delete " + shown + ": " + errno_text(errno));
    if (S_ISDIR(st.st_mode)) {
        // A read-only or unsearchable folder must still be emptied: we own what is in our trash.
        if ((st.st_mode & 0700) != 0700)
            ::fchmodat(dirfd, name.c_str(), (st.st_mode & 07777) | 0700, 0);
        Fd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd)
            return error("cannot delete " + shown + ": " + errno_text(errno));
        for (auto const& child : entries(fd.get())) {
            if (auto removed = remove_tree(fd.get(), child, join(shown, child)); !removed)
                return removed;
        }
        if (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return error("cannot delete " + shown + ": " + errno_text(errno));
        return {};
    }
    if (::unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT)
        return error("cannot delete " + shown + ": " + errno_text(errno));
    return {};
}

std::uint64_t disk_usage(int dirfd, std::string const& name)
{
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    std::uint64_t total = static_cast<std::uint64_t>(st.st_blocks) * 512;
    if (!S_ISDIR(st.st_mode))
        return total;
    Fd fd(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return total;
    for (auto const& child : entries(fd.get()))
        total += disk_usage(fd.get(), child);
    return total;
}

}
