// Downloading: the body is read whole (64 MiB at most), then written in one go into a file that
// did not exist before; nothing is ever replaced.
#include "remote/webdav_client.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::remote {

namespace {

bool something_at(std::filesystem::path const& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Creates `target` exclusively (a symbolic link there counts as existing) and writes `bytes`;
// a failed write removes the file it created.
RemoteResult<void> write_new_file(std::filesystem::path const& target, std::string_view bytes)
{
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno == EEXIST ? RemoteErrorKind::Changed : RemoteErrorKind::Failed);
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    bool const ok = written == bytes.size() && ::close(fd) == 0;
    if (!ok) {
        if (written != bytes.size())
            ::close(fd);
        ::unlink(target.c_str());
        return fail(RemoteErrorKind::Failed);
    }
    return {};
}

}

RemoteResult<std::filesystem::path> WebDavClient::download(std::string_view href, std::filesystem::path const& folder)
{
    auto url = resolve_href(href);
    if (!url)
        return fail(url.error());
    // The local name is the href's last segment as written: escapes are not decoded, so it can
    // hold no "/" and name nothing outside the folder.
    auto const slash = href.rfind('/');
    std::string const name(slash == std::string_view::npos ? href : href.substr(slash + 1));
    if (name.empty() || name == "." || name == "..")
        return fail(RemoteErrorKind::InvalidResponse);
    auto const target = folder / name;
    // Checked before the transfer so that no 64 MiB are fetched for nothing, and again by the
    // exclusive creation, which is what counts.
    if (something_at(target))
        return fail(RemoteErrorKind::Changed);
    auto body = send_reading_body({ .method = "GET", .url = url->text(), .body_limit = download_byte_limit });
    if (!body)
        return fail(body.error());
    report(platform::services::accounts::SyncReport::Succeeded);
    if (auto written = write_new_file(target, *body); !written)
        return fail(written.error());
    return target;
}

}
