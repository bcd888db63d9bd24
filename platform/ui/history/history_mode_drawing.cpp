// The history mode's drawing: the header, the timeline or its notice, the preview heading with
// the outcome of the last operation, and the preview or compare lines.
#include "platform/ui/history/history_mode.hpp"

#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/scrollable.hpp"

namespace platform::ui::history {

// The same style is used to measure the banner in apply_layout and to draw it, so the measured
// height fits the drawn text.
TextStyle HistoryMode::banner_style(Theme const& theme)
{
    auto style = TextStyle::themed(theme, theme.text_size_body);
    style.max_lines = 3;
    return style;
}

void HistoryMode::draw(cairo_t* cr, Context& ctx)
{
    if (!is_open())
        return;
    auto const& theme = ctx.look();
    // Drawing order: backgrounds, header and buttons, timeline or notice, heading, preview, and
    // scrollbar overlays last so they sit above their content.
    fill_rect(cr, m_bounds, theme.window_background);
    fill_rect(cr, m_timeline_rect, theme.sidebar_background);
    fill_rect(cr, m_preview_rect, theme.content_background);
    separator(cr, { m_timeline_rect.right, m_timeline_rect.top }, m_timeline_rect.height(), Orientation::Vertical,
        theme.separator);
    draw_header(cr, theme);
    for (auto* button : buttons())
        button->draw(cr, ctx);
    // With no rows, a non-empty notice takes the timeline's place in the column, centred and
    // capped at four lines.
    if (m_session.rows().empty() && !m_session.notice().empty()) {
        auto style = TextStyle::themed(theme, theme.text_size_body);
        style.color = theme.text_secondary;
        style.align = TextAlign::Center;
        style.max_lines = 4;
        TextRenderer::shared().draw_text(cr, m_session.notice(), m_timeline_rect.inset(24, 24), style);
    } else {
        m_timeline_scroller->draw(cr, ctx);
    }
    draw_preview_heading(cr, theme);
    m_pane_scroller->draw(cr, ctx);
    m_timeline_scroller->draw_overlay(cr, ctx);
    m_pane_scroller->draw_overlay(cr, ctx);
}

void HistoryMode::draw_header(cairo_t* cr, Theme const& theme)
{
    fill_rect(cr, m_header, theme.toolbar_background);
    separator(cr, { m_header.left, m_header.bottom - 1 }, m_header.width(), Orientation::Horizontal, theme.separator);
    auto& text = TextRenderer::shared();
    // The title spans from 12 px past the back button to m_title_right, which apply_layout sets
    // from the chosen header layout.
    double const left = m_back->bounds().right + 12;
    double const right = m_title_right;
    // On a very narrow window there is no room, and the title and detail lines are skipped.
    if (right <= left)
        return;
    auto title = TextStyle::themed(theme, theme.text_size_title);
    title.weight = FontWeight::Semibold;
    title.ellipsize = Ellipsize::Middle;
    auto const& target = m_session.target();
    text.draw_text(cr, target ? target_file_name(target->path) : m_source.label(),
        { left, m_header.top + 9, right, m_header.top + 33 }, title);
    auto detail = TextStyle::themed(theme, theme.text_size_small);
    detail.color = theme.text_secondary;
    std::string line = m_source.label();
    // The version count is appended only with a target and at least one version.
    if (target && m_session.total_versions() > 0)
        line += "  ·  " + m_texts.get("files-history-mode-count", { { "count", std::to_string(m_session.total_versions()) } });
    text.draw_text(cr, line, { left, m_header.top + 33, right, m_header.top + 51 }, detail);
}

void HistoryMode::draw_preview_heading(cairo_t* cr, Theme const& theme)
{
    auto& text = TextRenderer::shared();
    double const margin = theme.content_margin;
    Rect box = m_heading_rect.inset(margin, 0);
    auto title = TextStyle::themed(theme, theme.text_size_title);
    title.weight = FontWeight::Semibold;
    title.ellipsize = Ellipsize::Middle;
    auto const& preview = m_session.preview();
    // No rows means nothing to head; the styles above are built but not used.
    if (m_session.rows().empty())
        return;
    // Without a selection the heading shows a prompt to pick a version.
    std::string const heading = m_session.selected() ? preview.title : m_texts.get("files-history-mode-select");
    text.draw_text(cr, heading, { box.left, box.top + 14, box.right, box.top + 40 }, title);
    if (auto const selected = m_session.selected()) {
        auto const& row = m_session.rows()[*selected];
        auto style = TextStyle::themed(theme, theme.text_size_small);
        style.color = theme.text_secondary;
        // When person and device are equal the name appears once; otherwise the result is "x (y)".
        auto const who = row.person == row.device ? row.device : row.person + " (" + row.device + ")";
        text.draw_text(cr,
            m_texts.get("files-history-timeline-detail", { { "action", row.action }, { "person", who }, { "time", row.time } }),
            { box.left, box.top + 42, box.right, box.top + 62 }, style);
    }
    // 72 px sit below the title and detail lines; together with the 10 px banner gap and the
    // compare line, this matches the height reserved in apply_layout.
    double y = box.top + 72;
    if (auto const& outcome = m_session.last_outcome()) {
        // Applied and Unchanged show as success with a check mark; RecoveryPending and
        // PendingWrites use the warning tone, and every other kind uses the error tone, both with
        // a warning glyph.
        bool const good = outcome->kind == OutcomeKind::Applied || outcome->kind == OutcomeKind::Unchanged;
        Color const tone = good ? theme.success : (outcome->kind == OutcomeKind::RecoveryPending || outcome->kind == OutcomeKind::PendingWrites
                                                      ? theme.warning
                                                      : theme.error);
        Rect const banner { box.left, y, box.right, y + m_banner_height };
        fill_rounded(cr, banner, theme.panel_radius, tone.with_alpha(0.10));
        draw_glyph(cr, good ? Glyph::CheckCircle : Glyph::Warning, Rect::from_xywh(banner.left + 10, banner.top + 8, 20, 20),
            tone);
        text.draw_text(cr, outcome->text, { banner.left + 38, banner.top, banner.right - 10, banner.bottom },
            banner_style(theme));
        y = banner.bottom + 10;
    }
    if (m_session.comparing()) {
        auto style = TextStyle::themed(theme, theme.text_size_small);
        style.color = theme.text_secondary;
        std::string line = m_texts.get("files-history-compare-title");
        // The compare note, when present, is appended to the compare title on one 20 px line.
        if (!m_session.compare_note().empty())
            line += "  ·  " + m_session.compare_note();
        text.draw_text(cr, line, { box.left, y, box.right, y + 20 }, style);
    }
    separator(cr, { m_heading_rect.left, m_heading_rect.bottom - 1 }, m_heading_rect.width(), Orientation::Horizontal,
        theme.separator);
}

}
