/*
 * The base seam forwards each call straight to the system call of the same name and ignores the
 * step argument, while step_name gives each step a fixed text. Apart from read_names, which holds
 * a directory stream, and chmod_handle, which builds a /proc path, every method is a single call.
 */
#include "platform/fs/fs_seam.hpp"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace platform::fs {

char const* step_name(FsStep step)
{
    switch (step) {
    case FsStep::Inspect: return "inspect";
    case FsStep::CreateFolder: return "create-folder";
    case FsStep::Rename: return "rename";
    case FsStep::DirectRename: return "direct-rename";
    case FsStep::StagingCreate: return "staging-create";
    case FsStep::Copy: return "copy";
    case FsStep::QuarantineRename: return "quarantine-rename";
    case FsStep::QuarantineCheck: return "quarantine-check";
    case FsStep::QuarantineDelete: return "quarantine-delete";
    case FsStep::Placement: return "placement";
    case FsStep::StagingRemove: return "staging-remove";
    case FsStep::Restore: return "restore";
    case FsStep::Trash: return "trash";
    case FsStep::Measure: return "measure";
    }
    // Reached only for a value outside the enumerators, such as one cast from an int.
    return "unknown";
}

int FsSeam::openat(FsStep, int dirfd, char const* name, int flags, mode_t mode)
{
    // O_CLOEXEC is always added, so no descriptor opened here leaks into a program started by
    // exec.
    return ::openat(dirfd, name, flags | O_CLOEXEC, mode);
}

int FsSeam::mkdirat(FsStep, int dirfd, char const* name, mode_t mode) { return ::mkdirat(dirfd, name, mode); }

int FsSeam::renameat2(FsStep, int olddirfd, char const* oldname, int newdirfd, char const* newname, unsigned flags)
{
    return ::renameat2(olddirfd, oldname, newdirfd, newname, flags);
}

int FsSeam::linkat(FsStep, int olddirfd, char const* oldname, int newdirfd, char const* newname, int flags)
{
    return ::linkat(olddirfd, oldname, newdirfd, newname, flags);
}

int FsSeam::unlinkat(FsStep, int dirfd, char const* name, int flags) { return ::unlinkat(dirfd, name, flags); }

int FsSeam::fstatat(FsStep, int dirfd, char const* name, struct stat* st, int flags)
{
    return ::fstatat(dirfd, name, st, flags);
}

int FsSeam::fstat(FsStep, int fd, struct stat* st) { return ::fstat(fd, st); }

int FsSeam::symlinkat(FsStep, char const* target, int dirfd, char const* name)
{
    return ::symlinkat(target, dirfd, name);
}

ssize_t FsSeam::readlinkat(FsStep, int dirfd, char const* name, char* buf, size_t size)
{
    return ::readlinkat(dirfd, name, buf, size);
}

ssize_t FsSeam::copy_file_range(FsStep, int in_fd, int out_fd, size_t length)
{
    // Null offsets make the kernel read and advance the current file position of both descriptors.
    return ::copy_file_range(in_fd, nullptr, out_fd, nullptr, length, 0);
}

ssize_t FsSeam::read(FsStep, int fd, void* buf, size_t size) { return ::read(fd, buf, size); }

ssize_t FsSeam::write(FsStep, int fd, void const* buf, size_t size) { return ::write(fd, buf, size); }

int FsSeam::fchmod(FsStep, int fd, mode_t mode) { return ::fchmod(fd, mode); }

int FsSeam::chmod_handle(FsStep, int path_fd, mode_t mode)
{
    // The /proc link names the very item the descriptor holds, so no name is looked up again.
    char link[64];
    // "/proc/self/fd/" followed by any int fits well within 64 bytes.
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", path_fd);
    return ::chmod(link, mode);
}

int FsSeam::fsync(FsStep, int fd) { return ::fsync(fd); }

int FsSeam::syncfs(FsStep, int fd) { return ::syncfs(fd); }

int FsSeam::read_names(FsStep, int dirfd, std::vector<std::string>& names)
{
    // fdopendir takes ownership, so it gets its own descriptor; the caller's stays usable.
    int const own = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The failed openat leaves its errno for the caller.
    if (own < 0)
        return -1;
    DIR* dir = ::fdopendir(own);
    // On failure fdopendir did not take ownership of own, so it is closed here.
    if (!dir) {
        int const saved = errno;
        ::close(own);
        errno = saved;
        return -1;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart, so
    // errno is cleared before each call.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view const name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    // The read error, if any, is kept across closedir, which also closes own.
    int const saved = errno;
    ::closedir(dir);
    errno = saved;
    return saved == 0 ? 0 : -1;
}

FsSeam& real_seam()
{
    // A function-local static is constructed once, even when the first calls arrive concurrently.
    static FsSeam seam;
    return seam;
}

}
