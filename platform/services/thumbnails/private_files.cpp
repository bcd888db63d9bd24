/*
 * Makes a private folder for thumbnails and writes files into it atomically. ensure_private_folder
 * creates missing folders as 0700. It then checks, through an opened descriptor, that the folder
 * belongs to the current user, and clears its group and other permissions. write_private_file
 * writes to a hidden temporary name in that folder and renames it onto the target, so readers see
 * either the old file or the whole new one.
 */
#include "platform/services/thumbnails/private_files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::services {

namespace {

std::string errno_text(std::string const& what)
{
    return what + ": " + std::strerror(errno);
}

// Loops because write may store fewer bytes than asked for; EINTR is retried.
Result<void> write_all(int fd, std::span<std::uint8_t const> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return error(errno_text("cannot write the thumbnail"));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Recurses up to the top-most missing ancestor first, so that each mkdir has a parent. mkdir
// errors are ignored here and show up when ensure_private_folder opens the folder.
void make_folders(std::filesystem::path const& folder)
{
    // Parents that are missing are made private too; existing ones are left as they are.
    std::error_code ec;
    if (std::filesystem::exists(folder, ec) || folder.empty() || folder == folder.root_path())
        return;
    make_folders(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

}

Result<void> ensure_private_folder(std::filesystem::path const& folder)
{
    if (folder.empty())
        return error("no folder");
    make_folders(folder);
    // O_NOFOLLOW refuses a symlink as the last component, and the checks below act on this
    // descriptor rather than on the path.
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return error(errno_text("cannot open " + folder.string()));
    struct stat st {};
    bool const owned = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    // Only the group and other bits are cleared, and fchmod is skipped when they are already zero.
    bool const narrowed = owned && ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0);
    ::close(fd);
    if (!owned)
        return error(folder.string() + " is not owned by this user");
    if (!narrowed)
        return error(errno_text("cannot restrict " + folder.string()));
    // The folder must also be writable and searchable, which mkostemp and rename need.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return error(errno_text("cannot write to " + folder.string()));
    return {};
}

Result<void> write_private_file(std::filesystem::path const& folder, std::string_view name, std::span<std::uint8_t const> bytes)
{
    std::string temp = (folder / ("." + std::string(name) + ".XXXXXX")).string();
    // mkostemp creates the file 0600.
    int const fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return error(errno_text("cannot create a thumbnail file"));
    auto written = write_all(fd, bytes);
    bool const closed = ::close(fd) == 0;
    std::filesystem::path const target = folder / name;
    if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
        // A failed write keeps its own message; otherwise errno from close or rename is reported.
        // The temporary file is removed on every failure after it was created.
        std::string const text = written ? errno_text("cannot store the thumbnail") : written.error();
        ::unlink(temp.c_str());
        return error(text);
    }
    return {};
}

}
