// The status line: the text the pill shows (result message or item count, with the selection count),
// and the pill itself, shown again whenever that text changes.
#pragma once

#include "platform/ui/accessibility.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets/status_bubble.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::files_app {

// Status texts from the received-share admission at start-up keep at most this many characters.
inline constexpr std::size_t admission_status_limit = 512;

// The first `limit` Unicode scalar values of UTF-8 text; never cuts a character in two.
std::string truncate_scalars(std::string_view text, std::size_t limit);

// The status text when there is one, else the item count; with a selection, the selected count after it.
std::string status_line_text(std::optional<std::string> const& status, std::size_t entry_count, std::size_t selected_count);

// Where the pointer keeps the pill shown: from 40 pixels left of the pill and 24 above it to the
// bottom-right corner of the content area.
platform::ui::Rect status_pill_hover_area(platform::ui::Rect pill, platform::ui::Rect content);

// What the explorer's own accessibility node reports while no sheet is open.
struct ActivityState {
    std::string location;               // the current location as text, invalid UTF-8 replaced
    std::optional<std::string> load_error;
    bool loading = false;
    bool in_trash = false;
    std::size_t entry_count = 0;
    std::string status_line;            // status_line_text of this moment
    platform::ui::Rect bounds;
    platform::ui::Rect retry_button;    // the error page's retry button, while a load error shows
};

// The activity node: the folder as description, and as value the first that applies of the load
// error, the loading message, the status line and the empty-folder message.
platform::ui::AccessibilityNode activity_node(ActivityState const& state);

class StatusLine {
public:
    // What one frame needs to place and time the pill.
    struct Frame {
        platform::ui::Rect content;
        std::string text;
        // The pill must stay readable wherever the pointer is (an archive's read-only notice).
        bool keep_readable = false;
        platform::ui::Point pointer;
    };

    void set_reduced_motion(bool reduced) { m_bubble.set_reduced_motion(reduced); }
    // Demo mode: the pill stays as if hovered until the program ends.
    void pin(platform::ui::TimePoint now);
    bool is_pinned() const { return m_pinned; }

    // Takes this frame's text (a change shows the pill again) and reports hover to the bubble.
    // Returns the pill rectangle, empty when the text is empty.
    platform::ui::Rect update(Frame const& frame, platform::ui::Theme const& theme, platform::ui::TimePoint now);
    // Paints the pill placed by the last update at the bubble's strength.
    void paint(cairo_t* cr, platform::ui::Theme const& theme, platform::ui::TimePoint now) const;
    // update, then paint.
    void draw(cairo_t* cr, Frame const& frame, platform::ui::Theme const& theme, platform::ui::TimePoint now);

    std::string const& shown_text() const { return m_shown_text; }
    platform::ui::Rect pill_rect() const { return m_pill; }
    platform::ui::StatusBubble const& bubble() const { return m_bubble; }
    bool is_visible(platform::ui::TimePoint now) const { return !m_shown_text.empty() && m_bubble.is_visible(now); }
    bool needs_frame(platform::ui::TimePoint now) const { return m_bubble.needs_frame(now); }
    bool is_fading(platform::ui::TimePoint now) const { return m_bubble.is_fading(now); }
    std::optional<platform::ui::TimePoint> next_change(platform::ui::TimePoint now) const { return m_bubble.next_change(now); }

private:
    platform::ui::StatusBubble m_bubble;
    std::string m_shown_text;
    platform::ui::Rect m_pill;
    bool m_pinned = false;
};

}
