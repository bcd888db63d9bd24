// The file-system layer under the names the file operations use, and opening a user's folder.
#pragma once

#include "fileops/fs_seam.hpp"
#include "platform/fs/fd.hpp"
#include "platform/fs/fs_error.hpp"
#include "platform/fs/no_replace_rename.hpp"
#include "platform/fs/paths.hpp"
#include "platform/fs/tree_remove.hpp"

#include <string>

namespace file_explorer::fileops {

using platform::fs::errno_text;
using platform::fs::Fd;
using platform::fs::join_path;
using platform::fs::no_safe_folder_rename;
using platform::fs::remove_tree;
using platform::fs::rename_no_replace;
using platform::fs::split_path;
using platform::fs::SplitPath;

// Opens a folder to work relative to it (following links in the path itself: it is the user's).
int open_folder(FsSeam& seam, FsStep step, std::string const& path);

// The same three through this thread's seam, for code that does not pass one yet.
int open_folder(FsStep step, std::string const& path);
[[nodiscard]] int rename_no_replace(FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname);
int remove_tree(FsStep step, int dir, std::string const& name);
// errno_text under the name the archive code knows.
inline std::string rename_error_text(int result) { return errno_text(result); }

}
