/*
 * Implements a single-line editable text field on a Pango layout. Every text change runs
 * rebuild(), which recomputes character-start offsets and Pango boundary flags and reloads the
 * layout. All caret searches (snap, next and previous boundary, and word moves) walk those two
 * arrays, so rebuild must come before any search on new text. handle_event routes keys, committed
 * text and pointer events into insert, erase and move_to, and each of them ends in
 * keep_caret_visible to update the horizontal scroll. draw and the layout calls keep m_theme
 * current, and reset the layout font when the theme changes.
 */
#include "platform/ui/widgets/text_input.hpp"

#include "platform/ui/clipboard.hpp"
#include "platform/ui/painter.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// Bits stored per character in m_flags.
enum : uint8_t { CursorStop = 1, WordStart = 2, WordEnd = 4 };

// One Pango context for every field, set up like the shared text renderer so both measure alike.
PangoContext* field_context()
{
    // Built on first call and kept for the life of the process; every Layout creates its
    // PangoLayout from it.
    static PangoContext* const context = [] {
        auto* map = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96.0);
        auto* ctx = pango_font_map_create_context(map);
        auto* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        return ctx;
    }();
    return context;
}

// Valid UTF-8 on one line: line breaks and tabs become spaces, other control characters go.
std::string single_line(std::string_view text)
{
    auto clean = sanitize_utf8(text);
    std::string out;
    out.reserve(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        auto const c = static_cast<unsigned char>(clean[i]);
        // A CR directly before an LF is skipped, so "a\r\nb" becomes "a b". A lone CR still
        // becomes a space.
        if (c == '\r' && i + 1 < clean.size() && clean[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r' || c == '\t')
            out += ' ';
        else if (c >= 0x20 && c != 0x7f)
            out += static_cast<char>(c);
    }
    return out;
}

}

// Owns one PangoLayout, released in the destructor, and caches the size and family so the font is
// rebuilt only when they change.
struct TextInput::Layout {
    PangoLayout* layout = pango_layout_new(field_context());
    double size = 0;
    std::string family;

    ~Layout() { g_object_unref(layout); }

    void set(std::string const& text, TextStyle const& style)
    {
        if (style.size != size || style.family != family) {
            size = style.size;
            family = style.family;
            auto* font = pango_font_description_new();
            pango_font_description_set_family(font, family.c_str());
            // Absolute size is in Pango units: pixel size times PANGO_SCALE.
            pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
            pango_layout_set_font_description(layout, font);
            pango_font_description_free(font);
        }
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    }
    double x_of(std::size_t offset) const
    {
        PangoRectangle pos;
        // The grapheme's leading-edge x at that byte index, converted from Pango units to pixels.
        pango_layout_index_to_pos(layout, static_cast<int>(offset), &pos);
        return pos.x / double(PANGO_SCALE);
    }
    Size size_of() const
    {
        PangoRectangle logical;
        // Logical extents include the full line height, which draw uses as the line box.
        pango_layout_get_extents(layout, nullptr, &logical);
        return { logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE) };
    }
};

TextInput::TextInput(std::string id)
    : m_id(std::move(id))
    , m_layout(std::make_unique<Layout>())
{
    // m_layout is created in the initializer list, before rebuild uses it. For empty text, rebuild
    // leaves offsets {0} with that one entry flagged as a cursor stop.
    rebuild();
}

TextInput::~TextInput() = default;

TextInput& TextInput::with_placeholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    return *this;
}

TextInput& TextInput::with_accessible_name(std::string name)
{
    m_accessible_name = std::move(name);
    return *this;
}

TextStyle TextInput::style() const { return TextStyle::themed(*m_theme, m_theme->text_size_body); }

// The text area is the bounds minus horizontal_padding on the left and right, with full height.
Rect TextInput::text_box() const { return m_bounds.inset(horizontal_padding, 0); }

void TextInput::rebuild()
{
    m_offsets.clear();
    // A byte starts a character unless it is a continuation byte (10xxxxxx). For "aé" (61 C3 A9),
    // the offsets are {0, 1, 3}.
    for (std::size_t i = 0; i < m_text.size(); ++i)
        if ((static_cast<unsigned char>(m_text[i]) & 0xc0) != 0x80)
            m_offsets.push_back(i);
    m_offsets.push_back(m_text.size());
    // Pango wants one attribute slot per character plus one for the end, which matches the offsets
    // count.
    std::vector<PangoLogAttr> attrs(m_offsets.size());
    pango_get_log_attrs(m_text.data(), static_cast<int>(m_text.size()), -1, pango_language_from_string("en"),
        attrs.data(), static_cast<int>(attrs.size()));
    m_flags.assign(attrs.size(), 0);
    for (std::size_t i = 0; i < attrs.size(); ++i)
        m_flags[i] = (attrs[i].is_cursor_position ? CursorStop : 0) | (attrs[i].is_word_start ? WordStart : 0)
            | (attrs[i].is_word_end ? WordEnd : 0);
    // Both ends are forced to be stops, so backward searches end at 0 and forward searches end at
    // the text end.
    m_flags.front() |= CursorStop;
    m_flags.back() |= CursorStop;
    m_layout->set(m_text, style());
}

// Boundary searches walk character indexes; offsets that are not character starts round down.
static std::size_t char_index(std::vector<std::size_t> const& offsets, std::size_t at)
{
    // With offsets {0, 1, 3}, at = 2 finds 3 at index 2 and steps back to index 1 (offset 1); at =
    // 3 gives index 2.
    auto it = std::upper_bound(offsets.begin(), offsets.end(), at);
    return it == offsets.begin() ? 0 : std::size_t(it - offsets.begin() - 1);
}

std::size_t TextInput::snap(std::size_t at) const
{
    auto i = char_index(m_offsets, std::min(at, m_text.size()));
    // Index 0 is always a stop, so this loop ends there at the latest; at beyond the text is first
    // clamped to its end.
    while (i > 0 && !(m_flags[i] & CursorStop))
        --i;
    return m_offsets[i];
}

std::size_t TextInput::next_boundary(std::size_t at) const
{
    auto i = char_index(m_offsets, at);
    // Pre-increment moves at least one character before testing. At the last index nothing moves,
    // so the text end maps to itself.
    while (i + 1 < m_offsets.size() && !(m_flags[++i] & CursorStop)) { }
    return m_offsets[i];
}

std::size_t TextInput::prev_boundary(std::size_t at) const
{
    auto i = char_index(m_offsets, at);
    // At index 0 nothing moves, so offset 0 maps to itself.
    while (i > 0 && !(m_flags[--i] & CursorStop)) { }
    return m_offsets[i];
}

std::size_t TextInput::next_word_end(std::size_t at) const
{
    auto i = char_index(m_offsets, at);
    // Stops at the next word end, or at the text end if none follows.
    while (i + 1 < m_offsets.size() && !(m_flags[++i] & WordEnd)) { }
    return m_offsets[i];
}

std::size_t TextInput::prev_word_start(std::size_t at) const
{
    auto i = char_index(m_offsets, at);
    while (i > 0 && !(m_flags[--i] & WordStart)) { }
    return m_offsets[i];
}

void TextInput::set_text(std::string_view text)
{
    m_text = single_line(text);
    rebuild();
    // Caret and anchor both sit at the end, with no selection. m_dirty is left unchanged.
    m_caret = m_anchor = m_text.size();
    keep_caret_visible();
}

std::pair<std::size_t, std::size_t> TextInput::selection() const
{
    return { std::min(m_caret, m_anchor), std::max(m_caret, m_anchor) };
}

std::string TextInput::selected_text() const
{
    auto [from, to] = selection();
    return m_text.substr(from, to - from);
}

void TextInput::set_selection(std::size_t anchor, std::size_t caret)
{
    // Out-of-range values clamp to the text end through snap.
    m_anchor = snap(anchor);
    m_caret = snap(caret);
    keep_caret_visible();
}

void TextInput::select_all() { set_selection(0, m_text.size()); }

void TextInput::erase(std::size_t from, std::size_t to)
{
    // An empty range is a no-op, so Backspace at offset 0 neither edits nor marks the text dirty.
    if (from >= to)
        return;
    m_text.erase(from, to - from);
    m_caret = m_anchor = from;
    m_dirty = true;
    rebuild();
    keep_caret_visible();
}

void TextInput::insert(std::string_view typed)
{
    auto clean = single_line(typed);
    auto [from, to] = selection();
    // Empty text with a selection still deletes the selection.
    if (clean.empty() && from == to)
        return;
    m_text.replace(from, to - from, clean);
    m_dirty = true;
    rebuild();
    // The inserted text may join the character before it into one grapheme; stay on a boundary.
    m_caret = m_anchor = snap(from + clean.size());
    keep_caret_visible();
}

void TextInput::move_to(std::size_t to, bool extend)
{
    // No snapping here. Every caller shown passes a boundary offset, 0, or the text size.
    m_caret = to;
    if (!extend)
        m_anchor = to;
    keep_caret_visible();
}

// Moves a layout x into the widget frame: add the text-box left, subtract the scroll.
double TextInput::x_of(std::size_t offset) const { return text_box().left - m_scroll + m_layout->x_of(offset); }

std::size_t TextInput::offset_at(double x) const
{
    int index = 0, trailing = 0;
    // y stays 0 because the layout holds one line.
    double const local = x - (text_box().left - m_scroll);
    pango_layout_xy_to_index(m_layout->layout, static_cast<int>(std::lround(local * PANGO_SCALE)), 0, &index, &trailing);
    // A negative index (x left of the text) is clamped to 0 before snapping.
    std::size_t at = snap(static_cast<std::size_t>(std::max(index, 0)));
    // A trailing value above zero means x fell in the back half of the grapheme, so the caret goes
    // after it.
    if (trailing > 0)
        at = next_boundary(at);
    return at;
}

void TextInput::keep_caret_visible()
{
    // One pixel is kept back so the caret line at the right edge stays inside the box.
    double const width = std::max(0.0, text_box().width() - 1);
    double const caret = m_layout->x_of(m_caret);
    double const total = m_layout->size_of().width;
    // With width 99, a caret at x 150 and scroll 0, the scroll becomes 51. A caret at x 20 then
    // moves the scroll back to 20.
    if (caret - m_scroll > width)
        m_scroll = caret - width;
    if (caret < m_scroll)
        m_scroll = caret;
    // The clamp keeps the scroll between 0 and total minus width, so text narrower than the box
    // never scrolls.
    m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, total - width));
}

void TextInput::apply_layout_external(Rect bounds, Theme const& theme)
{
    m_bounds = bounds;
    // The font is reset only when the theme pointer changes; text changes go through rebuild.
    if (m_theme != &theme) {
        m_theme = &theme;
        m_layout->set(m_text, style());
    }
    keep_caret_visible();
}

void TextInput::apply_layout(Rect bounds, Context& ctx) { apply_layout_external(bounds, ctx.look()); }

EventResult TextInput::handle_key(KeyEvent const& key, Context& ctx)
{
    auto const& k = key.key;
    bool const shift = key.mods & ModShift;
    bool const word = has_primary(key.mods);
    // Alt blocks the select-all, clipboard and printable-key handling below.
    bool const other_mods = key.mods & ModAlt;
    auto [from, to] = selection();
    if (k == "ArrowLeft" || k == "ArrowRight") {
        bool const left = k == "ArrowLeft";
        // Plain Left or Right with a selection collapses it to its left or right end instead of
        // moving.
        if (!shift && !word && has_selection())
            move_to(left ? from : to, false);
        else if (word)
            move_to(left ? prev_word_start(m_caret) : next_word_end(m_caret), shift);
        else
            move_to(left ? prev_boundary(m_caret) : next_boundary(m_caret), shift);
    } else if (k == "Home" || k == "End") {
        // Home and End go to offset 0 or the text end; Shift keeps the anchor.
        move_to(k == "Home" ? 0 : m_text.size(), shift);
    } else if (k == "Backspace" || k == "Delete") {
        // A selection is deleted whole, whatever the modifiers.
        if (has_selection())
            erase(from, to);
        else if (k == "Backspace")
            erase(word ? prev_word_start(m_caret) : prev_boundary(m_caret), m_caret);
        else
            erase(m_caret, word ? next_word_end(m_caret) : next_boundary(m_caret));
    } else if (word && !other_mods && (k == "a" || k == "A")) {
        select_all();
    } else if (word && !other_mods && (k == "c" || k == "C" || k == "x" || k == "X")) {
        // Copy or cut with nothing selected is consumed but does nothing.
        if (!has_selection())
            return EventResult::Handled;
        if (ctx.clipboard)
            ctx.clipboard->set_text(selected_text());
        // Cut erases the selection after the clipboard step, even when no clipboard is set.
        if (k == "x" || k == "X")
            erase(from, to);
    } else if (word && !other_mods && (k == "v" || k == "V")) {
        // Paste goes through insert, so it replaces the selection and is cleaned to one line.
        if (ctx.clipboard)
            if (auto text = ctx.clipboard->text())
                insert(*text);
    } else {
        // Printable keys come back as text input; taking them here keeps shortcuts from firing
        // while typing. Named keys (Enter, Escape, F5, …) and chords stay with the owner.
        bool const printable = !k.empty() && g_utf8_strlen(k.data(), static_cast<gssize>(k.size())) == 1;
        return printable && !word && !other_mods ? EventResult::Handled : EventResult::Ignored;
    }
    return EventResult::Handled;
}

EventResult TextInput::handle_pointer(Event const& event, Context& ctx)
{
    if (auto const* press = std::get_if<PointerButtonEvent>(&event)) {
        if (!press->pressed) {
            // A release is Handled only if it ends a drag this field started.
            bool const was = std::exchange(m_dragging, false);
            return was ? EventResult::Handled : EventResult::Ignored;
        }
        // Only primary presses inside the bounds start anything.
        if (press->button != PointerButton::Primary || !m_bounds.contains(press->position))
            return EventResult::Ignored;
        auto const at = offset_at(press->position.x);
        // A second press counts as a double click when it comes within multi_click_interval and
        // within 4 pixels on both axes. A third quick press counts again.
        bool const twice = ctx.now - m_last_click < multi_click_interval
            && std::abs(press->position.x - m_last_click_at.x) < 4 && std::abs(press->position.y - m_last_click_at.y) < 4;
        m_last_click = ctx.now;
        m_last_click_at = press->position;
        if (twice) {
            // Finds the word end at or after the click, then walks back to that word's start.
            auto const end = next_word_end(at);
            auto const start = prev_word_start(end);
            set_selection(start, end);
            return EventResult::Handled;
        }
        // Shift+click keeps the old anchor, extending the selection.
        move_to(at, press->mods & ModShift);
        m_dragging = true;
        return EventResult::Handled;
    }
    if (auto const* move = std::get_if<PointerMoveEvent>(&event); move && m_dragging) {
        move_to(offset_at(move->position.x), true);
        return EventResult::Handled;
    }
    return EventResult::Ignored;
}

EventResult TextInput::handle_event(Event const& event, Context& ctx)
{
    if (auto const* key = std::get_if<KeyEvent>(&event))
        return has_focus() && key->pressed ? handle_key(*key, ctx) : EventResult::Ignored;
    if (auto const* text = std::get_if<TextInputEvent>(&event)) {
        if (!has_focus())
            return EventResult::Ignored;
        insert(text->text);
        return EventResult::Handled;
    }
    if (std::holds_alternative<FocusEvent>(event))
        return EventResult::Ignored;
    return handle_pointer(event, ctx);
}

CursorShape TextInput::cursor_shape(Point point) const
{
    return m_bounds.contains(point) ? CursorShape::Text : CursorShape::Default;
}

void TextInput::draw(cairo_t* cr, Context& ctx)
{
    // Picks up a theme change before measuring, so the layout font matches what is drawn.
    if (m_theme != ctx.theme) {
        m_theme = ctx.theme;
        m_layout->set(m_text, style());
    }
    auto const& theme = *m_theme;
    double const radius = 6;
    fill_rounded(cr, m_bounds, radius, theme.content_background);
    if (has_focus())
        focus_ring(cr, m_bounds, radius, theme);
    else
        stroke_rounded(cr, m_bounds, radius, theme.border);

    auto const box = text_box();
    auto const extent = m_layout->size_of();
    // Falls back to the renderer's line height if the layout reports zero height.
    double const line = extent.height > 0 ? extent.height : TextRenderer::shared().line_height(style());
    // Centres the line vertically in the text box, rounded to a whole pixel.
    double const top = std::round(box.top + (box.height() - line) / 2);
    cairo_save(cr);
    // The clip is 2 pixels wider than the text box on each side, so a caret at either edge stays
    // visible.
    cairo_rectangle(cr, box.left - 2, m_bounds.top, box.width() + 4, m_bounds.height());
    cairo_clip(cr);
    // The placeholder is drawn only when the text is empty, in the secondary colour at 80% alpha.
    if (m_text.empty() && !m_placeholder.empty()) {
        auto ps = style();
        ps.color = theme.text_secondary.with_alpha(0.8);
        TextRenderer::shared().draw_text(cr, m_placeholder, box, ps);
    }
    Rect sel;
    if (has_selection()) {
        auto [from, to] = selection();
        double const a = std::round(x_of(from)), b = std::round(x_of(to));
        sel = { std::min(a, b), top, std::max(a, b), top + line };
        // The selection fill is the accent colour when focused and the pressed colour otherwise.
        fill_rect(cr, sel, has_focus() ? theme.accent : theme.pressed);
    }
    auto show = [&](Color c) {
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        cairo_move_to(cr, box.left - m_scroll, top);
        pango_cairo_show_layout(cr, m_layout->layout);
    };
    // The whole text is drawn first in the normal text colour.
    show(theme.text);
    // Selected text is redrawn in the accent's text colour, clipped to the selection.
    if (has_selection() && has_focus()) {
        cairo_save(cr);
        cairo_rectangle(cr, sel.left, sel.top, sel.width(), sel.height());
        cairo_clip(cr);
        show(theme.accent_text);
        cairo_restore(cr);
    }
    if (has_focus() && !has_selection()) {
        // The caret is placed at a half-pixel so the 1-pixel line covers one column. It strokes
        // with the source last set by show, which is theme.text.
        double const x = std::round(x_of(m_caret)) + 0.5;
        cairo_set_line_width(cr, 1.0);
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x, top + line);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

AccessibilityNode TextInput::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::TextInput;
    node.id = m_id;
    // Falls back to the placeholder when no accessible name is set.
    node.label = m_accessible_name.empty() ? m_placeholder : m_accessible_name;
    node.value = m_text;
    node.bounds = m_bounds;
    node.focused = has_focus();
    node.actions = { "focus" };
    return node;
}

}
