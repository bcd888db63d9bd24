/*
 * Maps the theme size and tone enums to theme values, and implements a label widget whose settings
 * are set through chained with_ calls. style() merges those settings with a theme into one
 * TextStyle. apply_layout and build_layout store the context theme and bounds, which draw and
 * content_size then use.
 */
#include "platform/ui/widgets/text.hpp"

#include <algorithm>

namespace platform::ui {

double theme_text_size(Theme const& theme, TextSize size)
{
    switch (size) {
    case TextSize::Small: return theme.text_size_small;
    case TextSize::Body: return theme.text_size_body;
    case TextSize::Title: return theme.text_size_title;
    case TextSize::Heading: return theme.text_size_heading;
    }
    // A value outside the listed enumerators falls through the switch and gets body size.
    return theme.text_size_body;
}

Color theme_text_color(Theme const& theme, TextTone tone)
{
    switch (tone) {
    case TextTone::Primary: return theme.text;
    case TextTone::Secondary: return theme.text_secondary;
    case TextTone::Disabled: return theme.text_disabled;
    case TextTone::Accent: return theme.accent;
    case TextTone::Error: return theme.error;
    }
    // A value outside the listed enumerators falls through the switch and gets the primary text
    // colour.
    return theme.text;
}

Text::Text(std::string text, TextSize size)
    : m_text(sanitize_utf8(text))
    , m_size(size)
{
}

Text& Text::with_size(TextSize size) { m_size = size; return *this; }
Text& Text::with_weight(FontWeight weight) { m_weight = weight; return *this; }
// Clearing the explicit colour makes call order matter: with_color then with_tone uses the tone,
// while with_tone then with_color keeps the colour.
Text& Text::with_tone(TextTone tone) { m_tone = tone; m_color.reset(); return *this; }
Text& Text::with_color(Color color) { m_color = color; return *this; }
Text& Text::with_align(TextAlign align) { m_align = align; return *this; }
Text& Text::with_vertical_align(VerticalAlign align) { m_vertical = align; return *this; }
Text& Text::with_ellipsize(Ellipsize ellipsize) { m_ellipsize = ellipsize; return *this; }
// A count of 0 or below is stored as 1.
Text& Text::with_max_lines(int lines) { m_max_lines = std::max(lines, 1); return *this; }
Text& Text::with_role(Role role) { m_role = role; return *this; }
// A negative inset is stored as 0.
Text& Text::with_inset(double pixels) { m_inset = std::max(pixels, 0.0); return *this; }

void Text::set_text(std::string text) { m_text = sanitize_utf8(text); }

TextStyle Text::style(Theme const& theme) const
{
    auto s = TextStyle::themed(theme, theme_text_size(theme, m_size));
    s.weight = m_weight;
    // An explicit colour wins; otherwise the tone picks the theme colour.
    s.color = m_color.value_or(theme_text_color(theme, m_tone));
    s.align = m_align;
    s.vertical = m_vertical;
    s.ellipsize = m_ellipsize;
    s.max_lines = m_max_lines;
    return s;
}

void Text::build_layout(Context& ctx) { m_theme = ctx.theme; }

void Text::apply_layout(Rect bounds, Context& ctx)
{
    m_theme = ctx.theme;
    m_bounds = bounds;
}

void Text::draw(cairo_t* cr, Context& ctx)
{
    // Empty bounds or empty text draw nothing.
    if (m_bounds.is_empty() || m_text.empty())
        return;
    // The inset narrows the box only horizontally. The style comes from ctx.look(), not from the
    // stored m_theme.
    TextRenderer::shared().draw_text(cr, m_text, m_bounds.inset(m_inset, 0), style(ctx.look()));
}

AccessibilityNode Text::accessibility() const
{
    AccessibilityNode node;
    node.role = m_role;
    node.label = m_text;
    node.bounds = m_bounds;
    return node;
}

Size Text::content_size(double viewport_width) const
{
    // Measures with m_theme, the theme from the last layout call or the standard theme before any
    // layout.
    auto const s = style(*m_theme);
    auto& renderer = TextRenderer::shared();
    // For viewport 100 and inset 8, room is 84. For viewport 10 and inset 8, room is max(-6, 1) =
    // 1. A viewport of 0 or less measures without a width limit.
    double const room = viewport_width > 0 ? std::max(viewport_width - 2 * m_inset, 1.0) : TextRenderer::unlimited;
    Size size = renderer.measure(m_text, s, room);
    size.width += 2 * m_inset;
    // Empty text still reserves one line of height.
    size.height = std::max(size.height, renderer.line_height(s));
    return size;
}

}
