// Small descriptor-based file system helpers the trash needs: owned descriptors, whole-file
// reads, recursive removal and disk usage, never following symbolic links inside the trash.
#pragma once

#include "platform/ui/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace platform::services::trash_fs {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) { }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Fd& operator=(Fd&& other) noexcept;
    ~Fd();
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

std::string errno_text(int error);
std::string join(std::string_view folder, std::string_view name);

// Opens (creating with mode 0700 if missing) the folder `name` below dirfd, refusing links.
Result<Fd> open_or_make_folder(int dirfd, std::string const& name, std::string const& shown);
// Reads a regular file below dirfd, refusing links and files over `limit` bytes.
Result<std::string> read_small_file(int dirfd, std::string const& name, std::size_t limit);
// Writes everything to fd.
bool write_all(int fd, std::string_view data);
// Deletes `name` below dirfd with everything inside, making read-only folders writable first.
// A missing item is not an error.
Result<void> remove_tree(int dirfd, std::string const& name, std::string const& shown);
// Disk usage of `name` below dirfd in bytes (blocks, as `du -B1` counts), not following links.
std::uint64_t disk_usage(int dirfd, std::string const& name);

}
