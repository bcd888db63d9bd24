/*
 * Checks the text renderer, the glyphs and the painter helpers by drawing onto cairo ARGB image
 * surfaces and counting painted pixels. Canvas scales its context by the device scale, so drawing
 * calls use logical coordinates. count maps each painted pixel's centre back to logical
 * coordinates and tests it against a box, so "outside == 0" means nothing spilled out. The tests
 * cover measuring, ellipsizing and wrapping, UTF-8 repair, the bounded layout cache, use of the
 * shared renderer from two threads, and strokes that land exactly on the pixel grid.
 */
#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

using namespace platform::ui;

namespace {

// A transparent ARGB canvas at a device scale; counts painted pixels inside and outside a logical box.
class Canvas {
public:
    // The surface is sized in device pixels, width times scale truncated: 340 x 70 at scale 2.0
    // gives 680 x 140.
    Canvas(int width, int height, double scale = 1.0)
        : m_scale(scale)
        , m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width * scale), int(height * scale)),
              cairo_surface_destroy)
        , m_cr(cairo_create(m_surface.get()), cairo_destroy)
    {
        // Applied once here, so every later drawing call on cr() works in logical units.
        cairo_scale(m_cr.get(), scale, scale);
    }

    cairo_t* cr() const { return m_cr.get(); }

    struct Count {
        int inside = 0;
        int outside = 0;
    };

    // Flushes first so any pending drawing is in the buffer before it is read.
    Count count(Rect box) const
    {
        cairo_surface_flush(m_surface.get());
        int const w = cairo_image_surface_get_width(m_surface.get());
        int const h = cairo_image_surface_get_height(m_surface.get());
        int const stride = cairo_image_surface_get_stride(m_surface.get());
        unsigned char const* data = cairo_image_surface_get_data(m_surface.get());
        Count c;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // ARGB32 stores each pixel as a native 32-bit word with alpha in the top 8 bits,
                // so shifting by 24 gives alpha.
                auto const px = *reinterpret_cast<uint32_t const*>(data + y * stride + x * 4);
                // Only fully transparent pixels are skipped; any partial coverage counts.
                if ((px >> 24) == 0)
                    continue;
                // Pixel centre in logical coordinates.
                Point const p { (x + 0.5) / m_scale, (y + 0.5) / m_scale };
                (box.contains(p) ? c.inside : c.outside)++;
            }
        return c;
    }

    // Takes device pixel coordinates, not logical ones, and reads alpha the same way as count.
    uint8_t alpha_at(int x, int y) const
    {
        cairo_surface_flush(m_surface.get());
        unsigned char const* data = cairo_image_surface_get_data(m_surface.get());
        int const stride = cairo_image_surface_get_stride(m_surface.get());
        return *reinterpret_cast<uint32_t const*>(data + y * stride + x * 4) >> 24;
    }

private:
    double m_scale;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> m_surface;
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> m_cr;
};

// Default style with only the size set to 13.
TextStyle body()
{
    TextStyle s;
    s.size = 13;
    return s;
}

// Long enough to overflow the 120 and 150 wide boxes used below, so it must be cut or wrapped.
std::string const long_name = "Quarterly planning notes for the whole team, final version (3).odt";

}

TEST(TextRenderer, MeasureGrowsWithTextAndRespectsMaxWidth)
{
    auto& tr = TextRenderer::shared();
    Size const one = tr.measure("a", body());
    Size const word = tr.measure("archive", body());
    Size const full = tr.measure(long_name, body());
    EXPECT_GT(one.width, 0);
    EXPECT_GT(word.width, one.width);
    EXPECT_GT(full.width, 200);
    // Line height does not depend on the text's width.
    EXPECT_EQ(one.height, word.height);
    // Empty text measures zero wide.
    EXPECT_EQ(tr.measure("", body()).width, 0);

    // Each ellipsize mode must cut the text to at most 120 wide yet keep more than half of that,
    // on one line of unchanged height.
    for (Ellipsize e : { Ellipsize::End, Ellipsize::Middle, Ellipsize::Start }) {
        TextStyle s = body();
        s.ellipsize = e;
        Size const cut = tr.measure(long_name, s, 120);
        EXPECT_LE(cut.width, 120) << int(e);
        EXPECT_GT(cut.width, 60) << int(e);
        EXPECT_EQ(cut.height, full.height) << int(e);
    }

    // Wrapping to two lines doubles the height, and ellipsizes after the second.
    TextStyle two = body();
    two.max_lines = 2;
    Size const wrapped = tr.measure(long_name, two, 150);
    EXPECT_LE(wrapped.width, 150);
    // The minus one allows for rounding of the measured height.
    EXPECT_GE(wrapped.height, 2 * tr.line_height(body()) - 1);
    EXPECT_LT(wrapped.height, 3 * tr.line_height(body()) - 1);

    // Without a line limit the text wraps as far as it needs and is never cut.
    TextStyle all = body();
    all.max_lines = 0;
    // max_lines 0 means no limit, so the long name at 150 wide needs at least three lines.
    EXPECT_GE(tr.measure(long_name, all, 150).height, 3 * tr.line_height(body()) - 1);

    // Bigger and bolder text is wider.
    TextStyle bold = body();
    bold.weight = FontWeight::Bold;
    TextStyle big = body();
    big.size = 20;
    EXPECT_GT(tr.measure("archive", bold).width, word.width);
    EXPECT_GT(tr.measure("archive", big).width, word.width);
    EXPECT_GT(tr.line_height(big), tr.line_height(body()));
}

TEST(TextRenderer, InvalidUtf8IsReplacedNotFatal)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // The UTF-8 bytes of U+FFFD, the replacement character.
    std::string const fffd = "\xEF\xBF\xBD";
    for (Case const& c : {
             Case { "plain", "plain" },
             Case { "caf\xC3\xA9", "caf\xC3\xA9" },
             Case { "a\xFF" "b", "a" + fffd + "b" },
             Case { std::string("a\0b", 3), "a" + fffd + "b" },
             Case { "tail\xE2\x82", "tail" + fffd + fffd },
             Case { "\xC0\xAF", fffd + fffd },
         })
        EXPECT_EQ(sanitize_utf8(c.in), c.out) << c.in;

    auto& tr = TextRenderer::shared();
    // Several kinds of malformed input at once, including an embedded NUL and a cut-off sequence
    // at the end.
    static constexpr char raw[] = "\xFF\xFE name \xED\xA0\x80 \0 end\xF0";
    // sizeof minus one drops only the terminating NUL; building from the array length keeps the
    // inner NUL that a plain C string would stop at.
    std::string const bad(raw, sizeof raw - 1);
    Size const s = tr.measure(bad, body());
    EXPECT_GT(s.width, 0);
    // Measuring the raw text gives the same size as measuring its sanitized form.
    EXPECT_EQ(s, tr.measure(sanitize_utf8(bad), body()));
    Canvas canvas(200, 40);
    tr.draw_text(canvas.cr(), bad, Rect::from_xywh(0, 0, 200, 40), body());
    EXPECT_GT(canvas.count(Rect::from_xywh(0, 0, 200, 40)).inside, 0);
}

TEST(TextRenderer, CacheKeepsGeometryAndStaysBounded)
{
    // A private instance, so the cache counts below are not affected by other tests' use of the
    // shared one.
    TextRenderer tr;
    TextStyle s = body();
    s.ellipsize = Ellipsize::Middle;
    Size const first = tr.measure(long_name, s, 140);
    std::size_t const cached = tr.cached_layouts();
    EXPECT_GE(cached, 1u);
    EXPECT_EQ(tr.measure(long_name, s, 140), first);
    // A repeated measure with the same text, style and width reuses the cached layout and adds
    // none.
    EXPECT_EQ(tr.cached_layouts(), cached);

    // Colour and alignment do not change a single line's layout.
    s.color = Color::rgb(0xff0000);
    s.align = TextAlign::Center;
    EXPECT_EQ(tr.measure(long_name, s, 140), first);
    EXPECT_EQ(tr.cached_layouts(), cached);

    // After capacity 16 and 100 distinct strings, the cache holds no more than 16, and the earlier
    // text still measures the same whether or not it was evicted.
    tr.set_cache_capacity(16);
    for (int i = 0; i < 100; ++i)
        tr.measure("row " + std::to_string(i), s);
    EXPECT_LE(tr.cached_layouts(), 16u);
    EXPECT_EQ(tr.measure(long_name, s, 140), first);
}

TEST(TextRenderer, DrawsOnlyInsideItsBox)
{
    auto& tr = TextRenderer::shared();
    struct Case {
        Rect box;
        TextAlign align;
        Ellipsize ellipsize;
        int lines;
        double size;
    };
    // Each case runs at scale 1 and 2, so device rounding at either scale must keep the text
    // inside.
    for (double scale : { 1.0, 2.0 })
        for (Case const& c : {
                 Case { Rect::from_xywh(20, 10, 120, 24), TextAlign::Start, Ellipsize::End, 1, 13 },
                 Case { Rect::from_xywh(20, 10, 120, 24), TextAlign::Center, Ellipsize::Middle, 1, 13 },
                 Case { Rect::from_xywh(20, 10, 120, 24), TextAlign::End, Ellipsize::None, 1, 13 },
                 Case { Rect::from_xywh(20, 10, 100, 40), TextAlign::Center, Ellipsize::End, 2, 13 },
                 Case { Rect::from_xywh(20, 10, 300, 8), TextAlign::Start, Ellipsize::End, 1, 20 }, // shorter than a line
             }) {
            Canvas canvas(340, 70, scale);
            TextStyle s = body();
            s.size = c.size;
            s.align = c.align;
            s.ellipsize = c.ellipsize;
            s.max_lines = c.lines;
            // The appended descender letters catch any glyph that dips below the box.
            tr.draw_text(canvas.cr(), long_name + " gjpqy", c.box, s);
            Canvas::Count const n = canvas.count(c.box);
            EXPECT_GT(n.inside, 0) << c.box.width() << " scale " << scale;
            EXPECT_EQ(n.outside, 0) << c.box.width() << " scale " << scale;
        }
}

TEST(TextRenderer, UsableFromASecondThread)
{
    auto& tr = TextRenderer::shared();
    // One thread draws while the main thread measures, both through the shared instance; the test
    // passes if neither fails and the widths are positive.
    std::thread other([&tr] {
        Canvas canvas(200, 30);
        for (int i = 0; i < 200; ++i)
            tr.draw_text(canvas.cr(), "offscreen " + std::to_string(i), Rect::from_xywh(0, 0, 200, 30), body());
    });
    double total = 0;
    for (int i = 0; i < 200; ++i)
        total += tr.measure("ui thread " + std::to_string(i), body()).width;
    other.join();
    EXPECT_GT(total, 0);
}

TEST(Glyphs, EveryGlyphDrawsInsideItsBoxOnly)
{
    for (double scale : { 1.0, 2.0 })
        for (double size : { 16.0, 24.0, 96.0 })
            for (Glyph g : all_glyphs()) {
                // Each glyph gets a 10-unit margin on every side, so any spill outside its box
                // lands on the canvas and is counted.
                Canvas canvas(int(size) + 20, int(size) + 20, scale);
                Rect const box = Rect::from_xywh(10, 10, size, size);
                draw_glyph(canvas.cr(), g, box, Color::rgb(0x000000), 1.5);
                Canvas::Count const n = canvas.count(box);
                EXPECT_GT(n.inside, 0) << glyph_name(g) << " at " << size << "@" << scale;
                EXPECT_EQ(n.outside, 0) << glyph_name(g) << " at " << size << "@" << scale;
            }
    // Glyph names are stable lowercase texts used in the failure messages.
    EXPECT_EQ(glyph_name(Glyph::Link), "link");
}

TEST(Glyphs, LargeIconsStayInsideTheirBox)
{
    for (double size : { 44.0, 96.0 }) {
        Rect const box = Rect::from_xywh(8, 8, size, size);
        {
            Canvas canvas(int(size) + 16, int(size) + 16);
            draw_folder_icon(canvas.cr(), box, Theme::standard().folder);
            EXPECT_EQ(canvas.count(box).outside, 0);
            // The folder must fill over half the box's area, while the file icons below must fill
            // over a third.
            EXPECT_GT(canvas.count(box).inside, size * size / 2);
        }
        for (FileKind k : { FileKind::Generic, FileKind::Text, FileKind::Pdf, FileKind::Image, FileKind::Ebook }) {
            Canvas canvas(int(size) + 16, int(size) + 16);
            draw_file_icon(canvas.cr(), k, box);
            EXPECT_EQ(canvas.count(box).outside, 0) << int(k);
            EXPECT_GT(canvas.count(box).inside, size * size / 3) << int(k);
        }
    }
}

TEST(Painter, OnePixelStrokesAreCrisp)
{
    // Fractional rectangles still give fully opaque 1-px edges on the pixel grid.
    Canvas canvas(60, 40);
    // The rect runs left, top, right, bottom; the top edge at 10.2 must become exactly device row
    // 10 at full opacity, with rows 9 and 11 untouched, and the left edge at 10.3 column 10.
    stroke_rounded(canvas.cr(), Rect { 10.3, 10.2, 50.4, 30.3 }, 4, Color::rgb(0x000000), 1.0);
    EXPECT_EQ(canvas.alpha_at(30, 10), 255);
    EXPECT_EQ(canvas.alpha_at(30, 9), 0);
    EXPECT_EQ(canvas.alpha_at(30, 11), 0);
    EXPECT_EQ(canvas.alpha_at(10, 20), 255);

    Canvas line(60, 10, 2.0);
    separator(line.cr(), { 5, 4.3 }, 40, Orientation::Horizontal, Color::rgb(0x000000));
    // 4.3 is 8.6 device pixels: the hairline takes device rows 9 and 10, both solid.
    Canvas::Count const n = line.count(Rect::from_xywh(5, 4.5, 40, 1));
    EXPECT_EQ(n.outside, 0);
    // 40 logical wide at scale 2 is 80 device columns, times 2 rows gives 160 painted pixels.
    EXPECT_EQ(n.inside, 80 * 2);
    EXPECT_EQ(line.alpha_at(40, 9), 255);
    EXPECT_EQ(line.alpha_at(40, 10), 255);
}

TEST(Painter, PillFitsItsTextAndShadowStaysNear)
{
    Theme const& theme = Theme::standard();
    TextStyle s = TextStyle::themed(theme, theme.text_size_small);
    Size const short_pill = pill_size("3 items", s);
    Size const long_pill = pill_size("3 items  ·  2 selected", s);
    EXPECT_GT(long_pill.width, short_pill.width);
    EXPECT_EQ(long_pill.height, short_pill.height);
    // The pill is taller than one line of its text, so it has padding above and below.
    EXPECT_GT(short_pill.height, TextRenderer::shared().line_height(s));

    Canvas canvas(240, 80);
    Rect const pill = Rect::from_xywh(30, 20, long_pill.width, long_pill.height);
    draw_pill(canvas.cr(), pill, "3 items  ·  2 selected", s, theme);
    // The shadow fits the room the status line leaves for it: 12 px left and right, 14 up and down.
    Canvas::Count const n = canvas.count(pill.inset(-12, -14));
    EXPECT_GT(n.inside, 0);
    EXPECT_EQ(n.outside, 0);
}

TEST(Painter, SpinnerStaysWithinItsRadius)
{
    // Phases past 1 such as 7.25 must still keep the spinner inside the box of its centre plus or
    // minus its radius, 16 to 44.
    for (double phase : { 0.0, 0.3, 0.99, 7.25 }) {
        Canvas canvas(60, 60);
        draw_spinner(canvas.cr(), { 30, 30 }, 14, phase, Color::rgb(0x3574e3));
        Canvas::Count const n = canvas.count(Rect { 16, 16, 44, 44 });
        EXPECT_GT(n.inside, 0);
        EXPECT_EQ(n.outside, 0);
    }
}
