// Small descriptor-based file system helpers the trash needs: whole-file reads and writes, and
// removal and disk usage through the shared file-system layer, never following links inside.
#pragma once

#include "platform/fs/fd.hpp"
#include "platform/fs/fs_error.hpp"
#include "platform/fs/paths.hpp"
#include "platform/ui/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::services::trash_fs {

using platform::fs::errno_text;
using platform::fs::Fd;
using platform::fs::join_path;

// Opens (creating with mode 0700 if missing) the folder `name` below dirfd, refusing links.
Result<Fd> open_or_make_folder(int dirfd, std::string const& name, std::string const& shown);
// Reads a regular file below dirfd, refusing links and files over `limit` bytes.
Result<std::string> read_small_file(int dirfd, std::string const& name, std::size_t limit);
// Writes everything to fd.
bool write_all(int fd, std::string_view data);
// Deletes `name` below dirfd with everything inside, making our read-only folders writable
// first. A missing item is not an error.
Result<void> remove_tree(int dirfd, std::string const& name, std::string const& shown);
// Disk usage of `name` below dirfd in bytes (blocks, as `du -B1` counts), not following links.
std::uint64_t disk_usage(int dirfd, std::string const& name);

}
