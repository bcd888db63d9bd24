#include "fileops/tree_copy.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace file_explorer::fileops {

namespace {

constexpr char type_changed[] = "source type changed during copy";
constexpr mode_t permission_bits = 07777;

std::optional<std::string> fail(int error) { return errno_text(error); }

std::optional<std::string> copy_link(FsStep step, int src_dir, std::string const& name, int dst_dir,
    std::string const& dst_name, off_t size_hint)
{
    std::vector<char> buffer(static_cast<std::size_t>(size_hint > 0 ? size_hint : 255) + 1);
    for (;;) {
        ssize_t const n = fs().readlinkat(step, src_dir, name.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return fail(errno);
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string const target(buffer.data(), static_cast<std::size_t>(n));
            if (fs().symlinkat(step, target.c_str(), dst_dir, dst_name.c_str()) != 0)
                return fail(errno);
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2); // the link grew since its status was read
    }
}

std::optional<std::string> write_all(FsStep step, int out, char const* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        ssize_t const w = fs().write(step, out, data + done, size - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(w);
    }
    return std::nullopt;
}

std::optional<std::string> copy_bytes(FsStep step, int in, int out)
{
    for (;;) {
        ssize_t const n = fs().copy_file_range(step, in, out, std::size_t(1) << 30);
        if (n > 0)
            continue;
        if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return fail(errno);
        break;
    }
    // End of file, or no kernel copy here. The plain loop finishes the job; at end of file it is one
    // read, which also catches file systems that report 0 for content they cannot range-copy.
    char probe[4096];
    std::vector<char> buffer;
    for (;;) {
        char* data = buffer.empty() ? probe : buffer.data();
        std::size_t const capacity = buffer.empty() ? sizeof probe : buffer.size();
        ssize_t const n = fs().read(step, in, data, capacity);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            return std::nullopt;
        if (auto error = write_all(step, out, data, static_cast<std::size_t>(n)))
            return error;
        if (buffer.empty())
            buffer.resize(std::size_t(1) << 18);
    }
}

std::optional<std::string> copy_file(FsStep step, int in, struct stat const& st, int dst_dir, std::string const& dst_name)
{
    // Owner-only until written; the source's bits come after, so nothing is wider than the source.
    Fd out(fs().openat(step, dst_dir, dst_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR));
    if (!out.valid())
        return fail(errno);
    if (auto error = copy_bytes(step, in, out.get()))
        return error;
    if (fs().fchmod(step, out.get(), st.st_mode & permission_bits) != 0)
        return fail(errno);
    return std::nullopt;
}

std::optional<std::string> copy_folder(FsStep step, int in, struct stat const& st, int dst_dir,
    std::string const& dst_name, DeferredMode* defer)
{
    if (fs().mkdirat(step, dst_dir, dst_name.c_str(), S_IRWXU) != 0)
        return fail(errno);
    Fd out(fs().openat(step, dst_dir, dst_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!out.valid())
        return fail(errno);
    std::vector<std::string> names;
    if (fs().read_names(step, in, names) != 0)
        return fail(errno);
    for (auto const& child : names) {
        if (auto error = copy_tree(step, in, child, out.get(), child))
            return error;
    }
    if (defer) {
        defer->mode = st.st_mode & permission_bits;
        defer->fd = std::move(out);
        return std::nullopt;
    }
    // After the children, so a read-only folder could still be filled.
    if (fs().fchmod(step, out.get(), st.st_mode & permission_bits) != 0)
        return fail(errno);
    return std::nullopt;
}

}

std::optional<std::string> copy_tree(FsStep step, int src_dir, std::string const& name, int dst_dir,
    std::string const& dst_name, DeferredMode* defer)
{
    struct stat st {};
    if (fs().fstatat(step, src_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(errno);
    if (S_ISLNK(st.st_mode))
        return copy_link(step, src_dir, name, dst_dir, dst_name, st.st_size);
    bool const folder = S_ISDIR(st.st_mode);
    // Sockets cannot be opened at all (the system says why); devices and pipes are not tried.
    if (!folder && !S_ISREG(st.st_mode) && !S_ISSOCK(st.st_mode))
        return std::string(type_changed);
    int const flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (folder ? O_DIRECTORY : 0);
    Fd in(fs().openat(step, src_dir, name.c_str(), flags));
    if (!in.valid()) {
        int const error = errno;
        // A link swapped in since the status read: copy it as the link it now is.
        struct stat again {};
        if ((error == ELOOP || error == ENOTDIR)
            && fs().fstatat(step, src_dir, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(again.st_mode))
                return copy_link(step, src_dir, name, dst_dir, dst_name, again.st_size);
            if ((again.st_mode & S_IFMT) != (st.st_mode & S_IFMT))
                return std::string(type_changed);
        }
        return fail(error);
    }
    struct stat opened {};
    if (fs().fstat(step, in.get(), &opened) != 0)
        return fail(errno);
    if ((opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT))
        return std::string(type_changed);
    if (S_ISREG(opened.st_mode))
        return copy_file(step, in.get(), opened, dst_dir, dst_name);
    if (S_ISDIR(opened.st_mode))
        return copy_folder(step, in.get(), opened, dst_dir, dst_name, defer);
    return std::string(type_changed);
}

int remove_tree(FsStep step, int dir, std::string const& name)
{
    struct stat st {};
    if (fs().fstatat(step, dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) {
        Fd folder(fs().openat(step, dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        if (!folder.valid())
            return errno == ENOENT ? 0 : errno;
        struct stat opened {};
        if (fs().fstat(step, folder.get(), &opened) == 0 && opened.st_uid == geteuid()
            && (opened.st_mode & S_IRWXU) != S_IRWXU)
            fs().fchmod(step, folder.get(), (opened.st_mode & permission_bits) | S_IRWXU);
        std::vector<std::string> names;
        if (fs().read_names(step, folder.get(), names) != 0)
            return errno;
        for (auto const& child : names) {
            if (int const error = remove_tree(step, folder.get(), child))
                return error;
        }
    }
    if (fs().unlinkat(step, dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return errno == ENOENT ? 0 : errno;
    return 0;
}

}
