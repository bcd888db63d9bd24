// The file-system calls of the file operations, replaceable so tests can fail or race any named step.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace file_explorer::fileops {

// Which part of an operation a call belongs to; a test seam keys its faults on it.
enum class FsStep {
    Inspect,          // slot inspection of a candidate name
    CreateFolder,     // the exclusive mkdir of a new folder
    Rename,           // rename in place
    DirectRename,     // a move by one no-replace rename
    StagingCreate,    // mkdir of the private staging folder
    Copy,             // everything the recursive copy into staging does
    QuarantineRename, // moving the source aside before it is deleted
    QuarantineDelete, // deleting the moved-aside source
    Placement,        // the no-replace rename of the payload to its final name
    StagingRemove,    // deleting the staging folder (success or cleanup)
    Restore,          // copying the staged payload back to the source's place
};

char const* step_name(FsStep step);

// Syscall-shaped: -1 with errno set on failure. The base class makes the real calls, so a test
// derives from it, overrides the calls it cares about and forwards the rest.
class FsSeam {
public:
    virtual ~FsSeam() = default;

    virtual int openat(FsStep step, int dirfd, char const* name, int flags, mode_t mode = 0);
    virtual int mkdirat(FsStep step, int dirfd, char const* name, mode_t mode);
    virtual int renameat2(FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname,
        unsigned flags);
    virtual int linkat(FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname, int flags);
    virtual int unlinkat(FsStep step, int dirfd, char const* name, int flags);
    virtual int fstatat(FsStep step, int dirfd, char const* name, struct stat* st, int flags);
    virtual int fstat(FsStep step, int fd, struct stat* st);
    virtual int symlinkat(FsStep step, char const* target, int dirfd, char const* name);
    virtual ssize_t readlinkat(FsStep step, int dirfd, char const* name, char* buf, size_t size);
    virtual ssize_t copy_file_range(FsStep step, int in_fd, int out_fd, size_t length);
    virtual ssize_t read(FsStep step, int fd, void* buf, size_t size);
    virtual ssize_t write(FsStep step, int fd, void const* buf, size_t size);
    virtual int fchmod(FsStep step, int fd, mode_t mode);
    virtual int fsync(FsStep step, int fd);
    virtual int syncfs(FsStep step, int fd);
    // Every name in the open folder except "." and "..", in the order the folder yields them.
    virtual int read_names(FsStep step, int dirfd, std::vector<std::string>& names);
    virtual int close(int fd);
};

// The seam in force: the real calls unless a ScopedFsSeam is alive.
FsSeam& fs();

// Installs a seam for its lifetime (tests only; not thread-safe, like everything on the UI thread).
class ScopedFsSeam {
public:
    explicit ScopedFsSeam(FsSeam& seam);
    ~ScopedFsSeam();
    ScopedFsSeam(ScopedFsSeam const&) = delete;
    ScopedFsSeam& operator=(ScopedFsSeam const&) = delete;

private:
    FsSeam* m_previous;
};

}
