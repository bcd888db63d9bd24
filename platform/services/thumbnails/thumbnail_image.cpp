/*
 * Owns a finished Cairo surface. Debug builds check that it is valid ARGB32, and its width and
 * height are cached so readers need not query Cairo.
 */
#include "platform/services/thumbnails/thumbnail_image.hpp"

#include <cassert>

namespace platform::services {

ThumbnailImage::ThumbnailImage(SurfacePtr surface)
    : m_surface(std::move(surface))
{
    assert(m_surface && cairo_surface_status(m_surface.get()) == CAIRO_STATUS_SUCCESS);
    assert(cairo_image_surface_get_format(m_surface.get()) == CAIRO_FORMAT_ARGB32);
    m_width = cairo_image_surface_get_width(m_surface.get());
    m_height = cairo_image_surface_get_height(m_surface.get());
}

std::size_t ThumbnailImage::byte_size() const
{
    // Rows may be padded beyond four bytes per pixel, so the stride gives the real memory use.
    return static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface.get())) * static_cast<std::size_t>(m_height);
}

}
