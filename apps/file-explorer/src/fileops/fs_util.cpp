#include "fileops/fs_util.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <system_error>

namespace file_explorer::fileops {

std::string errno_text(int error) { return std::generic_category().message(error); }

SplitPath split_path(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path.empty() || path == "/")
        return {};
    auto const slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return { ".", std::string(path), true };
    std::string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/')
        parent.remove_suffix(1);
    return { parent.empty() ? std::string("/") : std::string(parent), std::string(path.substr(slash + 1)), true };
}

std::string join_path(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

int open_folder(FsStep step, std::string const& path)
{
    return fs().openat(step, AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int rename_no_replace(FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname)
{
    if (fs().renameat2(step, olddirfd, oldname, newdirfd, newname, RENAME_NOREPLACE) == 0)
        return 0;
    int const error = errno;
    if (error != EINVAL)
        return error;
    struct stat st {};
    if (fs().fstatat(step, olddirfd, oldname, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return no_safe_folder_rename;
    if (fs().linkat(step, olddirfd, oldname, newdirfd, newname, 0) != 0)
        return errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP ? EINVAL : errno;
    if (fs().unlinkat(step, olddirfd, oldname, 0) != 0) {
        // Undo the second name so the item is not left in two places.
        int const unlink_error = errno;
        fs().unlinkat(step, newdirfd, newname, 0);
        return unlink_error;
    }
    return 0;
}

std::string rename_error_text(int result)
{
    if (result == no_safe_folder_rename)
        return "this file system cannot move a folder without risking replacing an existing item";
    return errno_text(result);
}

}
