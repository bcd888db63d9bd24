/*
 * Lays out, draws and routes input for the explorer's modal detail sheet. The free helpers work
 * out the panel's geometry from the content rectangle, the number of details, whether a confirm
 * button is present and how many lines each detail wraps onto. ModalSheet keeps the open sheet,
 * the bounds and the wrapped-line counts from apply_layout. geometry, drawing, event handling and
 * accessibility all go through these same helpers, so the hit areas, the drawn text and the
 * screen-reader bounds agree. A confirmation chosen by Enter or by a click is moved into m_taken
 * and the sheet closes at once; take_confirmation then hands it out.
 */
#include "files_app/detail_sheet.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace file_explorer::files_app {

using namespace platform::ui;

namespace {

// Vertical distance between the tops of two details that each take one line.
constexpr double detail_pitch = 27;
constexpr double wrap_step = 18; // each further line of a wrapped detail
// Top of the first detail, measured from the panel's top; the title sits at 23 and the summary at
// 53 above it.
constexpr double detail_top = 88;
constexpr double inset_x = 24;
// Extra panel height reserved for the confirm button, which is 36 pixels tall and ends 14 pixels
// above the panel's bottom.
constexpr double confirm_room = 58;

// Summary, details and the button share one caption size; the 5-pixel bullets sit on its line middle.
double caption_size(Theme const& theme) { return theme.text_size_body; }

// Top-aligned and shortened at the end, so text that overflows its box is cut with an ellipsis
// rather than spilling past it.
TextStyle sheet_text(Theme const& theme, double size, Color color)
{
    auto style = TextStyle::themed(theme, size);
    style.color = color;
    style.vertical = VerticalAlign::Top;
    style.ellipsize = Ellipsize::End;
    return style;
}

// A one-line text box with its top-left corner at (x, y).
Rect text_box(double x, double y, double width, TextStyle const& style)
{
    // The height is the style's line height rounded up, plus 2. A negative width is clamped to 0,
    // so a very narrow panel gives an empty box rather than an inverted one.
    return Rect::from_xywh(x, y, std::max(width, 0.0), std::ceil(TextRenderer::shared().line_height(style)) + 2);
}

// The description adds its own full stop after the summary.
std::string without_final_stop(std::string text)
{
    // Strips every trailing full stop and space, so "Two items. " becomes "Two items".
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Lines beyond the first that the details before `i` take.
double extra_lines(std::span<int const> wrapped, std::size_t i)
{
    // Counts a missing entry, or one below 1, as a single line. For example, wrapped {2, 1, 3}
    // with i = 3 gives 1 + 0 + 2 = 3.
    double extra = 0;
    for (std::size_t k = 0; k < std::min(i, wrapped.size()); ++k)
        extra += std::max(wrapped[k], 1) - 1;
    return extra;
}

// Where detail i is drawn, relative to the panel's top.
double detail_y(std::size_t i, std::span<int const> wrapped = {})
{
    // For example, i = 2 with wrapped {3, 1} gives 88 + 27·2 + 18·2 = 178.
    return detail_top + detail_pitch * static_cast<double>(i) + wrap_step * extra_lines(wrapped, i);
}

// The lines detail i takes: at least 1, and 1 when it has not been measured.
int lines_of(std::span<int const> wrapped, std::size_t i) { return i < wrapped.size() ? std::max(wrapped[i], 1) : 1; }

TextStyle detail_style(Theme const& theme)
{
    auto style = sheet_text(theme, caption_size(theme), theme.text);
    // Wrapping stops at sheet_detail_max_lines; text past the last line is ellipsized.
    style.max_lines = sheet_detail_max_lines;
    return style;
}

// Details start 38 pixels in and keep 24 free on the right.
double detail_width(double panel_width) { return std::max(panel_width - 62, 0.0); }

}

// Maps a confirmation to its button label, description and style by variant index.
ConfirmLook confirm_look(SheetConfirm const& confirm)
{
    // The rows must stay in the same order as SheetConfirm's alternatives. The static_assert
    // checks only that the counts match, not the order.
    static constexpr ConfirmLook looks[] = {
        { "files-destructive-eviction-confirm", "files-destructive-eviction-loss", ButtonStyle::Destructive },
        { "files-permanent-delete-confirm", "files-permanent-delete-loss", ButtonStyle::Destructive },
        { "files-empty-trash-confirm", "files-permanent-delete-loss", ButtonStyle::Destructive },
        { "files-merge-apply-safe", "files-merge-apply-safe-detail", ButtonStyle::Suggested },
        { "files-nearby-choose-destination", "files-nearby-consent-detail", ButtonStyle::Suggested },
        { "files-nearby-retry", "files-nearby-retry-detail", ButtonStyle::Suggested },
    };
    static_assert(std::size(looks) == std::variant_size_v<SheetConfirm>);
    return looks[confirm.index()];
}

double sheet_natural_height(std::size_t detail_count, bool has_confirm, std::span<int const> wrapped)
{
    auto const drawn = std::min(detail_count, sheet_max_drawn_details);
    // With no details the height is a fixed 143. Otherwise it is 116 plus 27 per drawn detail (at
    // most 14), plus 18 per extra wrapped line among those. For example, three details with one
    // wrapped onto two lines give 116 + 81 + 18 = 215, and a confirm button raises that to 273.
    double h = detail_count == 0 ? 143.0 : 116.0 + detail_pitch * static_cast<double>(drawn) + wrap_step * extra_lines(wrapped, drawn);
    return h + (has_confirm ? confirm_room : 0.0);
}

// Measures each detail at the width it is drawn with and divides by one line's height to get a
// line count.
std::vector<int> sheet_detail_lines(std::vector<std::string> const& details, double panel_width, Theme const& theme)
{
    auto& text = TextRenderer::shared();
    auto const style = detail_style(theme);
    double const line = text.line_height(style);
    std::vector<int> lines;
    lines.reserve(details.size());
    for (auto const& detail : details) {
        double const height = text.measure(detail, style, detail_width(panel_width)).height;
        // Rounds and then clamps to 1..3. For example, a measured height of 40 with a line height
        // of 19 gives 2.1, which becomes 2.
        lines.push_back(std::clamp(static_cast<int>(std::lround(height / line)), 1, sheet_detail_max_lines));
    }
    return lines;
}

SheetGeometry sheet_geometry(Rect content, std::size_t detail_count, bool has_confirm, std::span<int const> wrapped)
{
    // Sizes the panel from its natural height and centres it in the content rectangle, then places
    // the confirm button and the close control against the panel's edges.
    double const W = content.width();
    double const H = content.height();
    // The floor wins: on a very low content area the panel overhangs it rather than clipping text.
    double const height = std::max(std::min(sheet_natural_height(detail_count, has_confirm, wrapped), H - 32), 180.0);
    // The content width is clamped to 320..680, then 32 is taken off. So W = 1000 gives 648, and W
    // = 200 gives 288, which is wider than the content.
    double const width = std::min(std::max(W, 320.0), 680.0) - 32;
    // When the panel is wider or taller than the content, centring leaves x0 or y0 outside the
    // content rectangle.
    double const x0 = content.left + (W - width) / 2;
    double const y0 = content.top + (H - height) / 2;
    double const x1 = x0 + width;
    double const y1 = y0 + height;
    SheetGeometry g;
    g.panel = { x0, y0, x1, y1 };
    if (has_confirm)
        g.confirm = Rect { x0 + inset_x, y1 - 50, x1 - inset_x, y1 - 14 };
    // A 40×40 hit area in the top-right corner; the 28×28 glyph is centred inside it.
    g.close_area = { x1 - 48, y0 + 6, x1 - 8, y0 + 46 };
    g.close_glyph = { x1 - 42, y0 + 12, x1 - 14, y0 + 40 };
    return g;
}

std::size_t sheet_drawn_details(SheetGeometry const& g, std::size_t detail_count, std::span<int const> wrapped)
{
    // Lines stop above the confirm button too, so a clamped panel never draws text over it.
    double const limit = (g.confirm ? g.confirm->top - 8 : g.panel.bottom) - 26;
    // For example, a panel from 0 to 180 with no button gives a limit of 154. Detail 1 starts at
    // 115 and detail 2 at 142; detail 3 would start at 169, so the loop breaks with 3 drawn.
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < std::min(detail_count, sheet_max_drawn_details); ++i) {
        ++drawn;
        if (g.panel.top + detail_y(i + 1, wrapped) > limit)
            break;
    }
    return drawn;
}

void ModalSheet::open(DetailSheet sheet)
{
    // Press flags are reset so a press made on the previous sheet cannot complete on this one.
    // m_taken is left alone, so a confirmation not yet taken survives.
    m_sheet = std::move(sheet);
    // Emptying the counts makes draw_overlay measure the new details before it first draws them.
    m_wrapped.clear();
    m_pressed_confirm = false;
    m_pressed_dismiss = false;
    m_focused = true;
}

void ModalSheet::close()
{
    // m_taken is kept, so confirm() can move the payload out first and then call this.
    m_sheet.reset();
    m_pressed_confirm = false;
    m_pressed_dismiss = false;
    m_focused = false;
}

// std::exchange returns the stored confirmation and leaves it empty, so each one is handed out
// once.
std::optional<SheetConfirm> ModalSheet::take_confirmation() { return std::exchange(m_taken, std::nullopt); }

std::optional<SheetGeometry> ModalSheet::geometry() const
{
    if (!m_sheet)
        return std::nullopt;
    // m_wrapped may be empty or stale here; any detail without a count is laid out as one line.
    return sheet_geometry(m_bounds, m_sheet->details.size(), m_sheet->confirm.has_value(), m_wrapped);
}

void ModalSheet::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    m_wrapped.clear();
    if (m_sheet)
        m_wrapped = sheet_detail_lines(m_sheet->details, sheet_geometry(bounds, 0, false).panel.width(), ctx.look());
}

void ModalSheet::confirm()
{
    // Called only while a sheet is open. The optional payload is moved into m_taken before close()
    // drops the sheet.
    m_taken = std::move(m_sheet->confirm);
    close();
}

EventResult ModalSheet::handle_event(Event const& event, Context&)
{
    if (!m_sheet)
        return EventResult::Ignored;
    // geometry() cannot be empty here, because m_sheet was checked above.
    auto const g = *geometry();
    if (auto const* p = event_position(event))
        m_pointer = *p;
    if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed) {
        // Enter on a sheet with no confirmation does nothing, but the event is still reported as
        // Handled.
        if (key->key == "Enter" && m_sheet->confirm)
            confirm();
        else if (key->key == "Escape")
            close();
    } else if (auto const* button = std::get_if<PointerButtonEvent>(&event);
               button && button->button == PointerButton::Primary) {
        bool const on_confirm = g.confirm && g.confirm->contains(button->position);
        // A click outside the panel, or on the close area, counts as a dismissal.
        bool const dismisses = !g.panel.contains(button->position) || g.close_area.contains(button->position);
        // A click acts only where it both began and ended: the release of the click that opened
        // the sheet, or a press dragged onto the button, never confirms or dismisses by accident.
        if (button->pressed) {
            m_pressed_confirm = on_confirm;
            m_pressed_dismiss = dismisses;
        } else if (on_confirm && m_pressed_confirm) {
            confirm();
        } else if (dismisses && m_pressed_dismiss) {
            close();
        } else {
            // A release that matches neither press clears both flags, so a later release cannot
            // pair with the stale press.
            m_pressed_confirm = false;
    m_pressed_dismiss = false;
            m_pressed_dismiss = false;
        }
    }
    // Modal: nothing behind the sheet sees the event, Tab included, so focus stays here.
    return EventResult::Handled;
}

CursorShape ModalSheet::cursor_shape(Point point) const
{
    auto const g = geometry();
    // Shows the pointer cursor only over the confirm button or the close area.
    if (g && ((g->confirm && g->confirm->contains(point)) || g->close_area.contains(point)))
        return CursorShape::Pointer;
    return CursorShape::Default;
}

void ModalSheet::draw_overlay(cairo_t* cr, Context& ctx)
{
    if (!m_sheet)
        return;
    auto const& theme = ctx.look();
    // Opened since the last layout: measure now.
    if (m_wrapped.size() != m_sheet->details.size())
        m_wrapped = sheet_detail_lines(m_sheet->details, sheet_geometry(m_bounds, 0, false).panel.width(), theme);
    auto const g = *geometry();
    // The scrim covers the whole content rectangle at 72% of the theme scrim's alpha.
    fill_rect(cr, m_bounds, theme.scrim.with_alpha(theme.scrim.a * 0.72));

    // Whole-pixel origin so the ground's edges and the text stay crisp; the size is unchanged.
    double const dx = std::round(g.panel.left) - g.panel.left;
    double const dy = std::round(g.panel.top) - g.panel.top;
    Rect const panel = g.panel.translated(dx, dy);
    double const radius = theme.panel_radius;
    panel_shadow(cr, panel, radius, theme);
    panel_ground(cr, panel, radius, theme);
    panel_border(cr, panel, radius, theme);

    double const x0 = panel.left;
    double const y0 = panel.top;
    double const width = panel.width();
    auto& text = TextRenderer::shared();

    auto title = sheet_text(theme, theme.text_size_title, theme.text);
    title.weight = FontWeight::Semibold;
    // The title box stops 56 pixels short of the panel's right edge, clear of the close control.
    text.draw_text(cr, m_sheet->title, text_box(x0 + inset_x, y0 + 23, width - 80, title), title);

    double const caption = caption_size(theme);
    auto const summary = sheet_text(theme, caption, theme.text_secondary);
    text.draw_text(cr, m_sheet->summary, text_box(x0 + inset_x, y0 + 53, width - 48, summary), summary);

    auto const detail = detail_style(theme);
    // Uses the same count as accessibility, so only details that have a screen position are drawn.
    auto const drawn = sheet_drawn_details(g, m_sheet->details.size(), m_wrapped);
    for (std::size_t i = 0; i < drawn; ++i) {
        double const y = y0 + detail_y(i, m_wrapped);
        // A 5×5 accent square, 24 to 29 pixels in from the panel's left edge.
        fill_rect(cr, { x0 + 24, y + 5, x0 + 29, y + 10 }, theme.accent);
        // One pixel up puts the bullet on the middle of the lower-case letters rather than the capitals.
        Rect box = text_box(x0 + 38, y - 1, detail_width(width), detail);
        // The box grows 18 pixels for each extra line, so a wrapped detail has room for up to
        // three lines.
        box.bottom += wrap_step * (lines_of(m_wrapped, i) - 1);
        text.draw_text(cr, m_sheet->details[i], box, detail);
    }

    if (m_sheet->confirm && g.confirm) {
        auto const look = confirm_look(*m_sheet->confirm);
        ButtonLook state;
        state.hovered = g.confirm->contains(m_pointer);
        // Shows the pressed look only while the pointer is still over the button, matching the
        // rule that a release elsewhere does not confirm.
        state.pressed = m_pressed_confirm && state.hovered;
        Button::paint(cr, g.confirm->translated(dx, dy), i18n::tr(look.label_id), std::nullopt, look.style, state, theme, caption);
    }

    Rect const close_area = g.close_area.translated(dx, dy);
    // Hover is tested against the unshifted close area, as event handling does.
    if (g.close_area.contains(m_pointer))
        fill_rounded(cr, close_area.inset(4), 16, theme.hover);
    draw_glyph(cr, Glyph::Close, g.close_glyph.translated(dx, dy), theme.text_secondary, 1.5);
}

AccessibilityNode ModalSheet::accessibility() const
{
    AccessibilityNode node;
    // A closed sheet reports a node carrying only the bounds.
    if (!m_sheet) {
        node.bounds = m_bounds;
        return node;
    }
    auto const g = *geometry();
    auto const& s = *m_sheet;
    node.role = Role::Dialog;
    node.id = "files.sheet";
    node.label = s.title;
    // The summary's own final stop is removed before it goes into the translated message.
    node.description = i18n::tr_args("files-a11y-dialog-close", { { "summary", without_final_stop(s.summary) } });
    for (std::size_t i = 0; i < s.details.size(); ++i)
        node.value += (i ? ". " : "") + s.details[i];
    node.bounds = g.panel;
    node.focused = m_focused;

    auto text_node = [&](std::string id, std::string label, Rect bounds) {
        AccessibilityNode n;
        n.role = Role::Label;
        n.id = std::move(id);
        n.label = std::move(label);
        n.bounds = bounds;
        return n;
    };
    double const x0 = g.panel.left;
    double const y0 = g.panel.top;
    // The heading's bounds end 56 pixels from the right, matching the title's drawn box.
    auto heading = text_node("files.sheet.heading", s.title, { x0 + 24, y0 + 23, g.panel.right - 56, y0 + 45 });
    heading.role = Role::Heading;
    node.children.push_back(std::move(heading));
    node.children.push_back(text_node("files.sheet.summary", s.summary, { x0 + 24, y0 + 53, g.panel.right - 24, y0 + 71 }));
    auto const drawn = sheet_drawn_details(g, s.details.size(), m_wrapped);
    for (std::size_t i = 0; i < s.details.size(); ++i) {
        // Lines past the drawn ones are listed still, without a place on screen.
        double const y = y0 + detail_y(i, m_wrapped);
        // A detail that is not drawn gets an empty Rect.
        Rect bounds = i < drawn ? Rect { x0 + 38, y, g.panel.right - 24, y + 18 + wrap_step * (lines_of(m_wrapped, i) - 1) } : Rect {};
        auto n = text_node("files.sheet.detail", s.details[i], bounds);
        // Positions are 1-based out of the total number of details, not the number drawn.
        n.position = static_cast<uint32_t>(i + 1);
        n.set_size = static_cast<uint32_t>(s.details.size());
        node.children.push_back(std::move(n));
    }
    if (s.confirm && g.confirm) {
        auto const look = confirm_look(*s.confirm);
        AccessibilityNode button;
        button.role = Role::Button;
        button.id = "files.sheet.confirm";
        button.label = i18n::tr(look.label_id);
        button.description = i18n::tr(look.description_id);
        button.bounds = *g.confirm;
        button.actions = { "press" };
        node.children.push_back(std::move(button));
    }
    return node;
}

}
