/*
 * Prepares what one render is given: the input bytes as a sealed in-memory file, and a RenderJob
 * chosen from the file's path. sealed_memory_file writes every byte and then adds seals, so the
 * size and contents can no longer change. job_for maps thumbnail_source to one of the built-in
 * render kinds. For the Desktop source it asks the installed desktop thumbnailers instead, and
 * copies that thumbnailer's command and a checked extension into the job.
 */
#include "platform/services/thumbnails/render_inputs.hpp"

#include "platform/services/thumbnails/desktop_thumbnailers.hpp"
#include "platform/services/thumbnails/thumbnail_category.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::services {

namespace {

// The extension the desktop thumbnailer sees on its input, when it is plain enough to pass on.
std::string plain_extension(std::filesystem::path const& path)
{
    // The extension keeps its dot, so 2 to 16 characters allows ".x" up to fifteen characters
    // after the dot; a lone "." or no extension gives an empty string.
    std::string const ext = path.filename().extension().string();
    if (ext.size() < 2 || ext.size() > 16)
        return {};
    // Only ASCII letters and digits may follow the dot; for example "a.tar-gz" has the extension
    // ".tar-gz", which is dropped and leaves the job's extension empty.
    for (char c : ext.substr(1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return {};
    return ext;
}

}

Result<int> sealed_memory_file(std::span<std::uint8_t const> bytes)
{
    // Close-on-exec keeps this descriptor out of programs started later; sealing has to be allowed
    // at creation or F_ADD_SEALS fails.
    int const fd = ::memfd_create("thumbnail-input", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return error(std::string("cannot hold the picture: ") + std::strerror(errno));
    std::size_t done = 0;
    // Partial writes continue from `done`; an interrupted write is retried, and any other failure
    // or a write of zero closes the descriptor.
    while (done < bytes.size()) {
        ssize_t const n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return error(std::string("cannot hold the picture: ") + std::strerror(errno));
        }
        done += std::size_t(n);
    }
    // Seals go on only after every byte is written; F_SEAL_SEAL forbids any later change to the
    // seals themselves.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return error(std::string("cannot seal the picture: ") + std::strerror(errno));
    }
    return fd;
}

std::optional<RenderJob> job_for(std::filesystem::path const& path, std::uint32_t size)
{
    RenderJob job;
    job.size = size;
    switch (thumbnail_source(path)) {
    case ThumbnailSource::Png:
    case ThumbnailSource::Jpeg:
        job.kind = RenderKind::Picture;
        return job;
    case ThumbnailSource::Pdf:
        job.kind = RenderKind::Pdf;
        return job;
    case ThumbnailSource::Epub:
        job.kind = RenderKind::Epub;
        return job;
    case ThumbnailSource::Desktop:
        break;
    case ThumbnailSource::None:
        return std::nullopt;
    }
    // Files the service cannot render itself are served only if an installed desktop thumbnailer
    // claims the path.
    auto const installed = DesktopThumbnailers::installed();
    auto const* thumbnailer = installed->for_path(path);
    if (!thumbnailer)
        return std::nullopt;
    job.kind = RenderKind::Desktop;
    job.extension = plain_extension(path);
    job.command = thumbnailer->command;
    return job;
}

}
