/*
 * Reads one renderer answer from a result pipe: a fixed ResultHeader, then either pixel rows
 * copied into a new cairo image surface or a bounded error text. read_exact loops on poll and read
 * until its buffer is full, the pipe ends, an error occurs or the deadline passes. read_answer
 * turns those endings and the header's status into an AnswerKind. The header, the pixels and the
 * text all share the one deadline the caller passes, so the whole answer has to arrive before it.
 */
#include "platform/services/thumbnails/render_answer.hpp"

#include "platform/services/thumbnails/render_protocol.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform::services {

namespace {

namespace protocol = render_protocol;
using Clock = std::chrono::steady_clock;

enum class ReadEnd { Done, Eof, Timeout, Error };

ReadEnd read_exact(int fd, void* buffer, std::size_t size, Clock::time_point deadline)
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // Rounds up, so a remainder of 0.3 ms still gets one 1 ms poll instead of ending at once;
        // once the deadline has passed this is 0 or less.
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ReadEnd::Timeout;
        pollfd pfd { fd, POLLIN, 0 };
        // Each poll waits at most 60 s so the value fits an int; a longer wait, or a poll that
        // times out, goes round the loop and checks the deadline again.
        int const ready = ::poll(&pfd, 1, int(std::min<long long>(left, 60'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return ReadEnd::Error;
        if (ready == 0)
            continue;
        // A read may return fewer bytes than asked, so the pointer and the count advance and the
        // loop reads the rest.
        ssize_t const n = ::read(fd, p, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return ReadEnd::Error;
        // A read of zero means the writer closed the pipe, even part way through the buffer; each
        // caller decides what that means.
        if (n == 0)
            return ReadEnd::Eof;
        p += n;
        size -= std::size_t(n);
    }
    return ReadEnd::Done;
}

Answer failed(std::string text) { return { AnswerKind::Failed, nullptr, std::move(text) }; }

Answer read_pixels(int fd, protocol::ResultHeader const& header, std::uint32_t max_side, Clock::time_point deadline)
{
    // The picture may be no larger than the side the job asked for, and an empty picture counts as
    // wrong; this bounds the bytes read to width × height × 4.
    if (header.width == 0 || header.height == 0 || header.width > max_side || header.height > max_side)
        return failed("the renderer answered a picture of the wrong size");
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(header.width), int(header.height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return failed("cannot allocate the thumbnail");
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    // The stride can be wider than width × 4, so each row is read to its own row start and any
    // bytes past width × 4 stay untouched.
    std::size_t const stride = std::size_t(cairo_image_surface_get_stride(surface.get()));
    for (std::uint32_t y = 0; y < header.height; ++y) {
        // For example, width 10 reads 40 bytes per row into data + y × stride.
        auto const end = read_exact(fd, data + y * stride, std::size_t(header.width) * 4, deadline);
        if (end == ReadEnd::Timeout)
            return { AnswerKind::Timeout, nullptr, "the renderer did not finish its answer" };
        if (end != ReadEnd::Done)
            return failed("the renderer's answer was cut short");
    }
    // Cairo requires mark_dirty after the data has been written directly, just as it requires the
    // flush above before touching it.
    cairo_surface_mark_dirty(surface.get());
    return { AnswerKind::Rendered, std::move(surface), {} };
}

}

Answer read_answer(int fd, std::uint32_t max_side, Clock::time_point deadline)
{
    protocol::ResultHeader header;
    // Eof here means the pipe ended before a whole header arrived.
    switch (read_exact(fd, &header, sizeof header, deadline)) {
    case ReadEnd::Done:
        break;
    case ReadEnd::Eof:
        return { AnswerKind::NoAnswer, nullptr, "the render process ended without an answer" };
    case ReadEnd::Timeout:
        return { AnswerKind::Timeout, nullptr, "the renderer did not answer in time" };
    case ReadEnd::Error:
        return failed("cannot read the renderer's answer");
    }
    if (header.magic != protocol::result_magic)
        return failed("the renderer's answer is malformed");
    if (header.status == protocol::status_rendered)
        return read_pixels(fd, header, max_side, deadline);
    // For any status other than rendered, `width` is the length of the text, at most
    // max_error_bytes, and `height` has to be 0.
    if (header.width > protocol::max_error_bytes || header.height != 0)
        return failed("the renderer's answer is malformed");
    std::string text(header.width, '\0');
    // If the text is cut short or late, a fixed text replaces it, and the status still decides the
    // kind.
    if (read_exact(fd, text.data(), text.size(), deadline) != ReadEnd::Done)
        text = "no thumbnail";
    // Every other status, including values the protocol does not define, becomes Failed.
    if (header.status == protocol::status_not_started)
        return { AnswerKind::NotStarted, nullptr, std::move(text) };
    return failed(std::move(text));
}

}
