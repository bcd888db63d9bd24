// The `serve` command: checks the store and the mount point, takes the store lock and serves the mount.
#pragma once

#include "result.hpp"
#include "workspace.hpp"

#include <filesystem>
#include <utility>

namespace workspace {

struct ServeOptions {
    Options workspace;
    std::filesystem::path mount;
};

[[nodiscard]] Result<void> serve(ServeOptions const& options);

// The store lock: held for the life of the daemon, refused while another daemon holds it.
class StoreLock {
public:
    [[nodiscard]] static Result<StoreLock> take(std::filesystem::path const& store);
    StoreLock(StoreLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    StoreLock& operator=(StoreLock&&) = delete;
    ~StoreLock();

private:
    explicit StoreLock(int fd) : m_fd(fd) { }
    int m_fd;
};

// Nothing when the mount point exists, is a folder and is empty; else why not.
[[nodiscard]] Result<void> check_mount_point(std::filesystem::path const& mount);

}
