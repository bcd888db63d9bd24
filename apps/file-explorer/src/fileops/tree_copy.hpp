// Copy of one item with everything inside through folder handles, never following a link inside.
#pragma once

#include "fileops/fs_util.hpp"

#include <optional>
#include <string>
#include <sys/types.h>

namespace file_explorer::fileops {

class SourceManifest;

// A folder's permission bits held back until after it has been renamed into place: renaming a
// folder to another parent needs write permission on it (its ".." changes), so a read-only copy
// could not be placed.
struct DeferredMode {
    Fd fd;
    mode_t mode = 0;
};

struct CopyOptions {
    // When the item is a folder, its own mode is left to the caller here.
    DeferredMode* defer = nullptr;
    // Records every item copied, as it was read.
    SourceManifest* manifest = nullptr;
};

// Copies the item name in src_dir to dst_name in dst_dir; the target must not exist. Files and
// folders are created owner-only and get the source's permission bits once written, so a private
// source is never readable by others through its copy. Devices and pipes are not opened (opening
// one can block or have side effects) and end the copy with "source type changed during copy".
// Trees of any depth are copied without recursion. Returns the failure text, or nothing.
std::optional<std::string> copy_tree(FsSeam& seam, FsStep step, int src_dir, std::string const& name, int dst_dir,
    std::string const& dst_name, CopyOptions options = {});

}
