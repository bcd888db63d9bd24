// Small helpers over the seam shared by the name rules and the transfer engine.
#pragma once

#include "fileops/fs_seam.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace file_explorer::fileops {

// The system's text for an errno value ("No such file or directory").
std::string errno_text(int error);

// Owns a descriptor and closes it through the seam.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            fs().close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A path split into its parent folder and final component, trailing slashes ignored.
// parent is "." for a bare name; name is empty for "/" and "".
struct SplitPath {
    std::string parent;
    std::string name;
    bool has_parent = false;
};
SplitPath split_path(std::string_view path);
std::string join_path(std::string_view folder, std::string_view name);

// Opens a folder to work relative to it (following links in the path itself: it is the user's).
int open_folder(FsStep step, std::string const& path);

// Where a no-replace rename cannot be done on a folder (the file system rejects the flag).
inline constexpr int no_safe_folder_rename = -1;

// renameat2 with RENAME_NOREPLACE; 0 or an errno value. A file system that rejects the flag
// (EINVAL, as some FUSE mounts do) gets link-then-unlink for anything but a folder: linkat fails
// with EEXIST instead of replacing. A folder there cannot be moved without risking replacing an
// empty folder of the same name, so that returns no_safe_folder_rename.
int rename_no_replace(FsStep step, int olddirfd, char const* oldname, int newdirfd, char const* newname);
// Text for a rename_no_replace result.
std::string rename_error_text(int result);

}
