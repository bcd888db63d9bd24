/*
 * Tries renameat2 first. Any other error, such as EEXIST, is returned at once, and only a rejected
 * flag leads to the link-then-unlink fallback.
 */
#include "platform/fs/no_replace_rename.hpp"

#include "platform/fs/fs_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

namespace platform::fs {

namespace {

bool flag_rejected(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// vfat and others answer EPERM to any hard link.
bool links_rejected(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

}

int rename_no_replace(FsSeam& seam, FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname)
{
    if (seam.renameat2(step, olddirfd, oldname, newdirfd, newname, RENAME_NOREPLACE) == 0)
        return 0;
    int const error = errno;
    if (!flag_rejected(error))
        return error;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW examines a symlink itself, and linkat without AT_SYMLINK_FOLLOW links
    // the symlink rather than its target.
    if (seam.fstatat(step, olddirfd, oldname, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // Hard links to folders are not allowed, so folders cannot take the fallback.
    if (S_ISDIR(st.st_mode))
        return no_safe_folder_rename;
    if (seam.linkat(step, olddirfd, oldname, newdirfd, newname, 0) != 0)
        return links_rejected(errno) ? no_safe_rename : errno;
    if (seam.unlinkat(step, olddirfd, oldname, 0) != 0) {
        // Undo the second name so the item is not left in two places.
        int const unlink_error = errno;
        // The result of this cleanup is ignored; the first unlink's error is returned.
        seam.unlinkat(step, newdirfd, newname, 0);
        return unlink_error;
    }
    return 0;
}

}
