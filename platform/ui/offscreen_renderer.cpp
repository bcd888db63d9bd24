/*
 * Renders a widget tree off screen. layout syncs the tree and lays it out at the stored logical
 * size, render_resilient allocates a scaled ARGB32 image and paints it through paint_frame, and
 * encode_png and write_png turn that image into PNG bytes on disk. paint_frame fills the
 * background, then draws the tree, then its overlays.
 */
#include "platform/ui/offscreen_renderer.hpp"

#include "platform/ui/persisted_state.hpp"

#include <cmath>

namespace platform::ui {

void paint_frame(cairo_surface_t* surface, Widget& root, Context& context, double scale)
{
    cairo_t* cr = cairo_create(surface);
    // Scaling first lets widgets draw in logical units; the background alpha is forced to 1 so the
    // image is opaque.
    cairo_scale(cr, scale, scale);
    auto const& bg = context.look().window_background;
    cairo_set_source_rgba(cr, bg.r, bg.g, bg.b, 1.0);
    cairo_paint(cr);
    // Each pass gets its own saved state, so a transform or clip left by draw cannot shift the
    // overlay.
    cairo_save(cr);
    root.draw(cr, context);
    cairo_restore(cr);
    cairo_save(cr);
    root.draw_overlay(cr, context);
    cairo_restore(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

OffscreenRenderer::OffscreenRenderer(Size size, double scale, Theme const& theme)
    : m_size(size)
    , m_scale(scale)
{
    m_context.theme = &theme;
}

void OffscreenRenderer::layout(Widget& root)
{
    m_context.now = Clock::now();
    root.sync(m_context);
    root.build_layout(m_context);
    root.apply_layout({ 0, 0, m_size.width, m_size.height }, m_context);
    // The second pass runs at most once; a structure change reported after it is not handled here.
    if (root.take_structure_dirty()) {
        root.build_layout(m_context);
        root.apply_layout({ 0, 0, m_size.width, m_size.height }, m_context);
    }
}

SurfacePtr OffscreenRenderer::render_resilient(Widget& root)
{
    layout(root);
    // Example: 100.3 by 50 at scale 1.5 gives ceil(150.45) = 151 by 75 pixels; the max with 1
    // keeps a zero-size renderer from asking for an empty image.
    int w = static_cast<int>(std::ceil(m_size.width * m_scale));
    int h = static_cast<int>(std::ceil(m_size.height * m_scale));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1)));
    paint_frame(surface.get(), root, m_context, m_scale);
    return surface;
}

Result<std::string> OffscreenRenderer::encode_png(cairo_surface_t* surface)
{
    std::string bytes;
    auto status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, unsigned char const* data, unsigned int length) {
            // The PNG arrives in chunks, each appended to the string passed as the closure.
            static_cast<std::string*>(closure)->append(reinterpret_cast<char const*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    if (status != CAIRO_STATUS_SUCCESS)
        return error(std::string("cannot encode PNG: ") + cairo_status_to_string(status));
    return bytes;
}

Result<void> write_png(cairo_surface_t* surface, std::filesystem::path const& path)
{
    auto bytes = OffscreenRenderer::encode_png(surface);
    if (!bytes)
        return error(bytes.error());
    // absolute() gives a bare name such as "out.png" the current folder as parent instead of an
    // empty path.
    auto parent = std::filesystem::absolute(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec)
        return error("cannot create folder " + parent.string() + ": " + ec.message());
    return write_file_atomically(path, *bytes);
}

}
