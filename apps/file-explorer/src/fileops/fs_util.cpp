/*
 * Thin forwards to platform::fs that open a folder from the working directory and send renames and
 * removals through this thread's seam.
 */
#include "fileops/fs_util.hpp"

#include <fcntl.h>

namespace file_explorer::fileops {

int open_folder(FsSeam& seam, FsStep step, std::string const& path)
{
    // O_DIRECTORY makes opening anything but a folder fail.
    return seam.openat(step, AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
}

int open_folder(FsStep step, std::string const& path) { return open_folder(fs(), step, path); }

int rename_no_replace(FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname)
{
    return platform::fs::rename_no_replace(fs(), step, olddirfd, oldname, newdirfd, newname);
}

int remove_tree(FsStep step, int dir, std::string const& name)
{
    return platform::fs::remove_tree(fs(), step, dir, name);
}

}
