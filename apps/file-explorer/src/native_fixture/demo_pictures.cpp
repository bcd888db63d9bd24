/*
 * Draws the demonstration pictures with cairo. Five styles are painted with vector calls at any
 * size through paint_picture. painted() puts a style into an RGB24 image surface, which
 * picture_png encodes with cairo's PNG stream writer and picture_jpeg hands as raw pixels to
 * TurboJPEG. cover_png draws an EPUB cover with a centred title, and one_page_pdf draws a PDF page
 * with a forest picture, a heading and text lines. All encoders collect their output in a
 * std::string through the append callback, and failures come back as platform::error messages.
 */
#include "native_fixture/demo_pictures.hpp"

#include <cairo-pdf.h>
#include <turbojpeg.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace file_explorer::native_fixture {

namespace {

// Deleters that let unique_ptr destroy cairo surfaces and contexts on every return path.
struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Cairo = std::unique_ptr<cairo_t, ContextFree>;

// Splits 0xRRGGBB into channels; for example, 0xffd27a gives about 1.0, 0.82 and 0.48.
void rgb(cairo_t* cr, unsigned hex, double alpha = 1)
{
    cairo_set_source_rgba(cr, ((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, alpha);
}

// Fills the band from top to bottom across the full width. The pattern can be destroyed after the
// fill because cairo_set_source keeps its own reference.
void vertical_gradient(cairo_t* cr, double top, double bottom, unsigned from, unsigned to, double w)
{
    auto* g = cairo_pattern_create_linear(0, top, 0, bottom);
    auto stop = [g](double at, unsigned hex) {
        cairo_pattern_add_color_stop_rgb(g, at, ((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0);
    };
    stop(0, from);
    stop(1, to);
    cairo_rectangle(cr, 0, top, w, bottom - top);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

// Sky down to 62% of the height, a half-disc sun on that horizon (pi to 2 pi is the upper half
// because y grows downwards), and water below it. The six reflection bars narrow from a half-width
// of 0.14w to 0.04w and are filled in one call.
void sunset(cairo_t* cr, double w, double h)
{
    vertical_gradient(cr, 0, h * 0.62, 0x3b2667, 0xf7a35c, w);
    rgb(cr, 0xffd27a);
    cairo_arc(cr, w * 0.5, h * 0.62, h * 0.16, std::numbers::pi, 2 * std::numbers::pi);
    cairo_fill(cr);
    vertical_gradient(cr, h * 0.62, h, 0x2d4f7c, 0x14213d, w);
    rgb(cr, 0xffd27a, 0.55);
    for (int i = 0; i < 6; ++i) {
        double y = h * (0.66 + i * 0.05);
        double half = w * (0.14 - i * 0.02);
        cairo_rectangle(cr, w * 0.5 - half, y, 2 * half, h * 0.012);
    }
    cairo_fill(cr);
}

// Sky, a mountain ridge, water, then three boats with alternating heights, each a hull with a
// white sail.
void harbour(cairo_t* cr, double w, double h)
{
    vertical_gradient(cr, 0, h * 0.55, 0x8ec5fc, 0xe0f0ff, w);
    rgb(cr, 0x5b7083);
    cairo_move_to(cr, 0, h * 0.55);
    cairo_line_to(cr, w * 0.25, h * 0.38);
    cairo_line_to(cr, w * 0.45, h * 0.5);
    cairo_line_to(cr, w * 0.7, h * 0.34);
    cairo_line_to(cr, w, h * 0.55);
    cairo_close_path(cr);
    cairo_fill(cr);
    vertical_gradient(cr, h * 0.55, h, 0x2f80b7, 0x16476b, w);
    unsigned const hulls[] = { 0xe4572e, 0xf3f3f3, 0xffc914 };
    for (int i = 0; i < 3; ++i) {
        double x = w * (0.18 + i * 0.27);
        double y = h * (0.68 + (i % 2) * 0.1);
        double s = w * 0.09;
        rgb(cr, hulls[i]);
        cairo_move_to(cr, x - s, y);
        cairo_line_to(cr, x + s, y);
        cairo_line_to(cr, x + s * 0.7, y + s * 0.35);
        cairo_line_to(cr, x - s * 0.7, y + s * 0.35);
        cairo_close_path(cr);
        cairo_fill(cr);
        rgb(cr, 0xffffff);
        cairo_move_to(cr, x, y - s * 1.4);
        cairo_line_to(cr, x + s * 0.8, y - s * 0.1);
        cairo_line_to(cr, x, y - s * 0.1);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

// Each layer adds its trees and a ground rectangle to one path filled at once. Layer 0 has 7 trees
// spaced w/7 apart, and layer 1 is shifted half a spacing. The loop runs to trees inclusive, so
// one extra tree lands at the right edge. A sand path is drawn over the layers last.
void forest(cairo_t* cr, double w, double h)
{
    vertical_gradient(cr, 0, h, 0xd8ecd2, 0x9cc59a, w);
    unsigned const layers[] = { 0x6f9f6b, 0x4a7c4e, 0x2e5a36 };
    for (int layer = 0; layer < 3; ++layer) {
        rgb(cr, layers[layer]);
        double base = h * (0.45 + layer * 0.12);
        int const trees = 7 - layer;
        for (int i = 0; i <= trees; ++i) {
            double x = w * (i + (layer % 2) * 0.5) / trees;
            double tw = w / trees * 0.55;
            cairo_move_to(cr, x, base - h * (0.22 + 0.04 * layer));
            cairo_line_to(cr, x + tw, base);
            cairo_line_to(cr, x - tw, base);
            cairo_close_path(cr);
        }
        cairo_rectangle(cr, 0, base, w, h - base);
        cairo_fill(cr);
    }
    rgb(cr, 0xd9c08a);
    cairo_move_to(cr, w * 0.46, h * 0.72);
    cairo_curve_to(cr, w * 0.40, h * 0.82, w * 0.62, h * 0.88, w * 0.30, h);
    cairo_line_to(cr, w * 0.78, h);
    cairo_curve_to(cr, w * 0.70, h * 0.88, w * 0.52, h * 0.82, w * 0.54, h * 0.72);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Each ring has 8 petals 45 degrees apart, turns a further 0.39 radians and shrinks by 28%. Each
// petal is a unit circle built under a scaled transform. The path outlives cairo_restore, because
// the path is not part of the saved state, so it fills as an ellipse.
void bloom(cairo_t* cr, double w, double h)
{
    rgb(cr, 0x1d1b2f);
    cairo_paint(cr);
    double const cx = w / 2, cy = h / 2, r = std::min(w, h) * 0.36;
    unsigned const colours[] = { 0xff6f91, 0xff9671, 0xffc75f };
    for (int ring = 0; ring < 3; ++ring) {
        rgb(cr, colours[ring], 0.9);
        double radius = r * (1 - ring * 0.28);
        for (int i = 0; i < 8; ++i) {
            double a = i * std::numbers::pi / 4 + ring * 0.39;
            cairo_save(cr);
            cairo_translate(cr, cx + std::cos(a) * radius * 0.5, cy + std::sin(a) * radius * 0.5);
            cairo_rotate(cr, a);
            cairo_scale(cr, radius * 0.5, radius * 0.22);
            cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
            cairo_restore(cr);
            cairo_fill(cr);
        }
    }
    rgb(cr, 0xfff3b0);
    cairo_arc(cr, cx, cy, r * 0.14, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
}

// The line width never falls below 1 pixel, so small sizes still show the stroke.
void study(cairo_t* cr, double w, double h)
{
    rgb(cr, 0xf2ead8);
    cairo_paint(cr);
    rgb(cr, 0x1f3a5f);
    cairo_rectangle(cr, w * 0.08, h * 0.12, w * 0.38, h * 0.56);
    cairo_fill(cr);
    rgb(cr, 0xd1495b);
    cairo_arc(cr, w * 0.66, h * 0.38, h * 0.2, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    rgb(cr, 0xedae49);
    cairo_move_to(cr, w * 0.52, h * 0.9);
    cairo_line_to(cr, w * 0.92, h * 0.9);
    cairo_line_to(cr, w * 0.72, h * 0.58);
    cairo_close_path(cr);
    cairo_fill(cr);
    rgb(cr, 0x222222);
    cairo_set_line_width(cr, std::max(1.0, h * 0.012));
    cairo_move_to(cr, w * 0.05, h * 0.78);
    cairo_line_to(cr, w * 0.95, h * 0.78);
    cairo_stroke(cr);
}

// Cairo's write callback: the closure is the std::string being filled, and it always reports
// success.
cairo_status_t append(void* closure, unsigned char const* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<char const*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The status check catches sizes cairo refuses. The context is destroyed at the end of the scope,
// before the surface leaves it, and the flush makes the pixels ready for direct reading.
platform::Result<Surface> painted(PictureStyle style, int width, int height)
{
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return platform::error("cannot make a picture surface");
    Cairo cr(cairo_create(surface.get()));
    paint_picture(cr.get(), style, width, height);
    cairo_surface_flush(surface.get());
    return surface;
}

}

// The clip limits drawing to width by height in the current transform, so one_page_pdf can place a
// picture in a region of the page. save and restore undo the clip, and a style outside the switch
// paints nothing.
void paint_picture(cairo_t* cr, PictureStyle style, double width, double height)
{
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    switch (style) {
    case PictureStyle::Sunset: sunset(cr, width, height); break;
    case PictureStyle::Harbour: harbour(cr, width, height); break;
    case PictureStyle::Forest: forest(cr, width, height); break;
    case PictureStyle::Bloom: bloom(cr, width, height); break;
    case PictureStyle::Study: study(cr, width, height); break;
    }
    cairo_restore(cr);
}

// Encodes the painted surface as PNG bytes in memory.
platform::Result<std::string> picture_png(PictureStyle style, int width, int height)
{
    auto surface = painted(style, width, height);
    if (!surface)
        return platform::error(surface.error());
    std::string bytes;
    if (cairo_surface_write_to_png_stream(surface->get(), append, &bytes) != CAIRO_STATUS_SUCCESS)
        return platform::error("cannot encode a PNG");
    return bytes;
}

// JPEG at quality 88 with 4:2:0 chroma subsampling. The stride comes from cairo because rows may
// be padded.
platform::Result<std::string> picture_jpeg(PictureStyle style, int width, int height)
{
    auto surface = painted(style, width, height);
    if (!surface)
        return platform::error(surface.error());
    tjhandle jpeg = tjInitCompress();
    if (!jpeg)
        return platform::error("cannot start the JPEG encoder");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Cairo's RGB24 pixels are 32-bit words: B, G, R, unused in memory on little-endian machines.
    int rc = tjCompress2(jpeg, cairo_image_surface_get_data(surface->get()), width,
        cairo_image_surface_get_stride(surface->get()), height, TJPF_BGRX, &out, &size, TJSAMP_420, 88, 0);
    std::string bytes;
    if (rc == 0)
        bytes.assign(reinterpret_cast<char const*>(out), size);
    // The output buffer and handle are freed whether or not compression succeeded, before any
    // error return.
    tjFree(out);
    tjDestroy(jpeg);
    if (rc != 0)
        return platform::error("cannot encode a JPEG");
    return bytes;
}

// Layers in order: a background gradient, a radial glow, a dark frame with a lit window, then the
// title. The title is centred with x = (width - extents.width) / 2 - x_bearing. Resetting the
// context before encoding finishes drawing on the surface.
platform::Result<std::string> cover_png(std::string const& title, int width, int height)
{
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return platform::error("cannot make a picture surface");
    Cairo cr(cairo_create(surface.get()));
    vertical_gradient(cr.get(), 0, height, 0x14213d, 0x274c77, width);
    auto* glow = cairo_pattern_create_radial(width / 2.0, height * 0.62, 4, width / 2.0, height * 0.62, width * 0.45);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.85, 0.45, 0.9);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.85, 0.45, 0);
    cairo_set_source(cr.get(), glow);
    cairo_paint(cr.get());
    cairo_pattern_destroy(glow);
    rgb(cr.get(), 0x0b132b);
    cairo_rectangle(cr.get(), width * 0.42, height * 0.52, width * 0.16, height * 0.2);
    cairo_fill(cr.get());
    rgb(cr.get(), 0xffd27a);
    cairo_rectangle(cr.get(), width * 0.45, height * 0.55, width * 0.10, height * 0.14);
    cairo_fill(cr.get());
    rgb(cr.get(), 0xf2ead8);
    cairo_select_font_face(cr.get(), "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr.get(), width * 0.09);
    cairo_text_extents_t extents;
    cairo_text_extents(cr.get(), title.c_str(), &extents);
    cairo_move_to(cr.get(), (width - extents.width) / 2 - extents.x_bearing, height * 0.22);
    cairo_show_text(cr.get(), title.c_str());
    cr.reset();
    cairo_surface_flush(surface.get());
    std::string bytes;
    if (cairo_surface_write_to_png_stream(surface.get(), append, &bytes) != CAIRO_STATUS_SUCCESS)
        return platform::error("cannot encode a PNG");
    return bytes;
}

// The surface streams into bytes through append, and the inner scope destroys it before bytes is
// returned. For 300 by 400, the picture is 252 by 200 at (24, 80), and the five lines lie at y =
// 304 to 360, 14 apart, with the last one ending 120 from the right.
platform::Result<std::string> one_page_pdf(std::string const& title, double width, double height)
{
    std::string bytes;
    {
        Surface surface(cairo_pdf_surface_create_for_stream(append, &bytes, width, height));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            return platform::error("cannot make a PDF surface");
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
        Cairo cr(cairo_create(surface.get()));
        rgb(cr.get(), 0xfbf8f1);
        cairo_paint(cr.get());
        cairo_save(cr.get());
        cairo_translate(cr.get(), 24, 80);
        paint_picture(cr.get(), PictureStyle::Forest, width - 48, height * 0.5);
        cairo_restore(cr.get());
        rgb(cr.get(), 0x23402a);
        cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr.get(), 28);
        cairo_move_to(cr.get(), 24, 56);
        cairo_show_text(cr.get(), title.c_str());
        cairo_set_source_rgb(cr.get(), 0.35, 0.38, 0.35);
        cairo_set_line_width(cr.get(), 3);
        for (int i = 0; i < 5; ++i) {
            double y = 80 + height * 0.5 + 24 + i * 14;
            cairo_move_to(cr.get(), 24, y);
            cairo_line_to(cr.get(), width - (i == 4 ? 120 : 24), y);
        }
        cairo_stroke(cr.get());
        cairo_show_page(cr.get());
        cr.reset();
        // Finishing writes the rest of the PDF to the stream, and any write failure shows in the
        // status checked next.
        cairo_surface_finish(surface.get());
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            return platform::error("cannot write the PDF");
    }
    return bytes;
}

}
