/*
 * Draws and drives a push button. The static paint and natural_size take every input as an
 * argument; the member draw and natural_size pass the button's own state to them. handle_event
 * turns a primary press and release inside the bounds, or Enter or Space while focused, into
 * activate, which runs the action only while enabled. press_button searches a widget tree for a
 * button by id and activates it.
 */
#include "platform/ui/widgets/button.hpp"

#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

constexpr double glyph_size = 16;
constexpr double glyph_gap = 8;
constexpr double padding_x = 16;

// Linear blend per channel, alpha included: t of 0 gives a, t of 1 gives b.
Color mix(Color a, Color b, double t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
}

struct Palette {
    Color ground;
    Color content;
};

Palette palette(ButtonStyle style, ButtonLook look, Theme const& theme)
{
    // Checked draws like pressed in every style except Flat, where checked gets a ground 1.6 times
    // as opaque as hover.
    bool const active = look.pressed || look.checked;
    switch (style) {
    case ButtonStyle::Flat:
        return { look.pressed ? theme.pressed : look.checked ? theme.hover.with_alpha(theme.hover.a * 1.6)
                     : look.hovered                           ? theme.hover
                                                              : Color { 0, 0, 0, 0 },
            theme.text };
    case ButtonStyle::Standard: {
        // The ground is the text colour at low alpha: 0.075 at rest, 0.11 hovered, 0.16 pressed or
        // checked.
        double const a = active ? 0.16 : look.hovered ? 0.11 : 0.075;
        return { theme.text.with_alpha(a), theme.text };
    }
    case ButtonStyle::Suggested:
    case ButtonStyle::Destructive: {
        Color const base = style == ButtonStyle::Suggested ? theme.accent : theme.error;
        // Coloured grounds move 14% toward black when active and 10% toward white on hover.
        Color const ground = active ? mix(base, Color::rgb(0x000000), 0.14) : look.hovered ? mix(base, Color::rgb(0xffffff), 0.1) : base;
        return { ground, theme.accent_text };
    }
    }
    return { {}, theme.text };
}

// Capped at half the height, so a short button becomes a pill instead of overlapping corners.
double radius_for(Rect rect, Theme const& theme) { return std::min(theme.panel_radius, rect.height() / 2); }

TextStyle label_style(ButtonStyle style, Color color, Theme const& theme, double text_size)
{
    auto s = TextStyle::themed(theme, text_size);
    s.color = color;
    s.weight = style == ButtonStyle::Flat ? FontWeight::Regular : FontWeight::Semibold;
    s.align = TextAlign::Start;
    s.vertical = VerticalAlign::Center;
    s.ellipsize = Ellipsize::End;
    return s;
}

}

Button::Button(std::string id, std::string label, std::optional<Glyph> glyph)
    : m_id(std::move(id))
    , m_label(sanitize_utf8(label))
    , m_glyph(glyph)
{
}

Button& Button::on_action(std::function<void()> action) { m_action = std::move(action); return *this; }
Button& Button::with_accessible_name(std::string name) { m_accessible_name = std::move(name); return *this; }
Button& Button::with_description(std::string description) { m_description = std::move(description); return *this; }
Button& Button::with_action_id(std::string action_id) { m_action_id = std::move(action_id); return *this; }
Button& Button::with_style(ButtonStyle style) { m_style = style; return *this; }
Button& Button::with_text_size(double unscaled) { m_text_size = unscaled; return *this; }
Button& Button::with_content_align(TextAlign align) { m_align = align; return *this; }

void Button::set_label(std::string label) { m_label = sanitize_utf8(label); }

void Button::set_enabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        m_pressed = false;
        m_hovered = false;
    }
}

bool Button::activate()
{
    if (!m_enabled)
        return false;
    if (m_action)
        m_action();
    return true;
}

void Button::paint(cairo_t* cr, Rect rect, std::string_view label, std::optional<Glyph> glyph, ButtonStyle style,
    ButtonLook look, Theme const& theme, double text_size, TextAlign align)
{
    if (rect.is_empty())
        return;
    // A disabled button never shows hover or pressed, and is drawn into a group that is later
    // painted at 45% opacity.
    if (!look.enabled) {
        look.hovered = look.pressed = false;
        cairo_push_group(cr);
    }
    auto const colors = palette(style, look, theme);
    double const radius = radius_for(rect, theme);
    // A Flat button at rest has a transparent ground and skips the fill.
    if (colors.ground.a > 0)
        fill_rounded(cr, rect, radius, colors.ground);

    auto const text_style = label_style(style, colors.content, theme, text_size);
    double const glyph_w = glyph ? glyph_size : 0;
    double const gap = glyph && !label.empty() ? glyph_gap : 0;
    // Glyph-only buttons have no inset, so the glyph centres in the full width.
    double const inset = label.empty() ? 0 : padding_x * 0.75;
    // The label may shrink to the room left: a 120 px button with a glyph and a label leaves 120 -
    // 24 - 16 - 8 = 72 px.
    double const room = std::max(rect.width() - 2 * inset - glyph_w - gap, 0.0);
    double const text_w = label.empty() ? 0 : std::min(TextRenderer::shared().measure(label, text_style).width, room);
    // Start and End keep the inset on their side; Center centres glyph, gap and text as one block.
    double x = align == TextAlign::Start ? rect.left + inset
        : align == TextAlign::End        ? rect.right - inset - glyph_w - gap - text_w
                                         : rect.left + (rect.width() - glyph_w - gap - text_w) / 2;
    x = std::round(x);
    if (glyph) {
        double const y = std::round(rect.top + (rect.height() - glyph_size) / 2);
        draw_glyph(cr, *glyph, Rect::from_xywh(x, y, glyph_size, glyph_size), colors.content, theme.line_width);
        x += glyph_size + gap;
    }
    if (!label.empty())
        TextRenderer::shared().draw_text(cr, label, { x, rect.top, x + text_w + 1, rect.bottom }, text_style);

    if (!look.enabled) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 0.45);
    }
    // Outside the ground, so it reads on accent and destructive grounds alike.
    if (look.focused && look.enabled)
        focus_ring(cr, rect.inset(-3), radius + 3, theme);
}

Size Button::natural_size(std::string_view label, std::optional<Glyph> glyph, ButtonStyle style, Theme const& theme, double text_size)
{
    double const height = theme.control_height;
    // Without a label the button is a square of control height; otherwise width is the label plus
    // 16 px each side, plus 24 for a glyph, and height is the larger of control height and line
    // height plus 12.
    if (label.empty())
        return { height, height };
    auto const s = label_style(style, theme.text, theme, text_size);
    double width = std::ceil(TextRenderer::shared().measure(label, s).width) + 2 * padding_x;
    if (glyph)
        width += glyph_size + glyph_gap;
    return { std::max(width, height), std::max(height, std::ceil(TextRenderer::shared().line_height(s)) + 12) };
}

void Button::build_layout(Context& ctx) { m_theme = ctx.theme; }

void Button::apply_layout(Rect bounds, Context& ctx)
{
    m_theme = ctx.theme;
    m_bounds = bounds;
}

void Button::draw(cairo_t* cr, Context& ctx)
{
    // Pressed shows only while the pointer is still over the button, so dragging off drops the
    // pressed look.
    ButtonLook look { m_hovered, m_pressed && m_hovered, m_focused, m_enabled, m_checked };
    paint(cr, m_bounds, m_label, m_glyph, m_style, look, ctx.look(), m_text_size.value_or(ctx.look().text_size_body), m_align);
}

EventResult Button::handle_event(Event const& event, Context&)
{
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        // Hover is tracked on every move, yet the move is still reported as Ignored.
        m_hovered = m_enabled && m_bounds.contains(move->position);
        return EventResult::Ignored;
    }
    if (auto const* press = std::get_if<PointerButtonEvent>(&event)) {
        if (press->button != PointerButton::Primary)
            return EventResult::Ignored;
        bool const inside = m_bounds.contains(press->position);
        if (press->pressed) {
            if (!inside || !m_enabled)
                return EventResult::Ignored;
            m_pressed = true;
            m_hovered = true;
            return EventResult::Handled;
        }
        // A press dragged off the button and released elsewhere is a change of mind.
        bool const was_pressed = std::exchange(m_pressed, false);
        // A release with no press from this button is ignored, so a press that began elsewhere
        // never activates it.
        if (!was_pressed)
            return EventResult::Ignored;
        if (inside)
            activate();
        return EventResult::Handled;
    }
    if (auto const* key = std::get_if<KeyEvent>(&event)) {
        if (!m_focused || !m_enabled || !key->pressed || key->mods != ModNone)
            return EventResult::Ignored;
        if (key->key == "Enter" || key->key == " ") {
            // Auto-repeat is consumed without activating again.
            if (!key->repeat)
                activate();
            return EventResult::Handled;
        }
    }
    return EventResult::Ignored;
}

CursorShape Button::cursor_shape(Point) const { return m_enabled ? CursorShape::Pointer : CursorShape::Default; }

void Button::set_focus(bool focused) { m_focused = focused && m_enabled; }

AccessibilityNode Button::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Button;
    node.id = m_id;
    // An accessible name, when given, replaces the visible label.
    node.label = m_accessible_name.empty() ? m_label : m_accessible_name;
    node.description = m_description;
    node.bounds = m_bounds;
    node.focused = m_focused;
    node.disabled = !m_enabled;
    node.selected = m_checked;
    if (m_enabled)
        node.actions.push_back(m_action_id);
    return node;
}

Size Button::natural_size(Theme const& theme) const
{
    return natural_size(m_label, m_glyph, m_style, theme, m_text_size.value_or(theme.text_size_body));
}

// Ignores the offered width and uses the theme from the last build or layout.
Size Button::content_size(double) const { return natural_size(*m_theme); }

bool press_button(Widget& root, std::string_view id)
{
    // Depth-first through children(): a matching disabled button returns false, so the search goes
    // on to later children.
    if (auto* button = dynamic_cast<Button*>(&root); button && button->id() == id)
        return button->activate();
    for (auto* child : root.children())
        if (child && press_button(*child, id))
            return true;
    return false;
}

}
