// The rename that never replaces an item, with its fallback for file systems that reject the flag.
#pragma once

#include "platform/fs/fs_seam.hpp"

namespace platform::fs {

// renameat2 with RENAME_NOREPLACE; 0, an errno value or a code of fs_error.hpp. Where the file
// system rejects the flag (EINVAL as some FUSE mounts answer, ENOSYS or EOPNOTSUPP) there is
// never a plain rename: anything but a folder is linked under the new name and then unlinked
// (linkat fails with EEXIST instead of replacing), and a folder gives no_safe_folder_rename.
// Where hard links are refused too, the answer is no_safe_rename.
[[nodiscard]] int rename_no_replace(FsSeam& seam, FsStep step, int olddirfd, char const* oldname, int newdirfd,
    char const* newname);

}
