/*
 * Provides a backend with no window. begin_frame hands out an ARGB32 image surface sized to the
 * logical size times the scale, and reuses it until that pixel size changes; end_frame does
 * nothing. wait blocks on the condition variable until wake or resize sets a flag under the mutex,
 * or until the deadline passes. It then reports at most one WakeEvent and one ResizeEvent and
 * clears both flags, so several wakes before one wait become a single event.
 */
#include "platform/ui/headless_backend.hpp"

#include <cmath>

namespace platform::ui {

HeadlessBackend::HeadlessBackend(Size size, double scale)
    : m_size(size)
    , m_scale(scale)
{
}

HeadlessBackend::~HeadlessBackend()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

void HeadlessBackend::wait(std::optional<TimePoint> deadline, std::vector<BackendEvent>& out)
{
    std::unique_lock lock(m_mutex);
    auto ready = [&] { return m_woken || m_resized; };
    if (deadline)
        m_cv.wait_until(lock, *deadline, ready);
    else
        m_cv.wait(lock, ready);
    if (m_woken)
        out.emplace_back(WakeEvent {});
    if (m_resized)
        out.emplace_back(ResizeEvent { m_size, m_scale });
    // The flags are cleared even on a timeout; then both are already false and nothing is
    // reported.
    m_woken = false;
    m_resized = false;
}

void HeadlessBackend::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_cv.notify_one();
}

void HeadlessBackend::resize(Size size)
{
    {
        std::lock_guard lock(m_mutex);
        m_size = size;
        m_resized = true;
    }
    m_cv.notify_one();
}

cairo_surface_t* HeadlessBackend::begin_frame()
{
    // The pixel size rounds up: a width of 101 at scale 1.5 gives ceil(151.5) = 152 pixels.
    int w = static_cast<int>(std::ceil(m_size.width * m_scale));
    int h = static_cast<int>(std::ceil(m_size.height * m_scale));
    if (m_surface && (cairo_image_surface_get_width(m_surface) != w || cairo_image_surface_get_height(m_surface) != h)) {
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
    }
    if (!m_surface)
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    return m_surface;
}

}
