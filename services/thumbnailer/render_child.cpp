/*
 * Carries out one render inside a process forked by the host. run_child closes the host's
 * descriptors, restores the signal state inherited from the host, moves into its own process
 * group, ties its life to the host and applies the job's limits. It then runs either a desktop
 * thumbnailer or the built-in renderer. Each outcome goes to the result descriptor as a
 * ResultHeader followed by error text or pixel rows, and the process ends at once with _exit.
 */
#include "services/thumbnailer/render_child.hpp"

#include "platform/services/thumbnails/thumbnail_render.hpp"
#include "services/thumbnailer/desktop_job.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace thumbnailer {

namespace {

using namespace platform::services;
namespace protocol = render_protocol;

// Anything a render creates (a desktop thumbnailer's output) stays small.
constexpr rlim_t max_written_file = 64 << 20;

// Loops until every byte is out, retrying after EINTR; a zero-length write or any other error
// returns false, possibly after part of the data was sent.
bool write_all(int fd, void const* data, std::size_t size)
{
    auto const* p = static_cast<char const*>(data);
    while (size > 0) {
        ssize_t const n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

[[noreturn]] void answer_error(int fd, std::uint32_t status, std::string_view text)
{
    // The text is cut to max_error_bytes first, so the length in the header matches the bytes that
    // follow.
    text = text.substr(0, protocol::max_error_bytes);
    protocol::ResultHeader const header { protocol::result_magic, status, std::uint32_t(text.size()), 0 };
    if (write_all(fd, &header, sizeof header))
        write_all(fd, text.data(), text.size());
    ::_exit(0);
}

// Sends width * 4 bytes of each row and skips the stride padding, so the reader gets packed 32-bit
// pixels. For example, a 100 by 50 surface with stride 416 yields 50 rows of 400 bytes after the
// header. Exit status 1 marks a failed write.
[[noreturn]] void answer(int fd, cairo_surface_t* surface)
{
    // The flush makes pending drawing visible through the data pointer before it is read.
    cairo_surface_flush(surface);
    auto const width = std::uint32_t(cairo_image_surface_get_width(surface));
    auto const height = std::uint32_t(cairo_image_surface_get_height(surface));
    int const stride = cairo_image_surface_get_stride(surface);
    unsigned char const* data = cairo_image_surface_get_data(surface);
    protocol::ResultHeader const header { protocol::result_magic, protocol::status_rendered, width, height };
    bool ok = write_all(fd, &header, sizeof header);
    for (std::uint32_t y = 0; ok && y < height; ++y)
        ok = write_all(fd, data + std::size_t(y) * std::size_t(stride), std::size_t(width) * 4);
    ::_exit(ok ? 0 : 1);
}

bool apply_limits(RenderLimits const& limits)
{
    // Equal soft and hard address-space limits leave the render no room to raise its own.
    rlimit const address_space { limits.address_space_bytes, limits.address_space_bytes };
    // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
    rlimit const cpu { limits.cpu_seconds, rlim_t(limits.cpu_seconds) + 1 };
    // A core limit of zero means a crashing render leaves no core file.
    rlimit const none { 0, 0 };
    rlimit const written { max_written_file, max_written_file };
    // Stops at the first failing setrlimit, so errno still describes it for the caller's message.
    return ::setrlimit(RLIMIT_AS, &address_space) == 0 && ::setrlimit(RLIMIT_CPU, &cpu) == 0
        && ::setrlimit(RLIMIT_CORE, &none) == 0 && ::setrlimit(RLIMIT_FSIZE, &written) == 0;
}

// The host blocks SIGCHLD and ignores SIGPIPE, and fork inherits both, so the child restores the
// defaults before any renderer or command runs.
void reset_signals()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
}

}

void run_child(RenderJob const& job, ChildDescriptors fds)
{
    ::close(fds.control);
    ::close(fds.signal);
    reset_signals();
    // The parent's pid is taken before PR_SET_PDEATHSIG so that a host dying in between is caught
    // below, where getppid no longer matches.
    pid_t const host = ::getppid();
    ::setpgid(0, 0);
    // A render never outlives its host.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::getppid() != host)
        ::_exit(1);
    if (!apply_limits(job.limits))
        answer_error(fds.result, protocol::status_not_started, std::string("cannot limit the render: ") + std::strerror(errno));
    // Only the built-in renderer gets the size capped at max_side; a desktop job uses job.size.
    int const size = int(std::min(job.size, protocol::max_side));
    auto surface = job.kind == RenderKind::Desktop ? run_desktop_job(job, fds.input)
                                                   : render_thumbnail(job.kind, fds.input, size);
    if (!surface)
        answer_error(fds.result, protocol::status_failed, surface.error());
    answer(fds.result, surface->get());
}

}
