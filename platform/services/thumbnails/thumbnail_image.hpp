// A finished thumbnail: an ARGB32 (premultiplied) Cairo image surface that views paint directly.
#pragma once

#include <cairo.h>

#include <memory>

namespace platform::services {

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

class ThumbnailImage {
public:
    // Takes a valid ARGB32 image surface; nothing draws into it afterwards, so threads may share it.
    explicit ThumbnailImage(SurfacePtr surface);
    ThumbnailImage(ThumbnailImage const&) = delete;
    ThumbnailImage& operator=(ThumbnailImage const&) = delete;

    cairo_surface_t* surface() const { return m_surface.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Bytes of pixel memory, for the service's memory budget.
    std::size_t byte_size() const;

private:
    SurfacePtr m_surface;
    int m_width = 0;
    int m_height = 0;
};

}
