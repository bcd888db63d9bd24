/*
 * PathBar shows the current folder as breadcrumbs and switches to an Autocomplete location field
 * while editing. m_editing decides which of the two receives drawing, events, cursor queries and
 * accessibility. set_location stores folder, home and roots; recompute then rebuilds the segments
 * and the leading glyph, and relayout measures the crumbs against m_bounds. Editing begins on a
 * click in empty bar space or on Enter at the last crumb. It ends through the editor's outcome, a
 * click outside, or end_edit, which rebuilds the crumbs for whatever folder arrived in the
 * meantime. Clicks, keys and accessibility actions only push OpenPlace or OpenTypedLocation onto
 * the command queue.
 */
#include "views/path_bar/path_bar.hpp"

#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "model/visible_name.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "views/path_bar/location_text.hpp"

#include <cmath>

namespace file_explorer::views {

using namespace platform::ui;

namespace {

constexpr double crumb_text_size = 13;
constexpr char const* crumb_node_prefix = "files.crumb:";

// Top-aligned and never ellipsized: crumbs take their full measured width, and draw computes its
// own vertical offset.
TextStyle crumb_style(Theme const& theme)
{
    auto style = TextStyle::themed(theme, crumb_text_size);
    style.vertical = VerticalAlign::Top;
    style.ellipsize = Ellipsize::None;
    return style;
}

}

PathBar::PathBar(command::CommandQueue& commands)
    : m_commands(commands)
{
    m_editor.with_id("files.path_input").with_placeholder(i18n::tr("files-path-placeholder"));
}

void PathBar::set_location(std::filesystem::path const& folder, std::optional<std::filesystem::path> home,
    std::vector<std::filesystem::path> workspace_roots)
{
    // Empty segments also force a rebuild, so the first call builds crumbs even for an unchanged
    // folder.
    bool const changed = folder != m_current || home != m_home || workspace_roots != m_roots || m_segments.empty();
    m_current = folder;
    m_home = std::move(home);
    m_roots = std::move(workspace_roots);
    // While editing, a change of folder must not disturb the text being typed.
    if (changed && !m_editing)
        recompute();
}

void PathBar::recompute()
{
    m_segments = breadcrumb_segments(m_current, m_home, m_roots);
    m_leading = leading_crumb_glyph(m_segments, m_roots);
    m_hover.reset();
    // Held keyboard focus moves to the last crumb, because old indices may not match the new
    // segments.
    if (m_focus)
        m_focus = m_segments.empty() ? std::nullopt : std::optional(m_segments.size() - 1);
    relayout();
}

void PathBar::relayout()
{
    auto const style = crumb_style(*m_theme);
    // Each label is measured with the same visible_name text and weight that draw uses, so the
    // laid-out widths match the drawn text.
    m_layout = layout_crumbs(m_segments, m_bounds,
        [&](std::string_view text, bool current) {
            auto s = style;
            s.weight = current ? FontWeight::Semibold : FontWeight::Regular;
            return TextRenderer::shared().measure(model::visible_name(text), s).width;
        });
    // Hover is recomputed from the last pointer position, because the items may have moved.
    m_hover = item_at(m_pointer);
}

void PathBar::begin_edit()
{
    m_editing = true;
    // The base is frozen when editing starts, so completion and submission resolve relative text
    // against it even if set_location changes m_current while the user types. The lambda captures
    // copies of home and base for the same reason.
    m_edit_base = m_current;
    m_hover.reset();
    auto home = m_home;
    auto base = m_edit_base;
    m_editor.begin_edit(location_display_text(m_current, m_home),
        [home, base](std::string_view text) { return location_completions(text, home, base); });
    m_editor.set_focus(true);
    m_focused = true;
    m_focus_request = true;
}

void PathBar::end_edit()
{
    if (!m_editing)
        return;
    m_editing = false;
    m_editor.close();
    // recompute picks up any set_location that arrived during the edit, which set_location itself
    // skipped while editing.
    recompute();
}

void PathBar::submit(std::string_view text)
{
    // Relative text resolves against the folder from edit start, not m_current.
    m_commands.push(command::OpenTypedLocation { resolve_typed_location(text, m_home, m_edit_base) });
    end_edit();
}

void PathBar::build_layout(Context& ctx)
{
    m_theme = ctx.theme;
    m_text_scale = ctx.look().text_scale;
}

void PathBar::apply_layout(Rect bounds, Context& ctx)
{
    m_theme = ctx.theme;
    m_text_scale = ctx.look().text_scale;
    m_bounds = bounds;
    m_editor.apply_layout(bounds, ctx);
    // Builds segments on a first layout that comes before any recompute, leaving hover and focus
    // untouched.
    if (m_segments.empty())
        m_segments = breadcrumb_segments(m_current, m_home, m_roots);
    relayout();
}

std::optional<std::size_t> PathBar::item_at(Point point) const
{
    if (point.y < m_bounds.top || point.y >= m_bounds.bottom)
        return std::nullopt;
    for (std::size_t i = 0; i < m_layout.items.size(); ++i) {
        auto const& item = m_layout.items[i];
        // Hit areas reach 3 px beyond each crumb on both sides, and items without a segment never
        // match. Only the bar's vertical span is checked.
        if (item.segment && point.x >= item.rect.left - 3 && point.x < item.rect.right + 3)
            return i;
    }
    return std::nullopt;
}

void PathBar::set_focus(bool focused)
{
    m_focused = focused;
    if (m_editing)
        m_editor.set_focus(focused);
    else if (focused && !m_focus && !m_segments.empty())
        m_focus = m_segments.size() - 1;
}

void PathBar::draw(cairo_t* cr, Context& ctx)
{
    auto const& theme = ctx.look();
    // A theme change can alter text metrics, so the crumbs are remeasured before drawing.
    if (m_theme != ctx.theme) {
        m_theme = ctx.theme;
        relayout();
    }
    if (m_editing) {
        m_editor.draw(cr, ctx);
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, m_bounds.left, m_bounds.top, m_bounds.width(), m_bounds.height());
    cairo_clip(cr);
    auto& text = TextRenderer::shared();
    auto const base = crumb_style(theme);
    double const line = crumb_text_size * theme.text_scale;
    draw_glyph(cr, m_leading, m_layout.glyph, theme.text_secondary, 1.5);
    for (std::size_t i = 0; i < m_layout.items.size(); ++i) {
        auto const& item = m_layout.items[i];
        // Centres one line of the crumb text size in the row, then lifts it by a fifth of a line.
        // With a 30-px row and scale 1, the line is 13 and top = rect.top + 8.5 - 2.6.
        double const top = item.rect.top + (item.rect.height() - line) / 2 - 0.2 * line;
        if (item.separator_before) {
            auto sep = base;
            sep.color = theme.text_secondary;
            sep.align = TextAlign::End;
            // The "›" separator is right-aligned in a gap that ends 6 px before the crumb.
            double const right = item.rect.left - 6;
            text.draw_text(cr, "›", { right - m_layout.separator_gap, top, right, item.rect.bottom }, sep);
        }
        auto style = base;
        // The current crumb never takes the hover accent; it stays in the main text colour and
        // semibold.
        if (m_hover == i && !item.current)
            style.color = theme.accent;
        else if (item.current)
            style.color = theme.text;
        else
            style.color = theme.text_secondary;
        if (item.current)
            style.weight = FontWeight::Semibold;
        text.draw_text(cr, model::visible_name(item.label), { item.rect.left, top, item.rect.right + 2, item.rect.bottom }, style);
        if (m_focused && item.segment && m_focus == item.segment) {
            Rect ring { item.rect.left - 5, item.rect.top + 4, item.rect.right + 5, item.rect.bottom - 4 };
            focus_ring(cr, ring, 6, theme, 1.5);
        }
    }
    cairo_restore(cr);
    // A 1-px rule just inside the bottom edge, drawn whether or not any crumb was laid out.
    fill_rect(cr, { m_bounds.left, m_bounds.bottom - 1.5, m_bounds.right, m_bounds.bottom - 0.5 }, theme.edge);
}

void PathBar::draw_overlay(cairo_t* cr, Context& ctx)
{
    if (m_editing)
        m_editor.draw_overlay(cr, ctx);
}

EventResult PathBar::finish_editor_event(EventResult result)
{
    // An outcome exists only once an edit has finished. Submitted text opens a location; any other
    // outcome just closes the field.
    if (auto outcome = m_editor.take_outcome()) {
        if (outcome->submitted)
            submit(outcome->text);
        else
            end_edit();
        return EventResult::Handled;
    }
    return result;
}

EventResult PathBar::handle_crumb_event(Event const& event)
{
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        m_pointer = move->position;
        m_hover = item_at(move->position);
        return EventResult::Ignored;
    }
    if (auto const* button = std::get_if<PointerButtonEvent>(&event)) {
        m_pointer = button->position;
        // Only primary presses inside the bar act; releases and other buttons fall through.
        if (!button->pressed || button->button != PointerButton::Primary || !m_bounds.contains(button->position))
            return EventResult::Ignored;
        if (auto const hit = item_at(button->position)) {
            auto const& item = m_layout.items[*hit];
            // A press on the current crumb is consumed but opens nothing.
            if (!item.current)
                m_commands.push(command::OpenPlace { m_segments[*item.segment].path });
            return EventResult::Handled;
        }
        // A press on the bar's empty part asks for the location as text.
        begin_edit();
        return EventResult::Handled;
    }
    auto const* key = std::get_if<KeyEvent>(&event);
    // Keys need focus and no Ctrl, Alt or Super, so shortcuts such as Ctrl+L pass through to the
    // explorer.
    if (!key || !key->pressed || !m_focused || m_segments.empty() || key->mods & (ModCtrl | ModAlt | ModSuper))
        return EventResult::Ignored;
    std::size_t const last = m_segments.size() - 1;
    // Clamping protects against a focus index left over from a longer segment list.
    std::size_t const at = std::min(m_focus.value_or(last), last);
    if (key->key == "ArrowLeft")
        m_focus = at > 0 ? at - 1 : 0;
    else if (key->key == "ArrowRight")
        m_focus = std::min(at + 1, last);
    else if (key->key == "Home")
        m_focus = 0;
    else if (key->key == "End")
        m_focus = last;
    else if (key->key == "Enter") {
        // Enter on the current folder edits its location instead of reopening it.
        if (at == last)
            begin_edit();
        else
            m_commands.push(command::OpenPlace { m_segments[at].path });
    } else
        return EventResult::Ignored;
    return EventResult::Handled;
}

EventResult PathBar::handle_event(Event const& event, Context& ctx)
{
    m_theme = ctx.theme;
    if (!m_editing)
        return handle_crumb_event(event);
    if (auto const* button = std::get_if<PointerButtonEvent>(&event); button && button->pressed
        && !m_bounds.contains(button->position) && !m_editor.list_rect().contains(button->position)) {
        // Clicking elsewhere abandons the edit; the press still goes to what was clicked.
        end_edit();
        return EventResult::Ignored;
    }
    // Once the editor reports an outcome, finish_editor_event replaces its result with Handled.
    auto result = finish_editor_event(m_editor.handle_event(event, ctx));
    // Every key and typed text belongs to the field while editing, so none reaches the explorer's key map.
    if (std::holds_alternative<KeyEvent>(event) || std::holds_alternative<TextInputEvent>(event))
        return EventResult::Handled;
    return result;
}

CursorShape PathBar::cursor_shape(Point point) const
{
    if (m_editing)
        return m_editor.cursor_shape(point);
    if (!m_bounds.contains(point))
        return CursorShape::Default;
    auto const hit = item_at(point);
    if (!hit)
        return CursorShape::Text;
    // A text cursor over empty bar space hints that a click there opens the location field.
    return m_layout.items[*hit].current ? CursorShape::Default : CursorShape::Pointer;
}

bool PathBar::perform_node_action(std::string_view node_id, std::string_view action)
{
    if (action != "open" || !node_id.starts_with(crumb_node_prefix))
        return false;
    auto const digits = node_id.substr(std::string_view(crumb_node_prefix).size());
    std::size_t index = 0;
    if (digits.empty())
        return false;
    for (char c : digits) {
        // Non-digits are rejected, and parsing stops once the index exceeds the segment count, so
        // long digit strings cannot overflow. With 3 segments, "files.crumb:2" opens the third
        // crumb, while "files.crumb:123" fails at its third digit because 12 > 3.
        if (c < '0' || c > '9' || index > m_segments.size())
            return false;
        index = index * 10 + std::size_t(c - '0');
    }
    if (index >= m_segments.size())
        return false;
    m_commands.push(command::OpenPlace { m_segments[index].path });
    return true;
}

AccessibilityNode PathBar::accessibility() const
{
    if (m_editing)
        return m_editor.accessibility();
    AccessibilityNode node;
    node.role = Role::Navigation;
    node.id = "files.path_bar";
    node.label = i18n::tr("files-a11y-breadcrumbs");
    // The value is the full current path, even when the crumbs show it as "~".
    node.value = model::lossy_utf8(m_current.native());
    node.bounds = m_bounds;
    node.focused = m_focused;
    std::uint32_t const count = static_cast<std::uint32_t>(m_segments.size());
    for (auto const& item : m_layout.items) {
        if (!item.segment)
            continue;
        auto const& segment = m_segments[*item.segment];
        AccessibilityNode crumb;
        crumb.role = Role::Button;
        crumb.id = crumb_node_prefix + std::to_string(*item.segment);
        crumb.label = segment.label;
        crumb.description = i18n::tr_args(item.current ? "files-a11y-current-breadcrumb" : "files-a11y-open-folder",
            { { "path", model::lossy_utf8(segment.path.native()) } });
        crumb.bounds = item.rect;
        crumb.focused = m_focused && m_focus == item.segment;
        crumb.selected = item.current;
        // Positions are 1-based, and set_size counts every segment.
        crumb.position = static_cast<std::uint32_t>(*item.segment + 1);
        crumb.set_size = count;
        crumb.actions = { "open" };
        node.children.push_back(std::move(crumb));
    }
    return node;
}

}
