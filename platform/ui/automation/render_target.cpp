/*
 * Writes render output through a temporary file in the target's folder: write_render_target checks
 * the path, creates the folder, fills and syncs a mkstemp file, then move_into_place checks the
 * path again and renames the file over it. On any failure the temporary file is removed and the
 * message names the path.
 */
#include "platform/ui/automation/render_target.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ui {

namespace {

std::string sys_error(std::string const& what, int err) { return what + ": " + std::strerror(err); }

enum class Target { Absent, Regular };

// What lies at `path` now, or why it must not be replaced.
Result<Target> inspect(std::filesystem::path const& path)
{
    struct stat st {};
    // lstat reports a symbolic link itself rather than what it points to, so a link is refused
    // instead of followed.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return Target::Absent;
        return error(sys_error("cannot inspect " + path.string(), errno));
    }
    if (S_ISREG(st.st_mode))
        return Target::Regular;
    char const* what = S_ISDIR(st.st_mode) ? "a folder"
        : S_ISLNK(st.st_mode)              ? "a symbolic link"
                                           : "not a regular file";
    return error("cannot replace " + path.string() + ": it is " + what);
}

Result<void> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as EIO so the loop cannot spin forever.
        if (n <= 0)
            return error(std::strerror(n < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    // The data reaches the disk before the rename makes it visible under the target name.
    if (::fsync(fd) != 0)
        return error(std::strerror(errno));
    return {};
}

// Moves the finished temporary file into place, checking the target right before the move; a target
// that was absent is only ever created, never replaced.
Result<void> move_into_place(std::string const& temp, std::filesystem::path const& path)
{
    auto target = inspect(path);
    if (!target)
        return error(target.error());
    if (*target == Target::Absent) {
        // RENAME_NOREPLACE fails with EEXIST if anything appeared at the path since inspect, so a
        // new file never replaces it; EINVAL means the file system lacks the flag.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        if (errno == EEXIST)
            return error("cannot write " + path.string() + ": something else was created there meanwhile");
        if (errno != EINVAL)
            return error(sys_error("cannot write " + path.string(), errno));
        // The file system cannot refuse to replace: fall through to a plain rename.
    }
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return error(sys_error("cannot write " + path.string(), errno));
    return {};
}

}

Result<void> write_render_target(std::filesystem::path const& path, std::string_view bytes)
{
    if (auto target = inspect(path); !target)
        return error(target.error());
    auto parent = std::filesystem::absolute(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec)
        return error("cannot create folder " + parent.string() + ": " + ec.message());
    // For out/shot.png this is out/.shot.png.tmp-XXXXXX in the absolute parent; mkstemp fills in
    // the six X in place, and the same folder keeps the rename on one file system.
    auto temp = (parent / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return error(sys_error("cannot create a temporary file beside " + path.string(), errno));
    auto written = write_all(fd, bytes);
    // A close failure only replaces a successful result, so the first error is the one reported.
    if (::close(fd) != 0 && written)
        written = error(std::strerror(errno));
    if (written) {
        ::chmod(temp.c_str(), 0644);
        written = move_into_place(temp, path);
    } else {
        written = error("cannot write " + path.string() + ": " + written.error());
    }
    if (!written)
        ::unlink(temp.c_str());
    return written;
}

}
