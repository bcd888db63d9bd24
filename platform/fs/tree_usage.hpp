// Disk usage of a tree, counted the way `du -B1` counts it.
#pragma once

#include "platform/fs/fs_seam.hpp"

#include <cstdint>
#include <string>

namespace platform::fs {

// Bytes of the blocks of name in dir and everything inside, links not followed. Items that
// cannot be read are left out rather than ending the count.
std::uint64_t disk_usage(FsSeam& seam, int dir, std::string const& name);

}
