/*
 * Opens files for the archive commands so that a FIFO never blocks the open and a final link fails
 * instead of being followed. open_archive_file builds on open_input_at, turns its errno value into
 * text, and reports a link the same way as any other non-regular file.
 */
#include "fileops/archive/archive_input.hpp"

#include <cerrno>
#include <fcntl.h>

namespace file_explorer::fileops {

std::expected<InputFile, int> open_input_at(FsStep step, int dir, char const* name)
{
    InputFile input;
    input.fd = Fd(fs().openat(step, dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!input.fd.valid())
        return std::unexpected(errno);
    if (fs().fstat(step, input.fd.get(), &input.st) != 0)
        return std::unexpected(errno);
    // Only a regular file gets blocking reads back; every other type keeps O_NONBLOCK.
    if (S_ISREG(input.st.st_mode)) {
        int const flags = ::fcntl(input.fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(input.fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            return std::unexpected(errno);
    }
    return input;
}

platform::Result<Fd> open_archive_file(model::RawPath const& path)
{
    auto input = open_input_at(FsStep::Copy, AT_FDCWD, path.c_str());
    // O_NOFOLLOW reports a final link as ELOOP.
    if (!input && input.error() != ELOOP)
        return std::unexpected(errno_text(input.error()));
    if (!input || !S_ISREG(input->st.st_mode))
        return std::unexpected(std::string("the archive is not a regular file"));
    return std::move(input->fd);
}

}
