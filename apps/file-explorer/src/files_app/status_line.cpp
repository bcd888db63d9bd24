/*
 * Computes the status pill's text and placement and the explorer's accessibility node. StatusLine
 * keeps the shown text, the last pill rectangle and a pin flag beside a StatusBubble that times
 * showing and fading. update must run before paint each frame, because paint draws only what the
 * last update stored.
 */
#include "files_app/status_line.hpp"

#include "i18n/i18n.hpp"

#include <cstdint>

namespace file_explorer::files_app {

using namespace platform::ui;

std::string truncate_scalars(std::string_view text, std::size_t limit)
{
    std::size_t i = 0;
    std::size_t count = 0;
    while (i < text.size() && count < limit) {
        auto const lead = static_cast<std::uint8_t>(text[i]);
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4;
        // anything else, such as a stray continuation byte, counts as one. "é" is C3 A9, two bytes
        // for one count.
        std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
        // A malformed or cut-off sequence counts byte by byte, so the cut still lands inside the text.
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= text.size() || (static_cast<std::uint8_t>(text[i + k]) & 0xc0) != 0x80) {
                len = 1;
                break;
            }
        }
        i += len;
        ++count;
    }
    // i advances only by whole sequences, so "aé" with limit 1 returns "a", never "a" plus half of
    // "é".
    return std::string(text.substr(0, i));
}

std::string status_line_text(std::optional<std::string> const& status, std::size_t entry_count, std::size_t selected_count)
{
    std::string base = status ? *status
                              : i18n::tr_args("files-item-count", { { "count", static_cast<int64_t>(entry_count) } });
    if (selected_count == 0)
        return base;
    return i18n::tr_args("files-selected-count",
        { { "base", std::move(base) }, { "count", static_cast<int64_t>(selected_count) } });
}

Rect status_pill_hover_area(Rect pill, Rect content)
{
    return { pill.left - 40, pill.top - 24, content.right, content.bottom };
}

AccessibilityNode activity_node(ActivityState const& state)
{
    AccessibilityNode node;
    node.role = Role::Window;
    node.id = "files.window";
    node.label = i18n::tr("files-a11y-activity");
    node.description = i18n::tr_args("files-a11y-current-folder", { { "path", state.location } });
    node.bounds = state.bounds;
    if (state.load_error) {
        node.value = i18n::tr_args("files-a11y-load-error", { { "error", *state.load_error } });
        AccessibilityNode retry;
        retry.role = Role::Button;
        retry.id = "files.retry-folder";
        retry.label = i18n::tr("files-try-again");
        retry.bounds = state.retry_button;
        retry.actions = { "files-retry-folder" };
        node.children.push_back(std::move(retry));
    } else if (state.loading) {
        node.value = i18n::tr_args("files-loading-folder", { { "path", state.location } });
    } else if (state.entry_count > 0) {
        node.value = state.status_line;
    } else {
        node.value = i18n::tr(state.in_trash ? "files-empty-trash" : "files-empty-folder");
    }
    return node;
}

void StatusLine::pin(TimePoint now)
{
    // The flag makes every later update report hover; the poke shows the pill now instead of
    // waiting for a text change.
    m_pinned = true;
    m_bubble.poke(now);
}

Rect StatusLine::update(Frame const& frame, Theme const& theme, TimePoint now)
{
    if (frame.text != m_shown_text) {
        m_shown_text = frame.text;
        m_bubble.poke(now);
    }
    // Empty text clears the pill and skips set_hover, so the bubble gets no hover report for that
    // frame.
    if (m_shown_text.empty()) {
        m_pill = {};
        return m_pill;
    }
    m_pill = StatusBubble::pill_rect(frame.content, m_shown_text, theme);
    // Hover is pinned mode, a frame that must stay readable, or the pointer inside the widened
    // area around the pill.
    bool const hovered = m_pinned || frame.keep_readable || status_pill_hover_area(m_pill, frame.content).contains(frame.pointer);
    m_bubble.set_hover(hovered, now);
    return m_pill;
}

void StatusLine::paint(cairo_t* cr, Theme const& theme, TimePoint now) const
{
    m_bubble.paint(cr, m_pill, m_shown_text, theme, now);
}

void StatusLine::draw(cairo_t* cr, Frame const& frame, Theme const& theme, TimePoint now)
{
    update(frame, theme, now);
    paint(cr, theme, now);
}

}
