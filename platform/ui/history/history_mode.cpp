/*
 * Builds the full-window history screen and keeps its widgets in step with a HistorySession. The
 * constructor wires five buttons, a timeline list and a line pane, each inside a scroller. User
 * input from keys, buttons and timeline picks goes to the session, and refresh_views then copies
 * the session's rows, selection, preview or diff and button states into the widgets, recording the
 * session generation it showed. sync takes open requests from the source, pages in older versions
 * and refreshes when the generation has moved. apply_layout places the header, timeline column and
 * preview, and while open the mode claims every event.
 */
#include "platform/ui/history/history_mode.hpp"

#include "platform/ui/history/history_views.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/scrollable.hpp"

namespace platform::ui::history {

namespace {

// Control ids that press() matches against Button::id(); the automation invocations reach the
// buttons through these same ids.
constexpr std::string_view back_id = "zarn.history.back-button";
constexpr std::string_view compare_id = "zarn.history.compare-button";
constexpr std::string_view undo_id = "zarn.history.undo-button";
constexpr std::string_view redo_id = "zarn.history.redo-button";
constexpr std::string_view restore_id = "zarn.history.restore-button";

// Preview bodies become lines without marks; a compare keeps its kinds.
std::vector<DiffLine> plain_lines(std::string_view body)
{
    // Each piece that split_lines yields becomes a Same line, so the pane draws a preview through
    // the same path as a diff, only with marks off.
    std::vector<DiffLine> lines;
    for (auto line : split_lines(body))
        lines.push_back({ DiffLine::Kind::Same, std::string(line) });
    return lines;
}

}

// Members are declared source, texts, session, so m_texts is fully built before m_session is given
// a reference to it.
HistoryMode::HistoryMode(HistorySource& source)
    : m_source(source)
    , m_texts(&source.presentation())
    , m_session(m_texts, source.preview())
{
    m_back = std::make_unique<Button>(std::string(back_id), m_texts.get("files-history-back"), Glyph::Back);
    // The lambdas capture this; the mode owns each button, so no button outlives the object its
    // callback points at.
    m_back->with_style(ButtonStyle::Flat).on_action([this] { close(); });
    m_compare = std::make_unique<Button>(std::string(compare_id), m_texts.get("files-history-compare"));
    // Compare only flips the session flag; the pane switches between diff and preview at the next
    // refresh_views.
    m_compare->on_action([this] { m_session.set_comparing(!m_session.comparing()); });
    m_undo = std::make_unique<Button>(std::string(undo_id), m_texts.get("files-history-undo"));
    m_undo->on_action([this] { run(RestoreOperation::Undo); });
    m_redo = std::make_unique<Button>(std::string(redo_id), m_texts.get("files-history-redo"));
    m_redo->on_action([this] { run(RestoreOperation::Redo); });
    m_restore = std::make_unique<Button>(std::string(restore_id), m_texts.get("files-history-restore-selected"));
    m_restore->with_style(ButtonStyle::Suggested).on_action([this] { run(RestoreOperation::Restore); });

    // The first callback turns a picked row into select(i); the second asks the session for the
    // next page of older versions.
    auto timeline = std::make_unique<TimelineList>([this](std::size_t i) { select(i); },
        [this] { m_session.load_more(); });
    // The raw pointer is taken before ownership moves into the scroller, and it stays valid
    // exactly as long as m_timeline_scroller holds the list.
    m_timeline = timeline.get();
    m_timeline_scroller = std::make_unique<Scrollable>(std::move(timeline));
    // Home and End are turned off for the timeline scroller, so those keys do not scroll it.
    m_timeline_scroller->set_home_end_keys(false);
    auto pane = std::make_unique<LinePane>();
    m_pane = pane.get();
    m_pane_scroller = std::make_unique<Scrollable>(std::move(pane));
}

// Defaulted here rather than in the header so the unique_ptrs to the forward-declared Button and
// Scrollable are destroyed where both types are complete.
HistoryMode::~HistoryMode() = default;

void HistoryMode::open(std::optional<std::string> version_id)
{
    m_session.open(m_source.target(), std::move(version_id));
    // Both panes start at the top for the new target, and the flag makes the next apply_layout
    // scroll the chosen version into view.
    m_timeline_scroller->set_offset(0);
    m_pane_scroller->set_offset(0);
    m_scroll_to_selected = true;
    refresh_views();
}

void HistoryMode::close()
{
    m_session.close();
    // Refreshing after close leaves the widgets matching the closed session, so a later open does
    // not briefly show stale rows.
    refresh_views();
}

std::vector<Button*> HistoryMode::buttons() const
{
    return { m_back.get(), m_compare.get(), m_undo.get(), m_redo.get(), m_restore.get() };
}

void HistoryMode::refresh_views()
{
    // Recording the generation lets sync and handle_event detect session changes made elsewhere
    // and refresh only then; marking structure dirty makes the host rebuild from children().
    m_shown_generation = m_session.generation();
    m_structure_dirty = true;
    auto const& rows = m_session.rows();
    // The timeline keeps a pointer to the session's row vector rather than a copy, so it reads the
    // rows as they stand when it draws.
    m_timeline->set_rows(&rows, m_session.selected(), m_session.has_more(), m_texts.get("files-history-older"),
        m_texts.get("files-history-current-version-label"), m_texts.get("files-history-timeline-a11y"));
    bool const comparing = m_session.comparing();
    if (comparing)
        m_pane->set_lines(m_session.diff(), true);
    else
        m_pane->set_lines(plain_lines(m_session.preview().body), false);
    m_compare->set_label(m_texts.get(comparing ? "files-history-hide-compare" : "files-history-compare"));
    m_compare->set_checked(comparing);
    m_compare->set_enabled(m_session.can_compare());
    // Restore stays disabled while the selected row is the current version, even when the session
    // itself would allow a restore.
    bool const selected_current = m_session.selected() && rows[*m_session.selected()].current;
    m_restore->set_enabled(m_session.can_restore() && !selected_current);
    m_undo->set_enabled(m_session.can_undo());
    m_redo->set_enabled(m_session.can_redo());
}

void HistoryMode::select(std::size_t index)
{
    // Only a selection the session accepts resets the preview to its top and queues the timeline
    // scroll; the views refresh either way so the buttons stay correct.
    if (m_session.select(index)) {
        m_pane_scroller->set_offset(0);
        m_scroll_to_selected = true;
    }
    refresh_views();
}

void HistoryMode::run(RestoreOperation operation)
{
    switch (operation) {
    // Each operation updates the session's last outcome, and the refresh that follows shows it and
    // re-enables the buttons.
    case RestoreOperation::Restore: m_session.restore(); break;
    case RestoreOperation::Undo: m_session.undo(); break;
    case RestoreOperation::Redo: m_session.redo(); break;
    }
    refresh_views();
}

bool HistoryMode::press(std::string_view control)
{
    // Returns the result of activating the first button whose id matches, or false when no id
    // matches.
    for (auto* button : buttons())
        if (button->id() == control)
            return button->activate();
    return false;
}

void HistoryMode::sync(Context& ctx)
{
    // The open request is taken before the is_open check, so a request that arrives while closed
    // is what opens the mode.
    if (auto request = m_source.take_open_request())
        open(std::move(request->version_id));
    if (!is_open())
        return;
    // Older pages are read as the end of the timeline comes into view.
    if (m_session.has_more() && m_timeline->visible_range().second > m_timeline->row_count())
        m_session.load_more();
    // Catches changes such as a page that has just loaded, without rebuilding the views every
    // frame.
    if (m_session.generation() != m_shown_generation)
        refresh_views();
    m_timeline_scroller->sync(ctx);
    m_pane_scroller->sync(ctx);
}

void HistoryMode::build_layout(Context& ctx)
{
    // Children are measured even while closed, so natural sizes are ready on the first frame after
    // opening.
    for (auto* button : buttons())
        button->build_layout(ctx);
    m_timeline_scroller->build_layout(ctx);
    m_pane_scroller->build_layout(ctx);
}

void HistoryMode::apply_layout(Rect bounds, Context& ctx)
{
    // Bounds are kept even while closed; accessibility() reports them.
    m_bounds = bounds;
    if (!is_open())
        return;
    auto const& theme = ctx.look();
    // Places a button at its natural size with its left edge at left and centred vertically on cy,
    // and returns the rectangle it got.
    auto place = [&](Button& b, double left, double cy) {
        auto size = b.natural_size(theme);
        Rect r = Rect::from_xywh(left, cy - size.height / 2, size.width, size.height);
        b.apply_layout(r, ctx);
        return r;
    };
    place(*m_back, bounds.left + 10, bounds.top + header_height / 2);
    // The actions share the first row with the file name when it keeps some room, else they
    // get a row of their own.
    double actions = 0;
    // Total action width: each button's natural width plus an 8 px gap, the same spacing used when
    // they are placed.
    for (auto* b : { m_restore.get(), m_redo.get(), m_undo.get(), m_compare.get() })
        actions += b->natural_size(theme).width + 8;
    // At 1200 px with the back button ending at 60, 400 px of actions and a 16 px margin, 708 px
    // are left, so there is one row. At 600 px only 108 are left, so the actions drop to a second
    // row centred 22 px below the header and the header grows by 44 px.
    bool const one_row = bounds.width() - m_back->bounds().right - 16 - actions - theme.content_margin >= 220;
    double const row_cy = one_row ? bounds.top + header_height / 2 : bounds.top + header_height + 22;
    m_header = { bounds.left, bounds.top, bounds.right, bounds.top + (one_row ? header_height : header_height + 44) };
    double right = bounds.right - theme.content_margin;
    // Placed from the right edge leftwards starting with Restore, so on screen they read compare,
    // undo, redo, restore.
    for (auto* b : { m_restore.get(), m_redo.get(), m_undo.get(), m_compare.get() }) {
        auto width = b->natural_size(theme).width;
        right = place(*b, right - width, row_cy).left - 8;
    }
    // On one row the title stops 16 px before Compare; on two rows it may run to the right margin.
    m_title_right = one_row ? m_compare->bounds().left - 16 : bounds.right - theme.content_margin;
    double const body_top = m_header.bottom;
    // The timeline takes 36% of the width, clamped to 250–400 px: 1000 px gives 360, 500 gives 250
    // and 1500 gives 400.
    double const timeline_width = std::clamp(bounds.width() * 0.36, 250.0, 400.0);
    m_timeline_rect = { bounds.left, body_top, bounds.left + timeline_width, bounds.bottom };
    m_preview_rect = { m_timeline_rect.right, body_top, bounds.right, bounds.bottom };
    // The base heading of 78 px, plus banner height and 10 px, plus 26 px for the compare line,
    // must match the offsets draw_preview_heading uses.
    double heading = 78;
    m_banner_height = 0;
    if (auto const& outcome = m_session.last_outcome()) {
        // Long outcomes (an owner's mapping text) wrap to a few lines rather than being cut.
        double const width = m_preview_rect.width() - 2 * theme.content_margin - 48;
        auto style = banner_style(theme);
        // The banner is at least 36 px tall, otherwise the measured text height plus 16 px of
        // padding; banner_style caps the text at three lines.
        m_banner_height = std::max(36.0, TextRenderer::shared().measure(outcome->text, style, width).height + 16);
        heading += m_banner_height + 10;
    }
    if (m_session.comparing())
        heading += 26;
    m_heading_rect = { m_preview_rect.left, body_top, m_preview_rect.right, body_top + heading };
    m_timeline_scroller->apply_layout(m_timeline_rect, ctx);
    m_pane_scroller->apply_layout({ m_preview_rect.left, m_heading_rect.bottom, m_preview_rect.right, bounds.bottom }, ctx);
    // The exchange clears the flag so the scroll happens once. The scroller is laid out again so
    // the new offset applies in this same pass.
    if (std::exchange(m_scroll_to_selected, false) && m_session.selected()) {
        auto row = m_timeline->row_rect(*m_session.selected());
        m_timeline_scroller->scroll_to_visible(m_timeline_scroller->to_content(row));
        m_timeline_scroller->apply_layout(m_timeline_rect, ctx);
    }
}

EventResult HistoryMode::handle_event(Event const& event, Context& ctx)
{
    if (!is_open())
        return EventResult::Ignored;
    // Only key presses reach handle_key; a key it consumes refreshes the views and stops the event
    // there.
    if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed && handle_key(*key)) {
        refresh_views();
        return EventResult::Handled;
    }
    for (auto* button : buttons())
        if (button->handle_event(event, ctx) == EventResult::Handled) {
            refresh_views();
            return EventResult::Handled;
        }
    // The pane sees the event only if the timeline did not handle it.
    if (m_timeline_scroller->handle_event(event, ctx) != EventResult::Handled)
        m_pane_scroller->handle_event(event, ctx);
    // A timeline pick or page request made inside the scroller changes the session without passing
    // through refresh_views here.
    if (m_session.generation() != m_shown_generation)
        refresh_views();
    // The mode covers the window: nothing reaches what lies beneath it.
    return EventResult::Handled;
}

bool HistoryMode::handle_key(KeyEvent const& key)
{
    // Only unmodified keys are handled; any held modifier lets the key pass on to the buttons and
    // scrollers.
    if (key.mods != ModNone)
        return false;
    if (key.key == "Escape") {
        close();
        return true;
    }
    auto const selected = m_session.selected();
    if (key.key == "ArrowDown" || key.key == "ArrowUp") {
        // With no selection both arrows go to row 0. Up from 0 stays at 0, and 3 becomes 4 or 2.
        // Down from the last row passes an index past the end, and select() leaves it to the
        // session to accept or refuse it.
        std::size_t next = 0;
        if (selected)
            next = key.key == "ArrowDown" ? *selected + 1 : (*selected > 0 ? *selected - 1 : 0);
        select(next);
        return true;
    }
    return false;
}

std::vector<Widget*> HistoryMode::children()
{
    // A closed mode has no children, so the host walks nothing of it.
    if (!is_open())
        return {};
    auto const list = buttons();
    std::vector<Widget*> out(list.begin(), list.end());
    out.push_back(m_timeline_scroller.get());
    out.push_back(m_pane_scroller.get());
    return out;
}

CursorShape HistoryMode::cursor_shape(Point point) const
{
    // Buttons take precedence, then the timeline; the preview area always shows the default
    // cursor.
    for (auto* button : buttons())
        if (button->bounds().contains(point))
            return button->cursor_shape(point);
    if (m_timeline_rect.contains(point))
        return m_timeline_scroller->cursor_shape(point);
    return CursorShape::Default;
}

AccessibilityNode HistoryMode::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Pane;
    node.id = "zarn.history";
    node.bounds = m_bounds;
    auto const& target = m_session.target();
    // The label is the target's file name when there is a target, otherwise the source label,
    // which is also always the description.
    node.label = target ? target_file_name(target->path) : m_source.label();
    node.description = m_source.label();
    AccessibilityNode heading;
    heading.role = Role::Heading;
    heading.id = "zarn.history.preview-title";
    heading.label = m_session.preview().title;
    heading.bounds = m_heading_rect;
    node.children.push_back(std::move(heading));
    // The outcome is exposed as a status node only while the session holds one.
    if (auto const& outcome = m_session.last_outcome()) {
        AccessibilityNode status;
        status.role = Role::Status;
        status.id = "zarn.history.outcome";
        status.label = outcome->text;
        node.children.push_back(std::move(status));
    }
    return node;
}

bool HistoryMode::needs_animation_frame(TimePoint now) const
{
    // Scrollers may want frames only while the mode is open.
    return is_open() && (m_timeline_scroller->needs_animation_frame(now) || m_pane_scroller->needs_animation_frame(now));
}

std::optional<TimePoint> HistoryMode::next_wake_deadline() const
{
    if (!is_open())
        return std::nullopt;
    auto a = m_timeline_scroller->next_wake_deadline();
    auto b = m_pane_scroller->next_wake_deadline();
    // Returns the earlier of the two deadlines, or whichever one exists, or none.
    if (a && b)
        return std::min(*a, *b);
    return a ? a : b;
}

bool HistoryMode::take_structure_dirty()
{
    // |= is used instead of || so that both scrollers' flags are always taken and cleared, even
    // when an earlier one was already dirty.
    bool dirty = std::exchange(m_structure_dirty, false);
    dirty |= m_timeline_scroller->take_structure_dirty();
    dirty |= m_pane_scroller->take_structure_dirty();
    return dirty;
}

}
