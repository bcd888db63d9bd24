// Draws a widget tree into an image in memory and encodes it as PNG: screenshots and tests.
#pragma once

#include "platform/ui/result.hpp"
#include "platform/ui/widget.hpp"

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>

namespace platform::ui {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Paints one frame of `root` (already laid out) into `surface`, which is `scale` device pixels
// per logical pixel: the window and the screenshots share this path.
void paint_frame(cairo_surface_t* surface, Widget& root, Context& context, double scale);

class OffscreenRenderer {
public:
    OffscreenRenderer(Size size, double scale = 1.0, Theme const& theme = Theme::shot());

    // Syncs and lays the root out at the renderer's size; when that first layout reports a
    // changed structure, builds and lays it out once more.
    void layout(Widget& root);
    // Lays out (see above) and draws; never fails — a widget that draws nothing leaves the background.
    SurfacePtr render_resilient(Widget& root);
    Context& context() { return m_context; }
    Size size() const { return m_size; }

    [[nodiscard]] static Result<std::string> encode_png(cairo_surface_t* surface);

private:
    Size m_size;
    double m_scale;
    Context m_context;
};

// Encodes and writes a PNG atomically, creating the parent folder.
[[nodiscard]] Result<void> write_png(cairo_surface_t* surface, std::filesystem::path const& path);

}
