/*
 * Runs the daemon for one store and mount point. It checks the mount point is an empty folder,
 * creates the store, takes an exclusive flock on store/lock with the pid written inside, opens the
 * workspace, starts sharing and the control socket, then serves the mount until that returns. The
 * locals are destroyed in reverse order, so control stops before sharing, the workspace closes
 * next, and the lock is released last.
 */
#include "daemon.hpp"

#include "control_channel.hpp"
#include "fuse_mount.hpp"
#include "sharing_services.hpp"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace workspace {

namespace fs = std::filesystem;

Result<StoreLock> StoreLock::take(fs::path const& store)
{
    fs::path const path = store / "lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return error(system_error("cannot open the store lock " + path.string(), errno));
    // LOCK_NB fails at once when another process holds the lock; its pid, up to 31 bytes, is read
    // for the message with trailing newlines and spaces trimmed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] {};
        ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        ::close(fd);
        std::string holder = n > 0 ? std::string(pid, std::size_t(n)) : "unknown";
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
            holder.pop_back();
        return error("the store " + store.string() + " is in use by another files-workspace (pid " + holder + ")");
    }
    std::string const pid = std::to_string(::getpid()) + "\n";
    // The old pid is cut off before the new one is written; a failure is only logged, as the lock
    // itself is held.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0)
        spdlog::warn("cannot note the pid in {}", path.string());
    return StoreLock(fd);
}

// Closing the descriptor releases the flock.
StoreLock::~StoreLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<void> check_mount_point(fs::path const& mount)
{
    std::error_code ec;
    // symlink_status does not follow a link, so a link to a folder is refused as not a folder.
    auto status = fs::symlink_status(mount, ec);
    if (ec || !fs::exists(status))
        return error("the mount point " + mount.string() + " does not exist");
    if (!fs::is_directory(status))
        return error("the mount point " + mount.string() + " is not a folder");
    fs::directory_iterator it(mount, ec);
    if (ec)
        return error("cannot read the mount point " + mount.string() + ": " + ec.message());
    // Any entry at all makes the mount point refused.
    if (it != fs::directory_iterator())
        return error("the mount point " + mount.string() + " is not empty");
    return {};
}

Result<void> serve(ServeOptions const& options)
{
    if (auto ok = check_mount_point(options.mount); !ok)
        return ok;
    std::error_code ec;
    fs::create_directories(options.workspace.store, ec);
    if (ec)
        return error("cannot create the store " + options.workspace.store.string() + ": " + ec.message());
    // The lock is taken before the workspace opens, so two daemons never open one store.
    auto lock = StoreLock::take(options.workspace.store);
    if (!lock)
        return std::unexpected(lock.error());
    auto ws = Workspace::open(options.workspace);
    if (!ws)
        return std::unexpected(ws.error());
    // The sharing sockets exist once the control socket does (tests and scripts wait for that one).
    auto sharing = start_sharing(**ws, options.mount);
    if (!sharing)
        return std::unexpected(sharing.error());
    auto control = ControlServer::start(**ws);
    if (!control)
        return std::unexpected(control.error());
    return serve_mount(**ws, options.mount);
}

}
