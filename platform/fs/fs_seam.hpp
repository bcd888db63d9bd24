// The system calls of the file operations and the Trash, behind an interface so a test can fail
// or race any named step of one operation without touching another running beside it.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace platform::fs {

// Which part of an operation a call belongs to; a test seam keys its faults on it.
enum class FsStep {
    Inspect,          // slot inspection of a candidate name
    CreateFolder,     // the exclusive mkdir of a new folder
    Rename,           // rename in place
    DirectRename,     // a move by one no-replace rename
    StagingCreate,    // mkdir of the private staging folder
    Copy,             // everything the copy into staging does
    QuarantineRename, // moving the source aside before it is deleted
    QuarantineCheck,  // comparing the moved-aside source with what was copied
    QuarantineDelete, // deleting the moved-aside source
    Placement,        // the no-replace rename of the payload to its final name
    StagingRemove,    // deleting the staging folder (success or cleanup)
    Restore,          // copying the staged payload back to the source's place
    Trash,            // the Trash's own moves, restores and deletions
    Measure,          // counting the disk usage of a tree
};

char const* step_name(FsStep step);

// Syscall-shaped: -1 with errno set on failure. The base class makes the real calls and keeps no
// state, so one instance serves every thread; a test derives from it, overrides the calls it
// cares about and forwards the rest, and hands its seam to the one operation it tests.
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
    // Changes the mode of what an O_PATH descriptor refers to (fchmod refuses those descriptors).
    virtual int chmod_handle(FsStep step, int path_fd, mode_t mode);
    virtual int fsync(FsStep step, int fd);
    virtual int syncfs(FsStep step, int fd);
    // Every name in the open folder except "." and "..", in the order the folder yields them.
    virtual int read_names(FsStep step, int dirfd, std::vector<std::string>& names);
};

// The real calls; safe to use from any thread at once.
FsSeam& real_seam();

}
