// Folder chains nested deeper than any path can name, made and read through folder descriptors.
#pragma once

#include "platform/fs/fd.hpp"
#include "platform/fs/tree_remove.hpp"

#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace files_test {

// Where to make a deep tree: in memory when the machine offers it. Removing ten thousand nested
// folders costs a disk file system tens of seconds and tmpfs a tenth of one.
inline std::filesystem::path deep_tree_base()
{
    struct statfs fs {};
    if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// levels nested folders named "d" inside root (which must exist), and a file "bottom" with
// content in the deepest. False when the chain could not be made.
inline bool make_deep_chain(std::filesystem::path const& root, int levels, std::string const& content)
{
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && dir >= 0; ++i) {
        int next = ::mkdirat(dir, "d", 0755) == 0 ? ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(dir);
        dir = next;
    }
    if (dir < 0)
        return false;
    int file = ::openat(dir, "bottom", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool const written = file >= 0 && ::write(file, content.data(), content.size()) == ssize_t(content.size());
    if (file >= 0)
        ::close(file);
    ::close(dir);
    return written;
}

struct DeepChain {
    int levels = 0;
    std::string bottom; // content of the deepest folder's "bottom" file
    std::uint64_t disk_usage = 0; // of root's chain, root itself not counted
};

// Walks down the "d" folders below root.
inline DeepChain read_deep_chain(std::filesystem::path const& root)
{
    DeepChain chain;
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (;;) {
        struct stat st {};
        if (dir < 0 || ::fstatat(dir, "d", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            break;
        chain.disk_usage += std::uint64_t(st.st_blocks) * 512;
        int next = ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
        ++chain.levels;
    }
    if (dir < 0)
        return chain;
    struct stat st {};
    if (::fstatat(dir, "bottom", &st, AT_SYMLINK_NOFOLLOW) == 0)
        chain.disk_usage += std::uint64_t(st.st_blocks) * 512;
    int file = ::openat(dir, "bottom", O_RDONLY | O_CLOEXEC);
    char buffer[256];
    for (ssize_t n; file >= 0 && (n = ::read(file, buffer, sizeof buffer)) > 0;)
        chain.bottom.append(buffer, std::size_t(n));
    if (file >= 0)
        ::close(file);
    ::close(dir);
    return chain;
}

// Removes name in folder however deep it goes (the temporary folder's own removal recurses and
// would stop at the path length limit). 0 or an error code.
inline int remove_deep(std::filesystem::path const& folder, std::string const& name)
{
    platform::fs::Fd const dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return platform::fs::remove_tree(platform::fs::real_seam(), platform::fs::FsStep::StagingRemove, dir.get(), name);
}

}
