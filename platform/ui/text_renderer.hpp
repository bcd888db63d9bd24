// Lays out, measures and draws UTF-8 text with Pango, caching layouts across frames.
#pragma once

#include "platform/ui/geometry.hpp"

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo cairo_t;

namespace platform::ui {

struct Theme;

enum class FontWeight { Regular, Semibold, Bold };
enum class TextAlign { Start, Center, End };
enum class VerticalAlign { Top, Center, Bottom };
// Where the ellipsis goes when the text is wider than its box; Middle keeps both ends of paths and names.
enum class Ellipsize { None, Start, Middle, End };

struct TextStyle {
    // Size in logical pixels, the theme's text scale already applied.
    double size = 13.0;
    FontWeight weight = FontWeight::Regular;
    Color color = Color::rgb(0x1f2328);
    TextAlign align = TextAlign::Start;
    VerticalAlign vertical = VerticalAlign::Center;
    Ellipsize ellipsize = Ellipsize::End;
    // Lines the text may wrap to before it is ellipsized; 1 keeps it on one line (newlines shown as symbols).
    int max_lines = 1;
    std::string family = "DejaVu Sans";

    // A style at a theme text size (scaled by the theme's text scale) in the theme's font and text colour.
    static TextStyle themed(Theme const& theme, double unscaled_size);
};

class TextRenderer {
public:
    static constexpr double unlimited = std::numeric_limits<double>::infinity();

    TextRenderer();
    ~TextRenderer();
    TextRenderer(TextRenderer const&) = delete;
    TextRenderer& operator=(TextRenderer const&) = delete;

    // The process-wide renderer. Safe to call from the UI thread and from one more thread at a time.
    static TextRenderer& shared();

    // Draws the text inside the box, aligned by the style; nothing is painted outside the box.
    void draw_text(cairo_t* cr, std::string_view text, Rect box, TextStyle const& style);

    // The logical size of the text, wrapped or ellipsized to max_width as draw_text would.
    Size measure(std::string_view text, TextStyle const& style, double max_width = unlimited);

    // Height of one line of text in this style.
    double line_height(TextStyle const& style);

    // Distance from the top of a line to its baseline.
    double baseline(TextStyle const& style);

    // Cached layouts, for tests and diagnostics.
    std::size_t cached_layouts() const;
    void clear_cache();
    void set_cache_capacity(std::size_t entries);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Text as valid UTF-8: each invalid sequence and NUL byte becomes U+FFFD.
std::string sanitize_utf8(std::string_view text);

}
